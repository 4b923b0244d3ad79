// SPDX-License-Identifier: MIT
// The line splitter and the number parser that every reader of text in
// quelbar-links shares: where a line ends, and what is a number and what
// is not.
#include "text_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A line feed ends a line and does not separate two: "one\n" is one line, "\n" one empty line, and
// empty text none. A last line without a line feed still counts. A carriage return stays in its
// line.
TEST(TextScan, SplitsLinesAtLineFeeds) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\n\ntwo", {"one", "", "two"}},
      {"one\r\ntwo\n\n", {"one\r", "two", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

// The whole text must be digits of the base: a sign, a blank or a trailing letter gives nullopt,
// not the part that parsed. 4294967295 is the most 32 bits hold; one more is refused, not wrapped.
TEST(TextScan, TakesOnlyWholeNumbersInTheirBase) {
  const struct {
    std::string_view text;
    int base;
    std::optional<unsigned> number;
  } cases[] = {
      {"0", decimal_base, 0},
      {"4294967295", decimal_base, 4294967295U},
      {"4294967296", decimal_base, std::nullopt},  // past unsigned
      {"", decimal_base, std::nullopt},
      {"12x", decimal_base, std::nullopt},
      {" 12", decimal_base, std::nullopt},
      {"-1", decimal_base, std::nullopt},
      {"+1", decimal_base, std::nullopt},
      {"ff", decimal_base, std::nullopt},
      {"fF", hex_base, 0xff},
      {"0x1f", hex_base, std::nullopt},  // "0x" is hex_number's alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(whole_number(c.text, c.base), c.number);
  }
}

// The text is passed by reference and loses the digits that were read, so a caller can walk
// through an address piece by piece.
TEST(TextScan, ALeadingNumberIsTakenOffItsText) {
  std::string_view text = "0000:00:1f.3";
  EXPECT_EQ(leading_number(text, hex_base), 0U);
  EXPECT_EQ(text, ":00:1f.3");
  std::string_view none = ":00";
  EXPECT_EQ(leading_number(none), std::nullopt);
  EXPECT_EQ(none, ":00");  // left as it was
  // Too large for unsigned but not for 64 bits. The failed call must leave the text whole, since
  // the next one reads the same digits again.
  std::string_view past = "99999999999 rest";
  EXPECT_EQ(leading_number(past), std::nullopt);
  EXPECT_EQ(leading_number<std::uint64_t>(past), 99999999999U);
  EXPECT_EQ(past, " rest");
}

// The prefix alone is no number, and what follows it must be digits to the end, so a sign after
// "0x" is refused. Sixteen f's fill 64 bits; a seventeenth digit overflows.
TEST(TextScan, HexNumbersTakeAnOptionalPrefix) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"0x1F", 0x1f},
      {"0X10", 0x10},
      {"ffffffffffffffff", 0xffffffffffffffffU},
      {"0x10000000000000000", std::nullopt},  // past 64 bits
      {"0x", std::nullopt},
      {"", std::nullopt},
      {"0x-1", std::nullopt},
      {"0x1 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex_number(c.text), c.number);
  }
}

}  // namespace
