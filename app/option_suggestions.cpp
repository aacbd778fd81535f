#include "app/option_suggestions.h"

#include <algorithm>
#include <vector>

#include "app/option_table.h"

namespace morvane::cli {

namespace {

// Edits (insertion, deletion, substitution, swap of neighbours) between two words: a typing slip
// is one or two of them.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string Joined(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "--" + std::string(names[i]);
  }
  return text;
}

// The long option that a word is a slip of: the nearest one, when it is near enough that the slip
// is plain (at most two edits, and fewer than half the word) and no other option is as near.
std::string_view NearestOption(std::string_view word) {
  std::string_view nearest;
  std::size_t best = std::min<std::size_t>(3, (word.size() + 1) / 2);
  bool tie = false;
  for (const OptionSpec& option : kOptions) {
    const std::size_t distance = EditDistance(word, option.longName);
    if (distance < best) {
      best = distance;
      nearest = option.longName;
      tie = false;
    } else if (distance == best && !nearest.empty()) {
      tie = true;
    }
  }
  return tie ? std::string_view() : nearest;
}

}  // namespace

std::string UnknownOptionDetail(std::string_view written) {
  const bool longForm = written.starts_with("--");
  const std::string_view word = written.substr(longForm ? 2 : 1);
  std::vector<std::string_view> candidates;
  for (const OptionSpec& option : kOptions) {
    if (!word.empty() && option.longName.starts_with(word)) candidates.push_back(option.longName);
  }
  if (longForm && candidates.size() > 1) {
    return "ambiguous option " + std::string(written) + " (could be " + Joined(candidates) + ")";
  }
  // Of a cluster of short options, getopt could not take the first letter.
  std::string detail = "unknown option " + std::string(longForm ? written : written.substr(0, 2));
  // A single letter is a short option, whose slips have no nearest name.
  if (word.size() < 2) return detail;
  std::string_view nearest = NearestOption(word);
  if (nearest.empty() && candidates.size() == 1) nearest = candidates.front();
  if (!nearest.empty()) detail += " (did you mean --" + std::string(nearest) + "?)";
  return detail;
}

}  // namespace morvane::cli
