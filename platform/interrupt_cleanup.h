// Removal of unfinished output files when the process is interrupted (SIGINT, SIGTERM, SIGHUP; on
// Windows Ctrl-C, Ctrl-Break and the console's closing). Several files can be armed at once, one
// per file being written; the handler erases a progress line, removes them all and then lets the
// interruption take its default effect, so the exit status still tells that the run was
// interrupted.
#pragma once

#ifdef _WIN32
#include <string>
#else
#include <signal.h>
#endif

#include "platform/file_identity.h"

namespace morvane::detail {

namespace interrupt_cleanup {

// Installs the handlers for the signals that were not ignored at start, and makes a file-size limit
// and a broken pipe ordinary write errors (SIGXFSZ and SIGPIPE ignored): a console line that cannot
// be written changes nothing, an output that cannot be written fails the run.
void InstallHandlers();

// Holds back the handled signals while it lives, so that a file can be created and armed with no
// moment in which an interruption would leave it behind. The hold covers the whole process: a
// signal that another thread takes meanwhile waits too, and is delivered when the last hold goes.
// A thread started during a hold keeps the signals blocked for good. (On Windows the handler runs
// in a thread of its own, which waits for the holds to end.)
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

#ifndef _WIN32
 private:
  sigset_t previous_;
#endif
};

// Ends the process now as a broken pipe ends a producer in a pipeline (the status 141 of SIGPIPE),
// the armed files dealt with as on an interruption: for a reader of the output that has gone.
[[noreturn]] void EndAsByBrokenPipe();

// What an interruption does with an armed file. A file is found by its folder (an open descriptor),
// its name there and its device and inode (on Windows by its whole name, its volume and its file
// index): a name that now holds another file is left alone.
enum class OnInterrupt {
  remove,          // a temporary file: removed without a word
  removeOrEmpty,   // an output written in place: emptied, then removed where it can be, and said
};

// Arms a file and answers its slot, or -1 when none is free; Disarm(slot) takes it back, and a slot
// of -1 is ignored. `shownName` is the output's name in the line that `removeOrEmpty` prints.
#ifdef _WIN32
int Arm(const std::wstring& path, const FileIdentity& identity, OnInterrupt action, const char* shownName = "");
#else
int Arm(int folder, const char* name, const FileIdentity& identity, OnInterrupt action, const char* shownName = "");
#endif
void Disarm(int slot);

}  // namespace interrupt_cleanup

}  // namespace morvane::detail
