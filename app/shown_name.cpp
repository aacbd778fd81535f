/*
 * In the converter form the two standard stream paths become plain words; any other name goes
 * through the escaping for messages.
 */
#include "app/shown_name.h"

#include "app/output_names.h"
#include "platform/text_escape.h"

namespace morvane::cli {

namespace text_escape = detail::text_escape;


std::string ShownName(const std::string& path, bool converterForm) {
  if (converterForm && path == kStandardInputName) return "standard input";
  if (converterForm && path == kStandardOutputName) return "standard output";
  return text_escape::EscapedName(path);
}

}  // namespace morvane::cli
