// Removal of an unfinished output file when the process is interrupted (SIGINT, SIGTERM, SIGHUP).
// One path at a time can be armed; the handler unlinks it and then lets the signal take its
// default effect, so the exit status still tells that the run was interrupted.
#pragma once

#include <signal.h>

namespace interrupt_cleanup {

// Installs the handlers, and makes a file-size limit an ordinary write error (SIGXFSZ ignored).
void InstallHandlers();

// Holds back the handled signals while it lives, so that a file can be created and armed with no
// moment in which an interruption would leave it behind; a signal that came meanwhile is
// delivered when the object goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Arms the path to remove on interruption; an empty path disarms.
void Arm(const char* path);
void Disarm();

}  // namespace interrupt_cleanup
