/*
 * Turns a conversion's progress notices into one status line on the error stream. An active meter
 * registers itself as the listener when constructed; each notice then reaches Progress, which
 * thins the clock reads, waits for the next update time and hands the text from ProgressText to
 * the console. The destructor undoes this in reverse, so nested meters must end in the opposite
 * order to their construction. An inactive meter registers nothing and draws nothing.
 */
#include "app/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/console.h"

namespace morvane::cli {

namespace console = detail::console;


namespace {

// The default first update comes at 500 ms, so this matters for forced progress, which starts at 0
// ms. It also keeps the rate from being divided by a zero elapsed time.
constexpr double kSecondsBeforeEstimates = 0.25;

// "12.3M": three significant figures are all a glance takes in.
std::string Abbreviated(double value) {
  static constexpr const char* kSuffixes[] = {"", "k", "M", "G", "T"};
  std::size_t suffix = 0;
  // The bound is 999.5 because "%.0f" would round that to "1000": 999.5 becomes "1.0k" and 12345
  // becomes "12k".
  while (value >= 999.5 && suffix + 1 < std::size(kSuffixes)) {
    value /= 1000.0;
    ++suffix;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 9.95 && suffix > 0 ? "%.1f%s" : "%.0f%s", value, kSuffixes[suffix]);
  return text;
}

std::string Duration(double seconds) {
  // Rounding up comes before the unit is chosen, so 59.2 seconds gives "1m00s", not "60s".
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llds", whole);
  }
  return text;
}

// The line must never wrap, or it could not be overwritten in place; the name gives way first,
// keeping its end, where the file's own name is.
std::string FittedToColumns(std::string_view position, const std::string& inputName, const std::string& figures,
                            std::size_t columns) {
  const std::string lead = position.empty() ? std::string() : std::string(position) + " ";
  const std::size_t fixed = lead.size() + figures.size();
  // The test keeps the unsigned subtraction from wrapping. With 20 columns, "3/30 " and "  42%"
  // take 10 and leave 9, so "capture_long.wfm" becomes "...ng.wfm" and the line ends at 19.
  const std::size_t room = columns > fixed + 1 ? columns - 1 - fixed : 0;
  std::string name = inputName;
  if (name.size() > room) name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : "";
  std::string text = lead + name + figures;
  if (text.size() >= columns) text.resize(columns > 0 ? columns - 1 : 0);
  return text;
}

}  // namespace

std::string ProgressText(const std::string& inputName, double fractionDone, std::int64_t pointsDone,
                         double elapsedSeconds, std::size_t columns, std::string_view position) {
  // NaN is replaced first, since clamp would let it through to the integer cast.
  const double fraction = std::clamp(std::isnan(fractionDone) ? 0.0 : fractionDone, 0.0, 1.0);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100.0));
  std::string figures = std::string(" ") + percent;
  // The first moments of a run (opening, the first block) say nothing about its pace.
  if (elapsedSeconds < kSecondsBeforeEstimates) return FittedToColumns(position, inputName, figures, columns);
  figures += "  " + Abbreviated(static_cast<double>(pointsDone) / elapsedSeconds) + " points/s";
  if (fraction > 0.0) {
    // A quarter done after 10 seconds gives 10 * 0.75 / 0.25, "30s left".
    figures += "  " + Duration(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
  }
  return FittedToColumns(position, inputName, figures, columns);
}

ProgressMeter::ProgressMeter(ProgressMode mode, std::string inputName, std::string position)
    : ProgressMeter(mode, std::move(inputName),
                    mode == ProgressMode::forced ? Timing{std::chrono::milliseconds(0), Timing{}.betweenUpdates}
                                                 : Timing{},
                    std::move(position)) {}

ProgressMeter::ProgressMeter(ProgressMode mode, std::string inputName, Timing timing, std::string position)
    : active_(mode == ProgressMode::forced || (mode == ProgressMode::automatic && console::ErrorIsTerminal())),
      inputName_(std::move(inputName)),
      position_(std::move(position)),
      timing_(timing),
      start_(Clock::now()),
      nextUpdate_(start_ + timing.firstUpdate),
      lastLook_(start_) {
  if (!active_) return;
  columns_ = console::ErrorColumns();
  previousListener_ = ListenToProgress(this);
}

ProgressMeter::~ProgressMeter() {
  if (!active_) return;
  // Notices stop before the line is cleared, or a late one could draw it again.
  ListenToProgress(previousListener_);
  console::ClearProgressLine(this);
}

void ProgressMeter::Progress(double fractionDone, std::int64_t pointsDone) {
  // A writer may report after every short line, and a look at the clock costs as much as writing
  // one: look about once a millisecond, however often it reports.
  if (--noticesUntilClock_ > 0) return;
  const Clock::time_point now = Clock::now();
  const Clock::duration sinceLastLook = now - lastLook_;
  // Notices 10 microseconds apart double the interval up to 128, where looks fall 1.28 ms apart
  // and it holds; the gap between 1 and 4 ms prevents swinging.
  if (sinceLastLook < std::chrono::milliseconds(1)) {
    noticesBetweenLooks_ = std::min<std::int64_t>(noticesBetweenLooks_ * 2, kMostNoticesBetweenLooks);
  } else if (sinceLastLook > std::chrono::milliseconds(4)) {
    noticesBetweenLooks_ = std::max<std::int64_t>(noticesBetweenLooks_ / 2, 1);
  }
  noticesUntilClock_ = noticesBetweenLooks_;
  lastLook_ = now;

  if (now < nextUpdate_) return;
  // Counted from now, so a late notice is not followed by a burst of updates.
  nextUpdate_ = now + timing_.betweenUpdates;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  console::ShowProgressLine(this, ProgressText(inputName_, fractionDone, pointsDone, elapsed, columns_, position_));
}

}  // namespace morvane::cli
