// SPDX-License-Identifier: MIT
#include "printable_name.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr unsigned char first_printable_ascii = 0x20;  // the space
constexpr unsigned char ascii_delete = 0x7F;
constexpr unsigned char continuation_low = 0x80;
constexpr unsigned char continuation_high = 0xBF;
// Lead bytes: C0 and C1 could only begin overlong forms, and past F4 a
// sequence would be beyond U+10FFFF.
constexpr unsigned char two_byte_lead = 0xC2;
constexpr unsigned char three_byte_lead = 0xE0;
constexpr unsigned char surrogate_lead = 0xED;
constexpr unsigned char four_byte_lead = 0xF0;
constexpr unsigned char last_lead = 0xF4;
// Second bytes that keep a sequence well formed and printable where a
// continuation byte alone would not: after C2, none of the C1 controls
// (U+0080 to U+009F are C2 80 to C2 9F); after E0 and F0, no overlong
// form; after ED, no UTF-16 surrogate; after F4, nothing past U+10FFFF.
constexpr unsigned char first_after_c1 = 0xA0;
constexpr unsigned char first_three_byte_not_overlong = 0xA0;
constexpr unsigned char last_before_surrogates = 0x9F;
constexpr unsigned char first_four_byte_not_overlong = 0x90;
constexpr unsigned char last_below_unicode_end = 0x8F;

// How many bytes a sequence begun by `lead` has; 0 for a byte that begins
// none (an ASCII byte, a continuation byte or a lead never used).
std::size_t sequence_length(unsigned char lead) {
  if (lead < two_byte_lead || lead > last_lead) return 0;
  if (lead < three_byte_lead) return 2;
  return lead < four_byte_lead ? 3 : 4;
}

// Whether a sequence of a C1 control (U+0080 to U+009F) is taken.
enum class c1_controls { refused, taken };

// The range the second byte after `lead` must lie in.
std::pair<unsigned char, unsigned char> second_byte_range(
    unsigned char lead, c1_controls controls) {
  switch (lead) {
    case two_byte_lead:
      return {
          controls == c1_controls::taken ? continuation_low : first_after_c1,
          continuation_high};
    case three_byte_lead:
      return {first_three_byte_not_overlong, continuation_high};
    case surrogate_lead:
      return {continuation_low, last_before_surrogates};
    case four_byte_lead:
      return {first_four_byte_not_overlong, continuation_high};
    case last_lead:
      return {continuation_low, last_below_unicode_end};
    default:
      return {continuation_low, continuation_high};
  }
}

// The length of the well-formed UTF-8 sequence of a character other than
// ASCII at the start of `rest` (not of a C1 control unless `controls`
// takes them), or 0 if none begins there.
std::size_t well_formed_sequence(std::string_view rest, c1_controls controls) {
  auto byte = [&](std::size_t index) {
    return static_cast<unsigned char>(rest[index]);
  };
  const std::size_t length = sequence_length(byte(0));
  if (length == 0 || rest.size() < length) return 0;
  const auto [low, high] = second_byte_range(byte(0), controls);
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < continuation_low || byte(i) > continuation_high) return 0;
  return length;
}

bool printable_ascii(unsigned char byte) {
  return byte >= first_printable_ascii && byte < ascii_delete;
}

// A backslash, three octal digits and the terminating NUL.
constexpr std::size_t octal_escape_size = 5;

void append_octal(std::string& out, unsigned char byte) {
  std::array<char, octal_escape_size> code{};
  std::snprintf(code.data(), code.size(), "\\%03o", unsigned{byte});
  out += code.data();
}

}  // namespace

std::string printable_name(std::string_view name) {
  std::string shown;
  while (!name.empty()) {
    const auto lead = static_cast<unsigned char>(name.front());
    std::size_t kept = printable_ascii(lead)
                           ? 1
                           : well_formed_sequence(name, c1_controls::refused);
    if (lead == '\\')
      shown += "\\\\";
    else if (kept > 0)
      shown += name.substr(0, kept);
    else
      append_octal(shown, lead);
    name.remove_prefix(kept > 0 ? kept : 1);
  }
  return shown;
}

std::string well_formed_utf8(std::string_view text) {
  constexpr unsigned char first_non_ascii = 0x80;
  constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string formed;
  formed.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t kept =
        lead < first_non_ascii ? 1
                               : well_formed_sequence(text, c1_controls::taken);
    if (kept > 0)
      formed += text.substr(0, kept);
    else
      formed += replacement;
    text.remove_prefix(kept > 0 ? kept : 1);
  }
  return formed;
}
