/*
 * Runs a child by fork and collects its output, exit code or ending signal through pipes or a
 * pseudo-terminal. The Child constructor makes the descriptors and forks; the copy arranges its
 * streams, user and limits in BecomeTheProgram, while the parent keeps the reading ends for
 * Finish. Input is written by a separate thread, so neither side waits on a full pipe. Each
 * descriptor has one owner at a time, and -1 marks one that is closed or handed on.
 */
#include "tests/support/process_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>


namespace testproc {

PseudoTerminal::PseudoTerminal() {
  reader_ = posix_openpt(O_RDWR | O_NOCTTY);
  // The terminal side can be opened only after it has been granted and unlocked. O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  if (reader_ < 0 || grantpt(reader_) != 0 || unlockpt(reader_) != 0) throw std::runtime_error("no pty");
  terminal_ = open(ptsname(reader_), O_RDWR | O_NOCTTY);
  if (terminal_ < 0) throw std::runtime_error("no pty");
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  ioctl(terminal_, TIOCSWINSZ, &size);
}

PseudoTerminal::~PseudoTerminal() {
  CloseTerminalSide();
  if (reader_ >= 0) close(reader_);
}

void PseudoTerminal::CloseTerminalSide() {
  if (terminal_ >= 0) close(terminal_);
  // Lets the destructor call this again without closing a descriptor number that may since belong
  // to something else.
  terminal_ = -1;
}

std::string PseudoTerminal::Received() {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd ready{reader_, POLLIN, 0};
    // A timeout of 0 returns at once, and a hang-up with no input left ends the loop too.
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) break;
    ssize_t got = read(reader_, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

namespace {

// In the child: its streams, directory, user and limits, then the program. `in` is the reading
// side of the input pipe, or -1 for /dev/null. Never returns.
[[noreturn]] void BecomeTheProgram(std::vector<std::string> argvStrings, const RunOptions& options, int in, int out,
                                   int err) {
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  if (in >= 0) {
    dup2(in, 0);
    close(in);
  } else if (int devNull = open("/dev/null", O_RDONLY); devNull >= 0) {
    dup2(devNull, 0);
  }
  // Comes before the files are opened, so their relative names are resolved in the working
  // directory. The exit codes from 123 to 127 tell which kind of step failed before the program
  // ran.
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  if (!options.standardOutputFile.empty()) {
    const int mode = options.appendToStandardOutputFile ? O_APPEND : O_TRUNC;
    int file = open(options.standardOutputFile.c_str(), O_WRONLY | O_CREAT | mode, 0644);
    if (file < 0 || dup2(file, 1) < 0) _exit(126);
    close(file);
  }
  for (const auto& [descriptor, file] : options.readOnlyDescriptors) {
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, descriptor) < 0) _exit(123);
    // When open already returned the wanted number, dup2 changed nothing, and closing it would
    // lose the file.
    if (fd != descriptor) close(fd);
  }
  if (options.runAsUid >= 0) {
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.runAsGid)) != 0 ||
        setuid(static_cast<uid_t>(options.runAsUid)) != 0) {
      _exit(125);
    }
  }
  if (options.fileSizeLimitBytes >= 0) {
    struct rlimit limit {static_cast<rlim_t>(options.fileSizeLimitBytes), static_cast<rlim_t>(options.fileSizeLimitBytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // After the change of user: a limit on processes counts those of the user the run has.
  for (const auto& [resource, value] : options.limits) {
    struct rlimit limit {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (setrlimit(resource, &limit) != 0) _exit(124);
  }
  signal(SIGPIPE, SIG_DFL);  // the harness ignores it while it feeds the input
  // Set after the SIGPIPE reset, so a test that lists SIGPIPE still gets it ignored. Ignored
  // signals stay ignored across execv.
  for (int ignored : options.ignoredSignals) signal(ignored, SIG_IGN);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // _exit skips the exit handlers and static destructors inherited from the test. It does not
  // flush stdio either, so the entry point has to flush what it printed.
  if (options.entryPoint != nullptr) _exit(options.entryPoint(static_cast<int>(argvStrings.size()), argv.data()));
  execv(argv[0], argv.data());
  // Reached only when execv failed; 127 is also what a shell gives for a command it cannot find.
  _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& arguments, const RunOptions& options) : options_(options) {
  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  std::optional<PseudoTerminal> terminal;
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  if (options.errorOnTerminal) {
    terminal.emplace();
    // Duplicates, because `terminal` closes its own descriptors when the constructor ends, while
    // these have to last like the ends of a pipe.
    errPipe[0] = dup(terminal->ReadingSide());
    errPipe[1] = dup(terminal->TerminalSide());
    terminal->CloseTerminalSide();
  } else if (pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const bool feedInput = options.inputThroughPipe || !options.standardInput.empty();
  if (feedInput && pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
  // A pipe whose reading side is closed before the child starts: every write to it is broken.
  int brokenPipe[2] = {-1, -1};
  if ((options.brokenOutput || options.brokenError) && pipe(brokenPipe) != 0) throw std::runtime_error("pipe failed");
  if (brokenPipe[0] >= 0) close(brokenPipe[0]);
  std::vector<std::string> argvStrings{options.entryPoint != nullptr ? "morvane" : MORVANE_BINARY};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  // What this process has buffered must not be written a second time by the copy.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    // If the child kept this writing end, its own standard input would never come to an end.
    if (inPipe[1] >= 0) close(inPipe[1]);
    int out = outPipe[1], err = errPipe[1];
    if (options.brokenOutput) {
      close(out);
      out = dup(brokenPipe[1]);
    }
    if (options.brokenError) {
      close(err);
      err = dup(brokenPipe[1]);
    }
    if (brokenPipe[1] >= 0) close(brokenPipe[1]);
    BecomeTheProgram(std::move(argvStrings), options, inPipe[0], out, err);
  }
  // The parent's copies of the writing ends must go, or Finish would never see the end of either
  // stream.
  close(outPipe[1]);
  close(errPipe[1]);
  if (brokenPipe[1] >= 0) close(brokenPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (feedInput) {
    close(inPipe[0]);
    // The thread refers to the string inside options_, not to the caller's, so this object has to
    // outlive it; both Finish and the destructor join it.
    feeder_ = std::thread([fd = inPipe[1], &bytes = options_.standardInput] {
      // A child that exits without reading its input then makes write fail with EPIPE, which ends
      // the loop, instead of killing the test. The setting holds for the whole process, not just
      // this thread.
      signal(SIGPIPE, SIG_IGN);
      for (std::size_t done = 0; done < bytes.size();) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      close(fd);
    });
  }
}

Child::~Child() {
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (pid_ > 0) {
    // Killed before the feeder is joined: the death of the reader releases a write blocked on a
    // full pipe, whereas joining first could wait forever. After Finish pid_ is -1 and this is
    // skipped.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (feeder_.joinable()) feeder_.join();
}

RunResult Child::Finish() {
  RunResult result;
  auto start = std::chrono::steady_clock::now();
  bool signalled = options_.sendSignalAfterMs < 0;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // From here on `fds` owns both descriptors, so the destructor will not close them a second time.
  out_ = err_ = -1;
  int open = 2;
  while (open > 0) {
    // Waking at least every 100 ms lets the signal go out while the child prints nothing. One due
    // after 250 ms may therefore leave up to about 100 ms late.
    int timeout = 100;
    if (poll(fds, 2, timeout) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      // An error counts as the end as well: on Linux, reading a pseudo-terminal fails with EIO
      // once its terminal side is closed everywhere.
      if (got <= 0) {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (!signalled) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (elapsed.count() >= options_.sendSignalAfterMs) {
        kill(pid_, options_.signal);
        signalled = true;
      }
    }
  }
  int status = 0;
  // Waits only after both streams have ended, since a child blocked on a full pipe would never
  // exit.
  waitpid(pid_, &status, 0);
  // The id has been reaped and may be reused, so the destructor must not signal it.
  pid_ = -1;
  if (feeder_.joinable()) feeder_.join();
  result.endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + result.endingSignal;
  return result;
}

bool UnprivilegedUser(int& uid, int& gid) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) return false;
  uid = static_cast<int>(nobody->pw_uid);
  gid = static_cast<int>(nobody->pw_gid);
  return true;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/morvane-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(path.c_str(), &info) == 0;
}

std::size_t UnnamedFilesWithText(pid_t process) {
  std::size_t found = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", ignored)) {
    std::error_code unreadable, noSize;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    // Linux appends "(deleted)" to the link target of an open file that has no name left.
    // file_size still reaches the file through the /proc entry; on failure it returns the largest
    // value, hence the check of noSize.
    if (target.find("(deleted)") != std::string::npos && std::filesystem::file_size(entry.path(), noSize) > 0 && !noSize) {
      ++found;
    }
  }
  return found;
}

}  // namespace testproc
