/*
 * Turns the arguments of a command line into a ParsedCommandLine with settings, positionals and
 * the action to take. ParseOptions starts from the default settings, lets ScanArguments walk the
 * arguments with getopt_long, and hands each recognised option to Parser::Apply, which writes into
 * the shared result. Parser also notes which options were seen and keeps the first failure, which
 * ends the scan. CheckCombination runs after a scan without failure, because its rules need the
 * whole line. getopt keeps its place in global variables, so two parses must not run at the same
 * time.
 */
#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "app/option_suggestions.h"
#include "app/option_table.h"
#include "app/option_values.h"
#include "app/command_line.h"
#include "morvane/formats.h"

namespace morvane::cli {

bool LooksLikeOption(const char* argument) {
  // An empty argument stops here, and a lone "-" fails the letter test below, so both are
  // positionals.
  if (argument[0] != '-') return false;
  if (argument[1] == '-') return true;
  // The cast is needed because isalpha is undefined for negative values, which a plain char can
  // hold for bytes outside ASCII.
  return std::isalpha(static_cast<unsigned char>(argument[1])) != 0;
}

bool HasAnyOption(int argc, const char* const* argv) {
  // Starts after the program name. A bare "--" counts as an option here as well.
  for (int i = 1; i < argc; ++i) {
    if (LooksLikeOption(argv[i])) return true;
  }
  return false;
}

namespace {

// Answers null for an id that the table lacks. The scan uses it on getopt's return codes and on
// optopt, so an option with a short letter must have that letter as its id.
const OptionSpec* SpecOf(int id) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

std::string NameOf(const OptionSpec& spec) { return "--" + std::string(spec.longName); }

// getopt_long's descriptions of the table. The strings live as long as the table.
std::vector<option> LongOptions() {
  std::vector<option> options;
  for (const OptionSpec& spec : kOptions) {
    // getopt reads the name as a C string, so the table's names must end in a null character. The
    // null flag pointer makes getopt_long return the id itself, which must therefore differ from
    // 1, ':' and '?', codes the scan reads otherwise.
    options.push_back({spec.longName.data(), spec.argument.empty() ? no_argument : required_argument, nullptr,
                       spec.id});
  }
  // A row of zeros marks the end, since getopt_long is given no length.
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// "-" returns positionals in order, so that options may come before, between and after them; ":"
// tells a missing value from an unknown option.
std::string ShortOptions() {
  std::string text = "-:";
  for (const OptionSpec& spec : kOptions) {
    if (spec.shortName == '\0') continue;
    text += spec.shortName;
    // The colon after a letter makes its value mandatory, either attached or as the next argument.
    if (!spec.argument.empty()) text += ':';
  }
  return text;
}

// Format names are lower case; "-t CSV" means the same.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Carries the effects of options into a ParsedCommandLine that it refers to but does not own, so
// that object must outlive it.
class Parser {
 public:
  explicit Parser(ParsedCommandLine& parsed) : parsed_(parsed) {}

  void Fail(const std::string& detail) {
    // The first message stands; a later failure does not replace it.
    if (!failed_) parsed_.usageError = detail;
    failed_ = true;
  }
  bool Failed() const { return failed_; }

  void BadValue(const OptionSpec& spec, std::string_view value, std::string_view expected) {
    Fail("invalid value '" + std::string(value) + "' for " + NameOf(spec) + " (expected " + std::string(expected) +
         ")");
  }

  // `value` is getopt's optarg, which is null for an option without an argument, so only the cases
  // of options that take one may read it. A repeated option overwrites what the earlier one
  // stored: "-j 2 -j 4" leaves 4.
  void Apply(const OptionSpec& spec, const char* value) {
    ExportSettings& settings = parsed_.settings;
    // Marked for every option, even those whose case below stores nothing, because the combination
    // rules and the choice of action ask Seen.
    seen_[spec.id] = true;
    switch (spec.id) {
      case kOptTo:
        if (const morvane::FormatInfo* format = morvane::FindFormatByName(LowerCase(value))) {
          parsed_.format = format->code;
        } else {
          BadValue(spec, value, FormatNameList(", ", " or "));
        }
        return;
      case kOptOutput:
        parsed_.output = value;
        return;
      case kOptOutputDirectory:
        parsed_.outputDirectory = value;
        return;
      case kOptJobs:
        if (std::optional<unsigned> jobs = option_values::ParseJobCount(value)) {
          parsed_.jobs = *jobs;
        } else {
          BadValue(spec, value, "a count of at least 1");
        }
        return;
      case kOptFrames:
      case kOptPoints:
        ApplyRange(spec, value);
        return;
      case kOptTime:
        // An end left open arrives as an infinity and is stored as such. The user's own text is
        // kept beside the numbers.
        if (std::optional<option_values::TimeRange> times = option_values::ParseTimeRange(value)) {
          settings.pointsByTime = true;
          settings.firstTime = times->first;
          settings.lastTime = times->last;
          parsed_.clipping.times = true;
          parsed_.clipping.timeText = value;
        } else {
          BadValue(spec, value, "START:END, times such as -1ms:2ms, -500us: or :1.5e-3");
        }
        return;
      case kOptEvery:
        if (std::optional<std::int32_t> step = option_values::ParsePointStep(value)) {
          settings.pointStep = *step;
        } else {
          BadValue(spec, value, "a count of at least 1");
        }
        return;
      case kOptTable:
        settings.table = true;
        return;
      case kOptSize:
        if (std::optional<option_values::PictureSize> size = option_values::ParsePictureSize(value)) {
          settings.pictureWidth = size->width;
          settings.pictureHeight = size->height;
        } else {
          BadValue(spec, value, "WIDTHxHEIGHT in pixels, each from 64 to 16384");
        }
        return;
      case kOptRange:
        if (std::optional<option_values::ValueRange> range = option_values::ParseValueRange(value)) {
          // Set together with both ends, so a refused text leaves all three settings as they were.
          settings.fixedRange = true;
          settings.rangeLow = range->low;
          settings.rangeHigh = range->high;
        } else {
          BadValue(spec, value, "LOW:HIGH, numbers with LOW below HIGH");
        }
        return;
      case kOptOrientation:
        if (std::optional<std::int32_t> orientation = option_values::ParseOrientation(value)) {
          settings.orientation = *orientation;
        } else {
          BadValue(spec, value, "1 to 4, rows-up, rows-down, columns-up or columns-down");
        }
        return;
      case kOptNoHeader:
        settings.includeHeader = 0;
        return;
      case kOptHeaderFile:
        // An empty name is refused because an empty headerFileName stands for no header file at
        // all.
        if (*value == '\0') {
          BadValue(spec, value, "a file name");
        } else {
          parsed_.headerFileName = value;
        }
        return;
      case kOptNan:
        // The text stands for one value on one line.
        if (std::strpbrk(value, "\r\n") != nullptr) {
          BadValue(spec, value, "a text without line breaks");
        } else {
          settings.notANumber = value;
        }
        return;
      case kOptLineEnds:
        // The condition tests whether there is a value, not the value: "crlf" takes this branch
        // too and stores false.
        if (std::optional<bool> lf = option_values::ParseUnixLineEnds(value)) {
          settings.unixLineEnds = *lf;
        } else {
          BadValue(spec, value, "lf or crlf");
        }
        return;
      case kOptExact:
        settings.exactNumbers = true;
        return;
      case kOptFsync:
        settings.syncToDisk = true;
        return;
      case kOptInfo:
        return;
      case kOptJson:
        parsed_.json = true;
        return;
      case kOptProgress:
        // --quiet overrides this in either order, since ParseOptions settles it after the scan.
        parsed_.reporting.progress = ProgressMode::forced;
        return;
      case kOptQuiet:
        parsed_.reporting.quiet = true;
        return;
      case kOptHelp:
      case kOptVersion:
        return;
    }
  }

  bool Seen(OptionId id) const { return seen_[id]; }

 private:
  // Shared by --frames and --points. An open end is stored as 0, and the clipping flag records
  // that the user chose a range; ParseOptions relies on the frames flag for that.
  void ApplyRange(const OptionSpec& spec, const char* value) {
    std::optional<NumberRange> range = option_values::ParseNumberRange(value);
    if (!range) {
      BadValue(spec, value, "FIRST:LAST, N or all");
      return;
    }
    ExportSettings& settings = parsed_.settings;
    if (spec.id == kOptFrames) {
      settings.firstFrame = range->first;
      settings.lastFrame = range->last;
      parsed_.clipping.frames = true;
    } else {
      settings.firstPoint = range->first;
      settings.lastPoint = range->last;
      parsed_.clipping.points = true;
    }
  }

  ParsedCommandLine& parsed_;
  bool failed_ = false;
  // Indexed by option id, so every id in the table must lie below kOptionIdLimit.
  bool seen_[kOptionIdLimit] = {};
};

// The name of the option that getopt could not take, as the user wrote it.
std::string OffendingOption(char** arguments, int elementIndex) {
  std::string_view element = arguments[elementIndex];
  // Drops an attached value: "--foo=3" gives "--foo". Without "=", find answers npos and the whole
  // element stays.
  return std::string(element.substr(0, element.find('=')));
}

// Reads every argument; positionals are collected in order.
void ScanArguments(int argc, const char* const* argv, Parser& parser, ParsedCommandLine& parsed) {
  // getopt may reorder what it is given, so it gets a copy. A leading empty positional lets the
  // first real argument be inspected before getopt reads it, like every later one.
  static char sentinel[] = "";
  // The casts satisfy getopt's signature; it moves pointers and does not write to the texts. The
  // sentinel takes index 1, so argv[i] ends up at index i + 1.
  std::vector<char*> arguments{const_cast<char*>(argv[0]), sentinel};
  for (int i = 1; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  const int count = static_cast<int>(arguments.size());
  // Ends the array with a null pointer, as argv does; `count` was taken before and leaves it out.
  arguments.push_back(nullptr);

  const std::vector<option> longOptions = LongOptions();
  const std::string shortOptions = ShortOptions();
  // In the first round `before` is therefore 0 and the inspection below is skipped. getopt then
  // returns the sentinel and leaves optind at 2, the first real argument.
  optind = 0;  // a fresh scan
  opterr = 0;  // errors are ours to word
  bool betweenArguments = true;
  while (!parser.Failed()) {
    const int before = optind;
    // Inspection is for a fresh argument only; inside a cluster getopt still has letters to read
    // from the current one.
    if (betweenArguments && before >= 2 && before < count) {
      const char* next = arguments[before];
      if (std::strcmp(next, "--") == 0) {
        // Everything after "--" is positional, even text that looks like an option, and the scan
        // ends here.
        parsed.positionals.insert(parsed.positionals.end(), arguments.begin() + before + 1,
                                  arguments.begin() + count);
        return;
      }
      // "-5.wfm" is a file name, not a cluster of short options.
      if (next[0] == '-' && next[1] != '\0' && !LooksLikeOption(next)) {
        parsed.positionals.emplace_back(next);
        // Steps over the argument by hand, so getopt does not see it. betweenArguments stays true,
        // and the next argument is inspected in turn.
        optind = before + 1;
        continue;
      }
    }
    // getopt_long also accepts a long name cut short, as long as it fits one option; the code is
    // then the same id.
    const int code = getopt_long(count, arguments.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (code == -1) {
      for (int i = optind; i < count; ++i) parsed.positionals.emplace_back(arguments[i]);
      return;
    }
    // An option in the middle of a cluster ("-qj4") leaves optind on the same argument.
    betweenArguments = optind != before;
    if (code == 1) {
      // The sentinel is told by its address, not its content, so an empty argument from the user
      // is still collected.
      if (optarg != sentinel) parsed.positionals.emplace_back(optarg);
    } else if (code == ':') {
      // optopt holds the id of a long option or the letter of a short one; SpecOf finds either.
      // The bare letter is the fallback when the table has no entry.
      const OptionSpec* spec = SpecOf(optopt);
      parser.Fail("option " + (spec ? NameOf(*spec) : std::string(1, static_cast<char>(optopt))) + " needs a value");
    } else if (code == '?') {
      // If optind has moved, the refused element is the one before it; in the middle of a cluster
      // it is still the current one.
      const char* element = arguments[optind - (betweenArguments ? 1 : 0)];
      if (std::strncmp(element, "--", 2) != 0) {
        // A cluster whose first letter is unknown may be a long option that lost a dash ("-frames").
        const std::string letter = "-" + std::string(1, static_cast<char>(optopt));
        // If the unknown letter comes first, the whole element is reported; if it comes later, as
        // z in "-qz" after a known q, only "-z" is.
        parser.Fail(UnknownOptionDetail(element[1] == optopt ? std::string(element) : letter));
      } else if (const OptionSpec* spec = SpecOf(optopt); spec != nullptr && optopt != 0) {
        // getopt sets optopt to the option's id when a long option without an argument is given
        // "=value", and to 0 when the name is unknown, which leads to the branch below.
        parser.Fail("option " + NameOf(*spec) + " takes no value");
      } else {
        // getopt has already stepped past the refused long option, hence the 1 taken off.
        parser.Fail(UnknownOptionDetail(OffendingOption(arguments.data(), optind - 1)));
      }
    } else if (const OptionSpec* spec = SpecOf(code)) {
      parser.Apply(*spec, optarg);
    }
  }
}

// The names of the formats that are drawn, from the table: "png or svg".
std::string PictureFormatNames() {
  std::string names;
  for (const morvane::FormatInfo& format : morvane::Formats()) {
    // Without any picture format the result is empty, which CheckCombination turns into a
    // different message.
    if (!format.picture) continue;
    if (!names.empty()) names += " or ";
    names += format.name;
  }
  return names;
}

// The first option given that only a picture takes, when `format` is none; empty otherwise.
std::string PictureOptionWithoutPicture(const Parser& parser, std::int32_t format) {
  const morvane::FormatInfo* row = morvane::FindFormatByCode(format);
  // A code without a row counts as no picture, so the option is refused then too.
  if (row != nullptr && row->picture) return {};
  for (OptionId id : {kOptSize, kOptRange}) {
    // The order of this list decides which name is reported when both were given.
    if (parser.Seen(id)) return NameOf(*SpecOf(id));
  }
  return {};
}

// The rules between options, and between options and positionals.
void CheckCombination(Parser& parser, ParsedCommandLine& parsed) {
  // The rules ask Seen rather than compare values, because a typed value can equal the default:
  // "-j 1" leaves jobs as it was. Each rule returns once it fails, so their order decides which
  // message the user gets.
  const bool converter = parser.Seen(kOptTo);
  // --json alone already asks for the description of files.
  const bool info = parser.Seen(kOptInfo) || parser.Seen(kOptJson);
  const std::size_t inputs = parsed.positionals.size();
  if (converter && info) return parser.Fail("--info and --json describe files; they take no -t");
  if (!converter) {
    for (OptionId id : {kOptOutput, kOptOutputDirectory, kOptJobs}) {
      // -j is let through beside --info or --json, while -o and -d are refused there.
      if (!parser.Seen(id) || (info && id == kOptJobs)) continue;
      return parser.Fail("option " + NameOf(*SpecOf(id)) + " belongs to the converter form (-t FORMAT)");
    }
  }
  // The form without -t and --info is not checked for inputs here; its positionals are judged when
  // it runs.
  if ((converter || info) && inputs == 0) return parser.Fail("no input file given");
  if (std::count(parsed.positionals.begin(), parsed.positionals.end(), "-") > 1) {
    return parser.Fail("the standard input (-) can be read only once");
  }
  // Both name the same points.
  if (parser.Seen(kOptTime) && parser.Seen(kOptPoints)) {
    return parser.Fail("--time and --points both choose the points; give one");
  }
  if (parser.Seen(kOptTable) && parser.Seen(kOptHeaderFile)) {
    return parser.Fail("--table writes no header values; it takes no --header-file");
  }
  // Without -t the code passed is 0, also the initial value of `format`, rather than a format the
  // user named.
  if (const std::string pictureOption = PictureOptionWithoutPicture(parser, converter ? parsed.format : 0);
      !pictureOption.empty()) {
    const std::string drawn = PictureFormatNames();
    return parser.Fail("option " + pictureOption + " applies to pictures only" +
                       (drawn.empty() ? std::string(", which this build does not draw") : " (-t " + drawn + ")"));
  }
  // The rules that remain concern -t alone; -o and -d without it were refused above.
  if (!converter) return;
  if (parser.Seen(kOptOutput) && parser.Seen(kOptOutputDirectory)) {
    return parser.Fail("-o names the output itself; it takes no -d");
  }
  // Several inputs would all write to the one named output; the header file below has the same
  // limit.
  if (parser.Seen(kOptOutput) && inputs > 1) return parser.Fail("-o names the output of a single input");
  if (parser.Seen(kOptHeaderFile) && inputs > 1) return parser.Fail("--header-file serves a single input");
  // A binary format holds the numbers themselves: no text of them to choose, and no header.
  const morvane::FormatInfo* format = morvane::FindFormatByCode(parsed.format);
  // A text format takes all the options listed below, so there is nothing left to refuse.
  if (format == nullptr || format->text) return;
  for (OptionId id : {kOptNan, kOptLineEnds, kOptExact, kOptNoHeader, kOptHeaderFile, kOptTable}) {
    if (parser.Seen(id)) {
      return parser.Fail("option " + NameOf(*SpecOf(id)) + " applies to text formats only, not to " +
                         std::string(format->name));
    }
  }
}

}  // namespace

ParsedCommandLine ParseOptions(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  // Must come before the scan, or the defaults would overwrite what the options set.
  parsed.settings = DefaultExportSettings();
  // The parser writes into `parsed` through its reference, so both names below show the same
  // result.
  Parser parser(parsed);
  ScanArguments(argc, argv, parser, parsed);
  if (!parser.Failed()) CheckCombination(parser, parsed);

  // The order of these branches is the precedence: a failure outranks --help, --help outranks
  // --version, and both outrank the forms that read files.
  if (parser.Failed()) {
    parsed.action = Action::usageError;
  } else if (parser.Seen(kOptHelp)) {
    parsed.action = Action::help;
  } else if (parser.Seen(kOptVersion)) {
    parsed.action = Action::version;
  } else if (parser.Seen(kOptInfo) || parser.Seen(kOptJson)) {
    parsed.action = Action::info;
  } else if (parser.Seen(kOptTo)) {
    parsed.action = Action::converterForm;
    // A user of the converter form wants the whole acquisition.
    parsed.reporting.converterLines = true;
    // 0 means up to the last frame. It replaces the default only when --frames was not given, so a
    // range chosen by the user stays.
    if (!parsed.clipping.frames) parsed.settings.lastFrame = 0;
    parsed.settings.firstFrameEndsWithFile = true;
  } else {
    parsed.action = Action::specifiedForm;
  }
  // Done last so that --quiet wins over --progress whichever came first.
  if (parsed.reporting.quiet) parsed.reporting.progress = ProgressMode::off;
  return parsed;
}

}  // namespace morvane::cli
