// Progress: the text a user sees, the meter on a pseudo-terminal and on a file, and the writers'
// hook that feeds it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/progress_meter.h"
#include "export/conversion_request.h"
#include "export/export_dispatcher.h"
#include "export/writer_conventions.h"
#include "platform/stdio_file.h"
#include "tests/support/fake_waveform_helpers.h"
#include "tests/support/process_helpers.h"

using namespace morvane::detail;
using namespace morvane::cli;

using testproc::PseudoTerminal;
using testproc::ReadFileBytes;
using testproc::TempDir;
using testwfm::FakeWaveform;

namespace {

TEST(ProgressText, ShowsPercentRateAndTimeLeftWithinTheWidth) {
  struct Case {
    std::string name;
    double fraction;
    std::int64_t points;
    double seconds;
    std::size_t columns;
    std::string text;
    // Rows that leave this out get an empty string, which is how a file outside a batch is tested:
    // the text then starts with the name.
    std::string position = {};
  };
  // Time left is seconds * (1 - fraction) / fraction, rounded up: 0.25 after 0.5 s leaves 1.5 s,
  // shown as 2s, and 0.001 after 5 s leaves 4995 s, shown as 1h23m. The percentage is cut instead,
  // so 0.999 shows 99% and 100% appears only when the work is done. At 0.1 s there is no rate yet,
  // at 0.3 s there is, and at fraction 0 no time left can be derived.
  const std::vector<Case> cases = {
      {"scope.wfm", 0.0, 0, 0.0, 80, "scope.wfm   0%"},
      {"scope.wfm", 0.001, 1, 0.1, 80, "scope.wfm   0%"},
      {"scope.wfm", 0.0, 0, 0.3, 80, "scope.wfm   0%  0 points/s"},
      {"scope.wfm", 0.25, 2'500'000, 0.5, 80, "scope.wfm  25%  5.0M points/s  2s left"},
      {"scope.wfm", 0.999, 123'456'789, 10.0, 80, "scope.wfm  99%  12M points/s  1s left"},
      {"big.wfm", 0.01, 1000, 1.0, 80, "big.wfm   1%  1.0k points/s  1m39s left"},
      {"big.wfm", 0.001, 999'600, 5.0, 80, "big.wfm   0%  200k points/s  1h23m left"},
      // The name gives way, keeping its end; nothing ever fills the last column.
      {"/data/run-2026/scope.wfm", 0.5, 10, 1.0, 40, "...scope.wfm  50%  10 points/s  1s left"},
      {"a.wfm", 0.5, 10, 1.0, 12, "  50%  10 p"},
      {"a.wfm", 2.0, 10, 1.0, 80, "a.wfm 100%  10 points/s  0s left"},
      // Which file of a batch comes first, and stays when the name gives way.
      {"scope.wfm", 0.61, 10, 1.0, 80, "3/30 scope.wfm  61%  10 points/s  1s left", "3/30"},
      {"/data/run-2026/scope.wfm", 0.5, 10, 1.0, 46, "12/30 ...scope.wfm  50%  10 points/s  1s left", "12/30"},
  };
  for (const Case& c : cases) {
    const std::string text = ProgressText(c.name, c.fraction, c.points, c.seconds, c.columns, c.position);
    EXPECT_EQ(text, c.text) << c.name << " " << c.fraction;
    // Strictly less, because a character in the last column can make a terminal wrap, and a
    // carriage return would then no longer reach the start of the text. At 12 columns the text is
    // cut to 11 characters.
    EXPECT_LT(text.size(), c.columns);
  }
}

// The error stream replaced, for the life of the object, by a pseudo-terminal or a file.
class RedirectedErrorStream {
 public:
  // The duplicate must be taken before dup2 replaces the descriptor, or the original stream could
  // not be restored. The caller keeps ownership of fd and closes it itself.
  explicit RedirectedErrorStream(int fd) : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fd, STDERR_FILENO);
  }
  ~RedirectedErrorStream() {
    // Flushed while the replacement is still in place, so that buffered text lands there and not
    // on the restored stream.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Zero durations let a conversion of about 10 ms show its progress; with the default timing such a
// short one stays silent.
constexpr ProgressMeter::Timing kEveryNotice{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};

// Notices far enough apart (the meter looks at the clock less often when they come fast).
void ConvertHalfThenAll(ProgressMode mode, const std::string& name) {
  // The notices below reach the meter without naming it, since it listens on this thread. It is
  // destroyed on return, so its erasing output is written while the caller's redirection still
  // holds.
  ProgressMeter meter(mode, name, kEveryNotice);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  NotifyProgress(0.5, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  NotifyProgress(1.0, 100);
}

TEST(ProgressMeter, ShownOnATerminalAndErasedAtTheEnd) {
  PseudoTerminal terminal;
  {
    RedirectedErrorStream redirect(terminal.TerminalSide());
    ConvertHalfThenAll(ProgressMode::automatic, "scope.wfm");
  }
  const std::string received = terminal.Received();
  // Each update overwrites the line from its start; the end blanks what was shown and returns.
  const std::size_t half = received.find("\rscope.wfm  50%");
  const std::size_t all = received.find("\rscope.wfm 100%");
  ASSERT_NE(half, std::string::npos) << received;
  ASSERT_NE(all, std::string::npos) << received;
  EXPECT_LT(half, all);
  // The search starts one before the final carriage return and so finds the one that opens the
  // blanks. In "\rabc\r   \r", 9 characters long, it finds index 4, and the blanks are the 9 - 4 -
  // 2 = 3 characters from index 5.
  const std::size_t erase = received.rfind('\r', received.size() - 2);
  ASSERT_NE(erase, std::string::npos);
  EXPECT_EQ(received.back(), '\r');
  const std::string blanks = received.substr(erase + 1, received.size() - erase - 2);
  EXPECT_EQ(blanks, std::string(blanks.size(), ' '));
  // The comparison above also holds for an empty string, so the length is checked too: the last
  // text runs from the carriage return at `all` to the next one.
  EXPECT_GE(blanks.size(), received.find('\r', all + 1) - all - 1) << "the whole last text is blanked";
  EXPECT_EQ(received.find('\n'), std::string::npos);
}

TEST(ProgressMeter, AbsentWhenTheErrorStreamIsAFileUnlessForcedAndNeverWhenOff) {
  TempDir dir;
  for (auto [mode, shown] : {std::pair{ProgressMode::automatic, false}, std::pair{ProgressMode::off, false},
                             std::pair{ProgressMode::forced, true}}) {
    const std::string path = dir / "stderr.txt";
    // Every mode reuses the same path; truncating keeps the text of one round from counting in the
    // next.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
      RedirectedErrorStream redirect(fd);
      ConvertHalfThenAll(mode, "scope.wfm");
    }
    close(fd);
    EXPECT_EQ(ReadFileBytes(path).find("scope.wfm  50%") != std::string::npos, shown) << ReadFileBytes(path);
  }
  // Off must stay silent even on a terminal, where automatic would show the meter.
  PseudoTerminal terminal;
  {
    RedirectedErrorStream redirect(terminal.TerminalSide());
    ConvertHalfThenAll(ProgressMode::off, "scope.wfm");
  }
  EXPECT_EQ(terminal.Received(), "");
}

TEST(ProgressMeter, AShortConversionShowsNothing) {
  PseudoTerminal terminal;
  {
    RedirectedErrorStream redirect(terminal.TerminalSide());
    ProgressMeter meter(ProgressMode::automatic, "scope.wfm");
    NotifyProgress(1.0, 100);
  }
  EXPECT_EQ(terminal.Received(), "");
}

// Records what the writers report on this thread.
class RecordingListener : public ProgressListener {
 public:
  // Registering returns the listener that was there before, and the destructor puts it back.
  // Listeners therefore nest, and must end in reverse order on the thread that created them.
  RecordingListener() : previous_(ListenToProgress(this)) {}
  ~RecordingListener() { ListenToProgress(previous_); }
  void Progress(double fractionDone, std::int64_t pointsDone) override { notices.emplace_back(fractionDone, pointsDone); }
  std::vector<std::pair<double, std::int64_t>> notices;

 private:
  ProgressListener* previous_;
};

void ExpectRisingToTheEnd(const std::vector<std::pair<double, std::int64_t>>& notices, std::int64_t total) {
  // A single notice at the end would not show progress, and the later calls to back() need a
  // filled vector.
  ASSERT_GE(notices.size(), 2u);
  for (std::size_t i = 1; i < notices.size(); ++i) {
    EXPECT_GT(notices[i].first, notices[i - 1].first);
    EXPECT_GT(notices[i].second, notices[i - 1].second);
  }
  EXPECT_EQ(notices.back().first, 1.0);
  EXPECT_EQ(notices.back().second, total);
}

// What the writers report while they convert `source` in `format` with these settings, formatting
// in small blocks on several threads.
std::vector<std::pair<double, std::int64_t>> ProgressOf(FakeWaveform& source, std::int32_t format,
                                                        const ExportSettings& settings) {
  TempDir dir;
  CStdioFile output;
  EXPECT_TRUE(output.Open((dir / "out").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
  ConversionRequest request;
  request.format = format;
  request.outputFile = &output;
  request.source = &source;
  request.settings = settings;
  ExportTuning tuning;
  // Blocks of 4 are smaller than both the 30 points and the 12 cells converted here, so even these
  // tiny sources have progress to report midway.
  tuning.threads = 3;
  tuning.blockPoints = 4;
  tuning.blockCells = 4;
  RecordingListener listener;
  EXPECT_EQ(ConvertWaveform(request, tuning), 0);
  output.Close();
  // Another thread's conversion reports to its own listener, not to this one.
  const std::size_t heard = listener.notices.size();
  // Joined before the count is compared, so the other thread's notice has certainly been sent by
  // then.
  std::thread([] { NotifyProgress(0.5, 1); }).join();
  EXPECT_EQ(listener.notices.size(), heard);
  return listener.notices;
}

TEST(ProgressHook, EveryWriterReportsItsProgressOnTheWritingThread) {
  FakeWaveform waveform;
  waveform.SetFrames({std::vector<double>(10, 1.0), std::vector<double>(10, 2.0), std::vector<double>(10, 3.0)});
  FakeWaveform database = testwfm::ThreeByFourDatabase();
  for (std::int32_t format : {1, 4}) {  // a spreadsheet and a math-package layout
    SCOPED_TRACE("format " + std::to_string(format));
    // The count runs over all frames: 3 frames of 10 points end at 30, not at 10 for each frame.
    ExpectRisingToTheEnd(ProgressOf(waveform, format,
                                    {.firstPoint = 1, .lastPoint = 10, .orientation = 1, .includeHeader = 1,
                                     .firstFrame = 1, .lastFrame = 3}),
                         30);
    for (std::int32_t orientation : {1, 3}) {
      SCOPED_TRACE("database, orientation " + std::to_string(orientation));
      // A database counts cells, not columns: 4 columns of 3 rows end at 12 in either orientation.
      ExpectRisingToTheEnd(ProgressOf(database, format,
                                      {.firstPoint = 1, .lastPoint = 4, .orientation = orientation,
                                       .includeHeader = 1, .firstFrame = 1, .lastFrame = 1}),
                           12);
    }
  }
}

}  // namespace
