#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/armed_files.h"
#include "platform/console.h"

namespace morvane::detail {

namespace interrupt_cleanup {
namespace {

struct ArmedFile {
  int folder;
  FileIdentity identity;
  OnInterrupt action;
  std::string name;
  InterruptLines lines;  // of removeOrEmpty, ready for write(2)
};

ArmedFiles<ArmedFile> armedFiles;

// Holds alive in any thread, and the signal that came during one. A handler about to clean up
// raises `cleaning` before it counts the holds, and a hold that starts counts itself before it
// looks at `cleaning`: so either the handler sees the hold and defers, or the hold waits for the
// handler, and no hold's work (a write that would lengthen an emptied file again) overlaps the
// cleaning.
std::atomic<int> holds{0};
std::atomic<int> pendingSignal{0};
std::atomic<bool> cleaning{false};

bool StillThere(const ArmedFile& file) {
  struct stat now {};
  return ::fstatat(file.folder, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == file.identity.device &&
         now.st_ino == file.identity.number;
}

// Empties the file first when it is an output written in place: its other links, if any, would
// otherwise keep a part that ends on a clean line and looks whole.
bool Emptied(const ArmedFile& file) {
  const int fd = ::openat(file.folder, file.name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat open {};
  const bool emptied =
      ::fstat(fd, &open) == 0 && open.st_dev == file.identity.device && open.st_ino == file.identity.number && ::ftruncate(fd, 0) == 0;
  ::close(fd);
  return emptied;
}

// Only calls that a signal handler may make.
void CleanUp(const ArmedFile& file) {
  if (!StillThere(file)) return;
  if (file.action == OnInterrupt::remove) {
    ::unlinkat(file.folder, file.name.c_str(), 0);
    return;
  }
  const bool emptied = Emptied(file);
  if (::unlinkat(file.folder, file.name.c_str(), 0) == 0) {
    (void)!::write(STDERR_FILENO, file.lines.removed.data(), file.lines.removed.size());
  } else if (emptied) {
    (void)!::write(STDERR_FILENO, file.lines.emptied.data(), file.lines.emptied.size());
  }
}

// Only calls that a signal handler may make: this runs in one too.
[[noreturn]] void CleanUpAndDie(int signalNumber) {
  // A progress line left on the terminal would run into the lines below and the shell's prompt.
  console::EraseProgressLineInSignal();
  armedFiles.TakeEach(CleanUp);
  ::signal(signalNumber, SIG_DFL);
  sigset_t signal;
  sigemptyset(&signal);
  sigaddset(&signal, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

void RemoveArmedPathsAndDie(int signalNumber) {
  for (;;) {
    cleaning.store(true);
    if (holds.load() == 0) CleanUpAndDie(signalNumber);
    cleaning.store(false);
    pendingSignal.store(signalNumber);
    if (holds.load() > 0) return;
    // The last hold went meanwhile: whoever takes the pending signal back carries it out.
    if (pendingSignal.exchange(0) == 0) return;
  }
}

// A signal ignored at start (nohup, a background job of a script) stays ignored: the caller asked
// for the run to survive it.
void InstallUnlessIgnored(int signalNumber) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveArmedPathsAndDie;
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
  for (;;) {
    holds.fetch_add(1);
    if (!cleaning.load()) return;
    // Another thread's handler is cleaning up, and ends the process or defers to the holds.
    holds.fetch_sub(1);
    while (cleaning.load()) sched_yield();
  }
}

SignalsHeld::~SignalsHeld() {
  const bool last = holds.fetch_sub(1) == 1;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  // A signal deferred by another thread's handler is sent again, to whichever thread takes it now.
  if (last) {
    if (int signalNumber = pendingSignal.exchange(0); signalNumber != 0) ::kill(::getpid(), signalNumber);
  }
}

void InstallHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  InstallUnlessIgnored(SIGINT);
  InstallUnlessIgnored(SIGTERM);
  InstallUnlessIgnored(SIGHUP);
}

void EndAsByBrokenPipe() { CleanUpAndDie(SIGPIPE); }

int Arm(int folder, const char* name, const FileIdentity& identity, OnInterrupt action, const char* shownName) {
  return armedFiles.Add(folder, identity, action, std::string(name), InterruptLines::For(action, shownName));
}

void Disarm(int slot) { armedFiles.Remove(slot); }

}  // namespace interrupt_cleanup

}  // namespace morvane::detail
