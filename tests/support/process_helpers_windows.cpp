// The Windows half of the test harness: the built program run with CreateProcessW, its streams
// read through pipes. What only POSIX offers a test (signals, resource limits, a pseudo-terminal,
// another user, a forked entry point) raises, so that a test that asks for it fails loudly.
#include "tests/support/process_helpers.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/wide_names.h"

namespace testproc {

namespace {

using morvane::detail::wide_names::Utf8FromWide;
using morvane::detail::wide_names::WideFromUtf8;

// Child calls this before it creates any handle, so a refused run leaves nothing to close.
void RequireWhatWindowsOffers(const RunOptions& options) {
  if (options.fileSizeLimitBytes >= 0 || options.sendSignalAfterMs >= 0 || options.errorOnTerminal ||
      options.entryPoint != nullptr || !options.limits.empty() || !options.ignoredSignals.empty() ||
      options.brokenOutput || options.brokenError || !options.readOnlyDescriptors.empty() || options.runAsUid >= 0) {
    throw std::runtime_error("the test asks for a run that only POSIX offers");
  }
}

// One argument as the C runtime splits the command line back: quoted, with the backslashes before
// a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. For a\"b one backslash is pending at the
    // quote, so 1 * 2 + 1 = 3 are written and then the quote, giving "a\\\"b"; before any other
    // character the pending ones go out unchanged.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The environment block of this process with `changes` applied.
std::wstring EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    // The search starts at 1 because Windows keeps entries whose names begin with an equals sign:
    // "=C:=C:\work" splits into the name "=C:" and the value "C:\work".
    const std::size_t equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) variables[WideFromUtf8(name)] = WideFromUtf8(value);
  std::wstring result;
  // Each entry ends with a null character, and the extra one added at the return closes the block.
  for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
  return result + L'\0';
}

// Handles are created here without inheritance, and only the three given to the child pass through
// this function. The parent's ends therefore stay out of the child, which would otherwise hold its
// own pipes open.
HANDLE Inheritable(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

}  // namespace

// As construction always throws, the members below never run on a live object; they exist to
// satisfy the shared header.
PseudoTerminal::PseudoTerminal() { throw std::runtime_error("no pseudo-terminal on Windows"); }
PseudoTerminal::~PseudoTerminal() = default;
void PseudoTerminal::CloseTerminalSide() {}
std::string PseudoTerminal::Received() { return {}; }

Child::Child(const std::vector<std::string>& arguments, const RunOptions& options) : options_(options) {
  RequireWhatWindowsOffers(options);
  wchar_t binary[MAX_PATH];
  // Made absolute against the test's own directory, so a relative path still names the same
  // program when the child gets another working directory.
  GetFullPathNameW(WideFromUtf8(MORVANE_BINARY).c_str(), MAX_PATH, binary, nullptr);
  std::wstring commandLine = Quoted(binary);
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(WideFromUtf8(argument));

  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, nullptr, 0) || !CreatePipe(&errRead, &errWrite, nullptr, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  HANDLE inRead = INVALID_HANDLE_VALUE, inWrite = INVALID_HANDLE_VALUE;
  const bool feedInput = options.inputThroughPipe || !options.standardInput.empty();
  if (feedInput) {
    if (!CreatePipe(&inRead, &inWrite, nullptr, 0)) throw std::runtime_error("CreatePipe failed");
  } else {
    inRead = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // When a file takes the output, the child never receives outWrite. The pipe then has no writer
  // once the parent closes its end, and Finish reads an empty `out`.
  HANDLE childOut = outWrite;
  if (!options.standardOutputFile.empty()) {
    const std::wstring name = WideFromUtf8(options.standardOutputFile);
    // FILE_APPEND_DATA without the general write right makes each write land at the end of the
    // file, and OPEN_ALWAYS keeps what is there. CREATE_ALWAYS empties an existing file instead.
    childOut = options.appendToStandardOutputFile
                   ? CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (childOut == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + options.standardOutputFile);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(inRead);
  startup.hStdOutput = Inheritable(childOut);
  startup.hStdError = Inheritable(errWrite);
  std::wstring environment = EnvironmentWith(options.environment);
  const std::wstring directory = WideFromUtf8(options.workingDirectory);
  PROCESS_INFORMATION started{};
  // wine now and then fails a start under load for no reason of the test's; a few tries ride it out.
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
    if (attempt > 0) Sleep(100);
    // CreateProcessW may write into the command line, hence the mutable buffer. TRUE passes on the
    // inheritable handles, and the flag states that the environment block is in wide characters.
    ok = CreateProcessW(binary, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &started);
    // Saved at once, because the Sleep and CloseHandle calls that follow could replace the last
    // error.
    if (!ok) error = GetLastError();
  }
  // The child has its own copies by now. If the parent kept the writing ends, the reads in Finish
  // would never end; they are closed after a failed start too.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (childOut != outWrite) CloseHandle(childOut);
  if (!ok) throw std::runtime_error("CreateProcessW failed with error " + std::to_string(error));
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  pid_ = static_cast<pid_t>(started.dwProcessId);
  // The descriptor takes over the handle, so _close releases both. Binary mode keeps line ends
  // exactly as the program wrote them.
  out_ = _open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_RDONLY | _O_BINARY);
  err_ = _open_osfhandle(reinterpret_cast<intptr_t>(errRead), _O_RDONLY | _O_BINARY);
  if (feedInput) {
    feeder_ = std::thread([inWrite, &bytes = options_.standardInput] {
      for (std::size_t done = 0; done < bytes.size();) {
        DWORD put = 0;
        // WriteFile takes a 32-bit length, so the input goes in pieces of at most 1 MiB: 3,000,000
        // bytes are offered as 1,048,576 twice and then 902,848.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(inWrite, bytes.data() + done, piece, &put, nullptr) || put == 0) break;
        done += put;
      }
      CloseHandle(inWrite);
    });
  }
}

Child::~Child() {
  if (out_ >= 0) _close(out_);
  if (err_ >= 0) _close(err_);
  if (process_ != nullptr) {
    // Ending the process closes its side of the input pipe, so a feeder blocked in WriteFile fails
    // and can be joined below. TerminateProcess only starts the ending, hence the wait.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  if (feeder_.joinable()) feeder_.join();
}

RunResult Child::Finish() {
  RunResult result;
  // Each stream on a thread of its own: a pipe whose reader waits for the other would fill up.
  auto drain = [](int fd, std::string& into) {
    char buffer[65536];
    for (int got; (got = _read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(got));
    _close(fd);
  };
  std::thread errors(drain, err_, std::ref(result.err));
  // This thread drains the output while the other drains the errors. Both finish before the wait
  // for the process, which could not exit while blocked on a full pipe.
  drain(out_, result.out);
  errors.join();
  out_ = err_ = -1;
  WaitForSingleObject(process_, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process_, &status);
  CloseHandle(process_);
  // Tells the destructor that nothing is left to terminate or close.
  process_ = nullptr;
  pid_ = -1;
  if (feeder_.joinable()) feeder_.join();
  // The exit code is passed on as it is, and endingSignal keeps its 0 because no signals are
  // reported here.
  result.exitStatus = static_cast<int>(status);
  return result;
}

// Leaves both ids untouched, so a caller must look at the answer before using them.
bool UnprivilegedUser(int&, int&) { return false; }

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path path =
        base / ("morvane-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
                std::to_string(attempt));
    std::error_code error;
    // create_directory returns false when the name already exists, so a directory is never shared:
    // the loop goes on with the next attempt number, and with it a new name.
    if (std::filesystem::create_directory(path, error)) {
      // The tests join names with "/", which Windows takes as well.
      path_ = Utf8FromWide(path.generic_wstring());
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // path_ is kept in UTF-8 and has to be widened for each file call, or names outside ASCII would
  // be misread. The error code keeps a file still in use from throwing out of the destructor.
  std::filesystem::remove_all(std::filesystem::path(WideFromUtf8(path_)), ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(WideFromUtf8(path_)))) {
    names.push_back(Utf8FromWide(entry.path().filename().wstring()));
  }
  // Directory order is unspecified; sorting the UTF-8 names by their bytes gives tests a fixed
  // list to compare.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::path(WideFromUtf8(path)), std::ios::binary);
  // Checked here because a stream that failed to open would otherwise read as an empty file.
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(WideFromUtf8(path)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  // Directories have attributes too, so they count as existing. Any failure to get the attributes
  // reads as absent.
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Throws where a 0 would look like a real count of no open temporary outputs.
std::size_t UnnamedFilesWithText(pid_t) { throw std::runtime_error("no view of another process's files on Windows"); }

}  // namespace testproc
