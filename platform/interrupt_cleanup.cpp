#include "platform/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace interrupt_cleanup {
namespace {

// The handler only reads these: the path is swapped in whole while disarmed.
std::atomic<char*> armedPath{nullptr};

void RemoveArmedPathAndDie(int signalNumber) {
  char* path = armedPath.exchange(nullptr);
  if (path != nullptr) ::unlink(path);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void Install(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = RemoveArmedPathAndDie;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

sigset_t HandledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void InstallHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  Install(SIGINT);
  Install(SIGTERM);
  Install(SIGHUP);
}

void Arm(const char* path) {
  Disarm();
  if (path == nullptr || *path == '\0') return;
  std::size_t length = std::strlen(path);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, path, length + 1);
  armedPath.store(copy);
}

void Disarm() {
  char* previous = armedPath.exchange(nullptr);
  std::free(previous);
}

}  // namespace interrupt_cleanup
