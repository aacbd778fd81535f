// The format table is the one list of formats: the shipped bash completion and man page offer
// exactly its names and switches, and its rows are complete.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export_format.h"

using namespace morvane::detail;

namespace {

std::set<std::string> Names() {
  std::set<std::string> names;
  for (const ExportFormat& format : ExportFormats()) names.emplace(format.name);
  return names;
}

std::set<std::string> Switches() {
  std::set<std::string> switches;
  for (const ExportFormat& format : ExportFormats()) {
    if (!format.formatSwitch.empty()) switches.emplace(format.formatSwitch);
  }
  return switches;
}

std::set<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  std::set<std::string> set;
  for (std::string word; words >> word;) set.insert(word);
  return set;
}

// What the completion offers for the words typed so far, the last one being completed.
std::set<std::string> Completions(const std::string& words) {
  const std::string script = std::string(MORVANE_SOURCE_DIR) + "/completion/morvane.bash";
  const std::string command = "source '" + script + "'; COMP_WORDS=(" + words +
                              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _morvane; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The script is run by a plain bash, as the user's shell sources it.
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  FILE* pipe = popen(("bash --norc --noprofile -c " + quoted).c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run bash";
    return {};
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << words;
  return Words(out);
}

TEST(FormatTable, RowsAreCompleteAndTheirCodesTheirOwn) {
  std::vector<std::int32_t> codes;
  for (const ExportFormat& format : ExportFormats()) {
    EXPECT_FALSE(format.name.empty());
    EXPECT_FALSE(format.extension.empty()) << format.name;
    EXPECT_FALSE(format.description.empty()) << format.name;
    EXPECT_NE(format.waveformWriter, nullptr) << format.name;
    EXPECT_NE(format.databaseWriter, nullptr) << format.name;
    EXPECT_EQ(FindFormatByName(format.name), &format);
    EXPECT_EQ(FindFormatByCode(format.code), &format);
    if (!format.formatSwitch.empty()) {
      EXPECT_EQ(FindFormatBySwitch(format.formatSwitch), &format);
    }
    codes.push_back(format.code);
  }
  // The switches keep their codes; the formats of the converter form alone come after a gap, so
  // that no code the switches left unused names a format.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
  for (std::int32_t code = 1; code <= 4; ++code) EXPECT_NE(FindFormatByCode(code)->formatSwitch, "");
  for (std::int32_t code = 0; code <= 10; ++code) {
    if (code < 1 || code > 4) {
      EXPECT_EQ(FindFormatByCode(code), nullptr) << code;
    }
  }
  EXPECT_EQ(FindFormatBySwitch(""), nullptr);
}

TEST(FormatTable, TheCompletionOffersEveryNameAndSwitch) {
  EXPECT_EQ(Completions("morvane -t ''"), Names());
  EXPECT_EQ(Completions("morvane --to=''"), [] {
    std::set<std::string> prefixed;
    for (const std::string& name : Names()) prefixed.insert("--to=" + name);
    return prefixed;
  }());
  std::set<std::string> switches = Switches();
  switches.insert("/?");
  // An absolute path begins with / too: the folders of / are offered beside the switches.
  std::set<std::string> offered;
  for (const std::string& word : Completions("morvane scope.wfm /")) {
    if (!std::filesystem::exists(word)) offered.insert(word);
  }
  EXPECT_EQ(offered, switches);
}

TEST(FormatTable, TheManPageSynopsisNamesEveryNameAndSwitch) {
  std::ifstream page(std::string(MORVANE_SOURCE_DIR) + "/man/morvane.1");
  ASSERT_TRUE(page.is_open());
  std::vector<std::string> lines;
  for (std::string line; std::getline(page, line);) lines.push_back(line);
  // ".BR csv | txt | ..." after ".B \-t", and ".BR /CSV | /TXT | ..." in the first form.
  auto listed = [](const std::string& line) {
    std::set<std::string> items;
    std::istringstream words(line.substr(line.find(' ') + 1));
    for (std::string word; words >> word;) {
      if (word != "|") items.insert(word);
    }
    return items;
  };
  const auto synopsisEnd = std::find(lines.begin(), lines.end(), ".SH DESCRIPTION");
  const auto converter = std::find(lines.begin(), synopsisEnd, ".B \\-t");
  ASSERT_NE(converter, synopsisEnd);
  ASSERT_NE(converter + 1, synopsisEnd);
  EXPECT_EQ(listed(*(converter + 1)), Names());
  const auto specified = std::find_if(lines.begin(), synopsisEnd, [](const std::string& line) {
    return line.starts_with(".BR /");
  });
  ASSERT_NE(specified, synopsisEnd);
  EXPECT_EQ(listed(*specified), Switches());
}

}  // namespace
