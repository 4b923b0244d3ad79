// SPDX-License-Identifier: MIT
// The text every input is read from split into lines, and the numbers in
// it parsed, one way for all of them: the kernel's log, /proc/interrupts,
// acpiexec's output, acpidump's text and the environment.
#ifndef QUELBAR_LINKS_TEXT_SCAN_H_
#define QUELBAR_LINKS_TEXT_SCAN_H_

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

inline constexpr int decimal_base = 10;
inline constexpr int hex_base = 16;

// The lines of `text`, each without its line feed: a last line without
// one is a line, and a text that ends with one has no empty line after
// it.  An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The number at the start of `text` in `base`, taken off it; none, and
// `text` left as it was, where it begins with no digit or the number is
// past what `Number` holds.  No sign, blank or "0x" is taken.
template <std::unsigned_integral Number = unsigned>
std::optional<Number> leading_number(std::string_view& text,
                                     int base = decimal_base) {
  Number value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc{} || stop == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return value;
}

// The number that `text` is, all of it, in `base`; none where anything
// follows its digits, or as for leading_number.
template <std::unsigned_integral Number = unsigned>
std::optional<Number> whole_number(std::string_view text,
                                   int base = decimal_base) {
  std::optional<Number> value = leading_number<Number>(text, base);
  if (!text.empty()) return std::nullopt;
  return value;
}

// A hexadecimal number, with or without "0x"; none for anything else.
std::optional<std::uint64_t> hex_number(std::string_view text);

#endif  // QUELBAR_LINKS_TEXT_SCAN_H_
