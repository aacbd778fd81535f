// Runs the built program as a user would and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace testproc {

struct RunResult {
  int exitStatus = -1;   // the exit code, or 128 + signal number when a signal ended it
  std::string out;       // everything on the standard output
  std::string err;       // everything on the standard error stream
};

struct RunOptions {
  std::string workingDirectory;       // empty: the test's own
  long fileSizeLimitBytes = -1;       // RLIMIT_FSIZE for the child, -1 for none
  int sendSignalAfterMs = -1;         // send `signal` after this many milliseconds, -1 for never
  int signal = 0;
  std::string standardOutputFile;     // empty: captured; else the child's standard output is this
                                      // file, created or emptied, as a shell's "> file" makes it
  bool errorOnTerminal = false;       // the child's error stream is a pseudo-terminal (80 columns);
                                      // `err` is what the terminal received
};

// Runs MORVANE_BINARY with the arguments (argv[0] is added).
RunResult RunMorvane(const std::vector<std::string>& arguments, const RunOptions& options = {});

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

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace testproc
