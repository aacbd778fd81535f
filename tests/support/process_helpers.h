// Runs the built program as a user would, or the program's entry point in a forked copy of the
// test, and captures what it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testproc {

struct RunResult {
  int exitStatus = -1;   // the exit code, or 128 + signal number when a signal ended it
  int endingSignal = 0;  // the signal that ended the child, 0 when it exited
  std::string out;       // everything on the standard output
  std::string err;       // everything on the standard error stream
};

// The program as a function: RunCommandLine's shape.
using EntryPoint = int (*)(int argc, const char* const* argv);

struct RunOptions {
  std::string workingDirectory;       // empty: the test's own
  long fileSizeLimitBytes = -1;       // RLIMIT_FSIZE for the child, -1 for none
  int sendSignalAfterMs = -1;         // send `signal` after this many milliseconds, -1 for never
  int signal = 0;
  std::string standardOutputFile;     // empty: captured; else the child's standard output is this
                                      // file, created or emptied, as a shell's "> file" makes it
  bool appendToStandardOutputFile = false;  // as ">> file": created if missing, written at its end
  bool errorOnTerminal = false;       // the child's error stream is a pseudo-terminal (80 columns);
                                      // `err` is what the terminal received
  // Null: the child executes MORVANE_BINARY. Else it calls this entry point of the test program
  // and exits with its answer: the same isolation (working directory, limit, streams, a crash seen
  // as a signal) without the start-up of a new executable, for tests that make thousands of runs.
  EntryPoint entryPoint = nullptr;
  std::vector<std::pair<int, long>> limits;        // further resource limits (RLIMIT_..., value)
  std::vector<int> ignoredSignals;                  // ignored at start, as nohup does
  std::vector<std::pair<std::string, std::string>> environment;  // set for the child
  bool brokenOutput = false;          // standard output is a pipe nobody reads any more
  bool brokenError = false;           // the same for the standard error stream
  std::string standardInput;          // fed through a pipe; empty: /dev/null
  bool inputThroughPipe = false;      // feed standardInput even when it is empty
  std::vector<std::pair<int, std::string>> readOnlyDescriptors;  // (descriptor, file) opened read-only
  int runAsUid = -1;                  // run as this user (and `runAsGid`), dropping root's rights
  int runAsGid = -1;
};

// The user and group ids of "nobody", to run the program without privileges; false when the
// tests cannot switch users (not root, or no such user).
bool UnprivilegedUser(int& uid, int& gid);

// A child started with the arguments (argv[0] is added); its standard input is /dev/null unless
// the options feed it. A child not finished when the object goes is killed.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const RunOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Id() const { return pid_; }
  // Reads both streams to their end, sending the signal of the options when it is due, then waits
  // for the child.
  RunResult Finish();

 private:
  RunOptions options_;
  pid_t pid_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;  // the child's handle
#endif
  int out_ = -1;
  int err_ = -1;
  std::thread feeder_;  // writes options_.standardInput into the child's input pipe
};

// Starts the child and finishes it.
RunResult RunMorvane(const std::vector<std::string>& arguments, const RunOptions& options = {});

class TempDir;
// The same with `directory` as the working directory.
RunResult RunMorvaneIn(const TempDir& directory, const std::vector<std::string>& arguments, RunOptions options = {});

// A fresh empty directory under the system's temporary directory, removed with all it holds when the
// object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries, sorted; hidden ones included.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// A pseudo-terminal of 80 columns: the test reads what a program writes to the terminal side.
class PseudoTerminal {
 public:
  PseudoTerminal();  // throws std::runtime_error when the system has none to give
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  int TerminalSide() const { return terminal_; }
  int ReadingSide() const { return reader_; }
  // Closes the terminal side here, so that reading ends once the program's copies close too.
  void CloseTerminalSide();
  // Everything received so far, without waiting for more.
  std::string Received();

 private:
  int reader_ = -1;
  int terminal_ = -1;
};

// How many unnamed files (O_TMPFILE, or removed while open) with text the process has open: the
// temporary outputs that its runs are writing.
std::size_t UnnamedFilesWithText(pid_t process);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace testproc
