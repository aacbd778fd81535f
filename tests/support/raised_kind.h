// The kind of the morvane::Error that an action raises, for the tests of the library's interface.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "morvane/error.h"

namespace testkinds {

// Fails the test when `action` raises no morvane::Error; `message`, when given, gets its what().
inline morvane::ErrorKind KindRaisedBy(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const morvane::Error& error) {
    if (message != nullptr) *message = error.what();
    return error.Kind();
  }
  ADD_FAILURE() << "no morvane::Error raised";
  return morvane::ErrorKind::invalidRequest;
}

}  // namespace testkinds
