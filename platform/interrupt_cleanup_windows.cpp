#include "platform/interrupt_cleanup.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/armed_files.h"
#include "platform/console.h"
#include "platform/console_stream.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace interrupt_cleanup {
namespace {

// What a console's Ctrl-C gives a process that it ends: the status that tells an interruption.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
constexpr UINT kBrokenPipeStatus = 128 + 13;     // as SIGPIPE ends a POSIX producer

struct ArmedFile {
  std::wstring path;
  FileIdentity identity;
  OnInterrupt action;
  InterruptLines lines;
};

ArmedFiles<ArmedFile> armedFiles;

// The handler runs in a thread of its own: it raises `cleaning`, then waits until no hold is left.
// A hold that starts afterwards finds `cleaning` raised and waits for the end of the process.
// A hold inside a hold of the same thread never waits: the outer one keeps the handler waiting.
std::atomic<int> holds{0};
std::atomic<bool> cleaning{false};
thread_local int holdsOfThisThread = 0;

// The file that the name holds now, opened with `access`, when it is the armed one.
HANDLE OpenIfStillThere(const ArmedFile& file, DWORD access) {
  HANDLE handle = CreateFileW(file.path.c_str(), access, windows_files::kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (windows_files::IdentityOf(handle) == file.identity) return handle;
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

void CleanUp(const ArmedFile& file) {
  HANDLE handle = OpenIfStillThere(file, file.action == OnInterrupt::remove ? DELETE : GENERIC_WRITE | DELETE);
  if (handle == INVALID_HANDLE_VALUE) return;
  // An output written in place is emptied first: its other links would keep a part that looks whole.
  const bool emptied = file.action == OnInterrupt::removeOrEmpty && SetEndOfFile(handle);
  FILE_DISPOSITION_INFO removal{};
  removal.DeleteFile = TRUE;
  const bool removed = SetFileInformationByHandle(handle, FileDispositionInfo, &removal, sizeof removal) != 0;
  CloseHandle(handle);
  if (file.action == OnInterrupt::remove) return;
  if (removed) {
    console_stream::WriteErrorNow(file.lines.removed);
  } else if (emptied) {
    console_stream::WriteErrorNow(file.lines.emptied);
  }
}

[[noreturn]] void CleanUpAndEnd(UINT status) {
  cleaning.store(true);
  while (holds.load() > 0) Sleep(1);
  console::EraseProgressLineInSignal();
  armedFiles.TakeEach(CleanUp);
  // At once, as a signal ends a process: no thread finishes its work meanwhile.
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      CleanUpAndEnd(kInterruptedStatus);
    default:
      return FALSE;
  }
}

}  // namespace

SignalsHeld::SignalsHeld() {
  for (;;) {
    holds.fetch_add(1);
    if (holdsOfThisThread++ > 0 || !cleaning.load()) return;
    --holdsOfThisThread;
    // The handler is cleaning up and ends the process.
    holds.fetch_sub(1);
    Sleep(INFINITE);
  }
}

SignalsHeld::~SignalsHeld() {
  --holdsOfThisThread;
  holds.fetch_sub(1);
}

// A process started with Ctrl-C ignored (as "start /b" may start it) is not given the event at
// all: the caller's choice stands, as nohup's does.
void InstallHandlers() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void EndAsByBrokenPipe() { CleanUpAndEnd(kBrokenPipeStatus); }

int Arm(const std::wstring& path, const FileIdentity& identity, OnInterrupt action, const char* shownName) {
  return armedFiles.Add(path, identity, action, InterruptLines::For(action, shownName));
}

void Disarm(int slot) { armedFiles.Remove(slot); }

}  // namespace interrupt_cleanup

}  // namespace morvane::detail
