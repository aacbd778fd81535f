// make_wfm: writes a synthetic .wfm file from command-line options, for examples and benchmarks.
// Samples are generated while writing, so files of any size take little memory.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>

#include "wfm_builder/wfm_builder.h"

namespace {

// The defaults given for pattern, points, columns and rows repeat the initialisers of Options and
// must change with them.
constexpr const char* kUsage = R"(usage: make_wfm OUT.wfm [options]
Writes a synthetic waveform file.

  --version 1|2|3        file version (3)
  --big-endian           numbers in big-endian order (default little-endian)
  --label TEXT           waveform label (none)
  --pattern NAME         ramp, sine or random (ramp); random is the same on every run
  --precharge N          filler bytes before each frame's data (0)
  --postcharge N         filler bytes after each frame's data (0)
  --interval X           sample interval, or column scale of a database (1e-3)
  --hoffset X            horizontal offset (0)

Vector data:
  --encoding NAME        int8, int16, int32, float32 or float64 (int16)
  --points N             points per frame (1000)
  --frames N             frames (1)
  --scale X              vertical scale (1)
  --offset X             vertical offset (0)

Waveform database:
  --database             write a database instead of vector data
  --columns N            columns (1000)
  --rows N               rows (256)
  --storage 4|5          4 row order, 5 column order (4)
  --vinterval X          row scale (1)
  --voffset X            row offset (0)

  --help                 print this help
)";

enum class Pattern { ramp, sine, random };

// The shape is kept beside the recipe because the writers take it as arguments; the frame count
// travels inside the recipe.
struct Options {
  std::string out;
  wfmtest::WfmRecipe recipe;
  Pattern pattern = Pattern::ramp;
  std::uint32_t points = 1000;
  std::uint32_t columns = 1000;
  std::uint32_t rows = 256;
};

// Its own type lets main answer a bad command line with status 2 and a failed write with status 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename Number>
Number ParseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: 10x stops at x and is refused. Likewise --points takes neither
  // 1e3 nor -1, as from_chars for an unsigned type knows no exponent or minus sign, while
  // --interval takes both.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError("bad value for " + std::string(option) + ": " + std::string(text));
  }
  return value;
}

std::int32_t ParseEncoding(std::string_view name) {
  if (name == "int8") return wfmtest::kInt8;
  if (name == "int16") return wfmtest::kInt16;
  if (name == "int32") return wfmtest::kInt32;
  if (name == "float32") return wfmtest::kFloat32;
  if (name == "float64") return wfmtest::kFloat64;
  throw UsageError("unknown encoding: " + std::string(name));
}

Pattern ParsePattern(std::string_view name) {
  if (name == "ramp") return Pattern::ramp;
  if (name == "sine") return Pattern::sine;
  if (name == "random") return Pattern::random;
  throw UsageError("unknown pattern: " + std::string(name));
}

// Returns false after --help.
bool ParseOptions(int argc, char** argv, Options& o) {
  wfmtest::WfmRecipe& s = o.recipe;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves the loop's own index on to the value, so the loop's ++i then passes both. The value is
    // not tested for a leading dash, which lets --offset -5 through.
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw UsageError("missing value for " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") return false;
    // A repeated option overwrites its earlier value, whereas a second output name is refused.
    if (arg == "--version") s.version = ParseNumber<int>(arg, value());
    else if (arg == "--big-endian") s.byteOrder = wfmtest::ByteOrder::big;
    else if (arg == "--little-endian") s.byteOrder = wfmtest::ByteOrder::little;
    else if (arg == "--label") s.label = value();
    else if (arg == "--pattern") o.pattern = ParsePattern(value());
    else if (arg == "--precharge") s.prechargeBytes = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--postcharge") s.postchargeBytes = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--interval") s.sampleInterval = ParseNumber<double>(arg, value());
    else if (arg == "--hoffset") s.horizontalOffset = ParseNumber<double>(arg, value());
    else if (arg == "--encoding") s.sampleFormat = ParseEncoding(value());
    else if (arg == "--points") o.points = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--frames") s.frames = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--scale") s.scale = ParseNumber<double>(arg, value());
    else if (arg == "--offset") s.offset = ParseNumber<double>(arg, value());
    else if (arg == "--database") s.database = true;
    else if (arg == "--columns") o.columns = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--rows") o.rows = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--storage") s.storageType = ParseNumber<std::uint32_t>(arg, value());
    else if (arg == "--vinterval") s.verticalInterval = ParseNumber<double>(arg, value());
    else if (arg == "--voffset") s.verticalOffset = ParseNumber<double>(arg, value());
    else if (arg.starts_with("-")) throw UsageError("unknown option: " + std::string(arg));
    else if (o.out.empty()) o.out = arg;
    else throw UsageError("more than one output file");
  }
  // These checks wait for the end because the output name may stand anywhere among the options.
  if (o.out.empty()) throw UsageError("no output file");
  // Zero would store a frame count minus one of -1 in the header, while the writer would still lay
  // out one frame.
  if (s.frames == 0) throw UsageError("--frames must be at least 1");
  return true;
}

// A uniform value in [0, 1) from two indices, so random data needs no state and is reproducible.
double Noise(std::uint32_t a, std::uint32_t b) {
  // The first index fills the high half and the second the low, so each pair starts from its own
  // number. The addition, the xors with a shifted copy and the multiplications by odd constants
  // can all be undone modulo 2^64, so different pairs never meet in the same z.
  std::uint64_t z = (std::uint64_t{a} << 32 | b) + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  // Keeps 53 bits, which a double holds exactly; the largest result is 1 - 2^-53, so 1 itself
  // never comes out.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// Raw full scale of an encoding: the values stay in range whatever the pattern.
double FullScale(std::int32_t sampleFormat) {
  switch (sampleFormat) {
    // Stopping at 127 and 32767 on both sides leaves -128 and -32768 unused, which the decoder can
    // take for null values.
    case wfmtest::kInt8: return 127;
    case wfmtest::kInt16: return 32767;
    case wfmtest::kInt32: return 1e9;
    default: return 1.0;
  }
}

void WriteVector(const Options& o) {
  const double a = FullScale(o.recipe.sampleFormat);
  const bool integer = o.recipe.sampleFormat != wfmtest::kFloat32 && o.recipe.sampleFormat != wfmtest::kFloat64;
  // The ramp divides by points - 1 to end exactly at full scale: five int8 points give -127, -64,
  // 0, 64, 127. A single point divides by 1 instead of 0 and gives the negative full scale.
  const double last = o.points > 1 ? o.points - 1 : 1;
  const Pattern pattern = o.pattern;
  const std::uint32_t points = o.points;
  wfmtest::WriteLargeWfm(o.out, o.recipe, points, [=](std::uint32_t frame, std::uint32_t i) {
    double v = 0;
    switch (pattern) {
      case Pattern::ramp: v = -a + 2 * a * (i / last); break;
      // Ten cycles per frame; each frame a little later in phase.
      case Pattern::sine:
        // The term frame / 8.0 is in turns, so frame 8 repeats frame 0. An int8 sample reaches at
        // most 0.8 * 127 = 101.6, stored as 102.
        v = 0.8 * a * std::sin(2 * std::numbers::pi * (10.0 * i / points + frame / 8.0));
        break;
      case Pattern::random: v = -a + 2 * a * Noise(frame, i); break;
    }
    return integer ? std::round(v) : v;
  });
}

void WriteDatabase(const Options& o) {
  const Pattern pattern = o.pattern;
  const std::uint32_t columns = o.columns;
  const std::uint32_t rows = o.rows;
  wfmtest::WriteLargeDatabase(o.out, o.recipe, columns, rows, [=](std::uint32_t c, std::uint32_t r) -> std::int64_t {
    switch (pattern) {
      // Widened first, since the sum of two 32-bit indices could wrap.
      case Pattern::ramp: return std::int64_t{c} + r;
      case Pattern::sine: {
        // Two cycles of a trace across the columns, its hits fading over a few rows.
        const double centre = (rows - 1) * (0.5 + 0.4 * std::sin(4 * std::numbers::pi * c / columns));
        // Each row away from the centre costs 20 hits. Column 0 of 256 rows has its centre at
        // 127.5, so rows 127 and 128 get 90, rows 126 and 129 get 70, and rows five or more away
        // from the centre get 0.
        const double hits = 100 - 20 * std::abs(r - centre);
        return hits > 0 ? static_cast<std::int64_t>(hits) : 0;
      }
      // Cut to whole counts from 0 to 999.
      case Pattern::random: return static_cast<std::int64_t>(1000 * Noise(c, r));
    }
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!ParseOptions(argc, argv, options)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "make_wfm: %s (see make_wfm --help)\n", e.what());
    return 2;
  }
  try {
    // The option --points is accepted together with --database but does not reach WriteDatabase.
    if (options.recipe.database) {
      WriteDatabase(options);
    } else {
      WriteVector(options);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_wfm: %s\n", e.what());
    return 1;
  }
  return 0;
}
