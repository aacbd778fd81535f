#include "morvane/file_info.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>

#include "library/waveform_file_parts.h"
#include "platform/exact_number.h"
#include "platform/text_escape.h"
#include "wfm/quen_wfm.h"

namespace morvane {

using namespace detail;

namespace {

// A header text, a number, or a name chosen by us (never escaped beyond quoting).
struct Text {
  std::string bytes;
};
struct Name {
  std::string_view name;
};
using Value = std::variant<Name, Text, std::int64_t, double>;

struct Fact {
  std::string_view title;  // as --info shows it
  std::string_view key;    // as --json names it
  Value value;
  std::string unit = {};  // shown after the value by --info
  bool jsonOnly = false;  // --info shows it as the unit of other values
};

std::string_view EncodingName(const SampleEncoding& encoding) {
  switch (encoding.type) {
    case SampleEncoding::Type::int8:
      return "int8";
    case SampleEncoding::Type::int16:
      return "int16";
    case SampleEncoding::Type::int32:
      return "int32";
    case SampleEncoding::Type::float32:
      return "float32";
    case SampleEncoding::Type::float64:
      return "float64";
  }
  return "unknown";
}

// A database in any other order is not convertible and never described.
std::string_view StorageOrderName(std::uint32_t storageType) { return storageType == 4 ? "row order" : "column order"; }

// A file cut short holds fewer points than its header promises: how many begin in it, counted as
// the exports count them (a frame that begins past the end of the file holds none, and a point cut
// in half is written as missing).
void AddPointsInFile(std::vector<Fact>& facts, QuenWfm& waveform, const morvane::WaveformInfo& info) {
  const std::int64_t points = info.recordLength;
  const std::int64_t frames = std::max<std::int64_t>(1, info.frameCount);
  const std::int64_t promised = points * frames;
  if (promised == 0) return;
  const std::int64_t begun = waveform.FramesInFile(0, frames, 0, points).frames;
  const std::int64_t held =
      begun == 0 ? 0 : (begun - 1) * points + waveform.FramesInFile(begun - 1, 1, 0, points).firstFramePoints;
  if (held >= promised) return;
  facts.push_back({"points in file", "points_in_file", held, "of " + std::to_string(promised)});
  facts.push_back({"points promised", "points_promised", promised, {}, true});
}

// Only called for a waveform that the conversion would accept. The library's summary gives what it
// holds; the rest comes from the header.
std::vector<Fact> FactsOf(const morvane::WaveformInfo& info, QuenWfm& waveform) {
  const WfmFileHeader& header = waveform.Header();
  const bool database = info.isDatabase;
  const std::string& horizontalUnits = info.horizontalUnits;
  std::vector<Fact> facts = {
      {"version", "version", std::int64_t{info.fileVersion}},
      {"byte order", "byte_order", Name{info.bigEndian ? "big-endian" : "little-endian"}},
      {"data", "data", Name{database ? "database" : "waveform"}},
      {"sample encoding", "sample_encoding", Name{database ? "int64 counts" : EncodingName(*waveform.Encoding())}},
      {"record length", "record_length", std::int64_t{info.recordLength}},
      {"frames", "frames", std::int64_t{info.frameCount}},
      {"sample interval", "sample_interval", info.sampleInterval, horizontalUnits},
      {"horizontal units", "horizontal_units", Text{horizontalUnits}, {}, true},
      {"trigger point", "trigger_point", std::int64_t{info.triggerPoint}},
      {"trigger time", "trigger_time", info.triggerTime, horizontalUnits},
      {"horizontal offset", "horizontal_offset", info.horizontalOffset, horizontalUnits},
      // The time of point (or column) i is sample_interval * (i - trigger_point), exactly as the
      // outputs compute it: the span of the record, from i = 0 to the last.
      {"first sample time", "first_sample_time", waveform.GetSampleTime(0), horizontalUnits},
      {"last sample time", "last_sample_time", waveform.GetSampleTime(std::max(0, info.recordLength - 1)),
       horizontalUnits},
      {"label", "label", Text{info.label}},
  };
  if (!database) AddPointsInFile(facts, waveform, info);
  const std::string& verticalUnits = info.verticalUnits;
  if (database) {
    // The rows' values: offset + interval * (row - user offset).
    facts.push_back({"vertical scale", "vertical_scale", waveform.GetVerticalInterval(), verticalUnits});
    facts.push_back({"vertical offset", "vertical_offset", waveform.GetVerticalOffset(), verticalUnits});
    facts.push_back({"vertical user offset", "vertical_user_offset", waveform.GetVerticalUserOffset()});
    facts.push_back({"vertical units", "vertical_units", Text{verticalUnits}, {}, true});
    facts.push_back({"columns", "columns", std::int64_t{info.recordLength}});
    facts.push_back({"rows", "rows", std::int64_t{info.rowCount}});
    facts.push_back(
        {"storage order", "storage_order", Name{StorageOrderName(header.explicitDimension1.storageType)}});
  } else {
    // A sample's value: raw * scale + offset.
    facts.push_back({"vertical scale", "vertical_scale", header.explicitDimension1.scale, verticalUnits});
    facts.push_back({"vertical offset", "vertical_offset", header.explicitDimension1.offset, verticalUnits});
    facts.push_back({"vertical units", "vertical_units", Text{verticalUnits}, {}, true});
  }
  return facts;
}

std::string ForTerminal(const Value& value) {
  if (const auto* name = std::get_if<Name>(&value)) return std::string(name->name);
  if (const auto* text = std::get_if<Text>(&value)) return text_escape::QuotedForTerminal(text->bytes);
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  return ExactNumber(std::get<double>(value));
}

// JSON has no NaN or infinity; such a header value is null. Texts: AppendJsonText.
std::string ForJson(const Value& value) {
  if (const auto* name = std::get_if<Name>(&value)) return text_escape::JsonString(name->name);
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  const double number = std::get<double>(value);
  return std::isfinite(number) ? ExactNumber(number) : "null";
}

std::vector<std::string> TextLines(std::string_view inputName, const std::vector<Fact>& facts) {
  std::vector<std::string> lines = {text_escape::EscapedForTerminal(inputName) + ":"};
  for (const Fact& fact : facts) {
    if (fact.jsonOnly) continue;
    std::string title(fact.title);
    title.resize(22, ' ');
    std::string line = "  " + title + ForTerminal(fact.value);
    if (!fact.unit.empty()) line += " " + text_escape::EscapedForTerminal(fact.unit);
    lines.push_back(std::move(line));
  }
  return lines;
}

// A text that is not valid UTF-8 is shown with U+FFFD for its stray bytes, and given exactly beside
// it in hexadecimal, so that two different names or labels never read the same.
void AppendJsonText(std::string& object, std::string_view key, std::string_view bytes) {
  object.append(text_escape::JsonString(key)).append(": ").append(text_escape::JsonString(bytes));
  if (text_escape::IsValidUtf8(bytes)) return;
  object.append(", ").append(text_escape::JsonString(std::string(key) + "_hex")).append(": \"");
  object.append(text_escape::HexBytes(bytes)).append("\"");
}

// One object on one line per file, so that several files make JSON Lines.
std::string JsonObject(std::string_view inputName, const std::vector<Fact>& facts) {
  std::string object = "{";
  AppendJsonText(object, "file", inputName);
  for (const Fact& fact : facts) {
    object.append(", ");
    if (const auto* text = std::get_if<Text>(&fact.value)) {
      AppendJsonText(object, fact.key, text->bytes);
    } else {
      object.append(text_escape::JsonString(fact.key)).append(": ").append(ForJson(fact.value));
    }
  }
  return object + "}";
}

// The facts of a file that the conversions accept.
std::vector<Fact> FactsOfConvertible(WaveformFile& input) {
  return FactsOf(input.Info(), *ConvertiblePartsOf(input).waveform);
}

}  // namespace

std::vector<std::string> InfoLines(WaveformFile& input, std::string_view name) {
  return TextLines(name, FactsOfConvertible(input));
}

std::string InfoJson(WaveformFile& input, std::string_view name) { return JsonObject(name, FactsOfConvertible(input)); }

std::string InfoJson(WaveformFile& input) { return InfoJson(input, input.Path()); }

}  // namespace morvane
