/*
 * Checks and decodes single UTF-8 sequences. The lead byte fixes the length and the range of the
 * second byte; Decode repeats none of these checks and relies on SequenceLength having accepted
 * its input.
 */
#include "platform/utf8.h"

namespace morvane::detail {

namespace utf8 {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t SequenceLength(std::string_view bytes) {
  // The text must not be empty, since its first byte is read unchecked.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Narrowing the second byte is enough to reject E0 80 and F0 80 as overlong, ED A0 as a
  // surrogate and F4 90 as beyond U+10FFFF.
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lowest = 0xA0;
    if (lead == 0xED) highest = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lowest = 0x90;
    if (lead == 0xF4) highest = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (second < lowest || second > highest) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
  }
  return length;
}

char32_t Decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The lead byte keeps 7 - length bits; each continuation byte gives 6.
  char32_t point = lead & (0x7F >> sequence.size());
  // E2 82 AC: 2, then 0x82, then 0x20AC.
  for (std::size_t i = 1; i < sequence.size(); ++i) point = point << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return point;
}

}  // namespace utf8

}  // namespace morvane::detail
