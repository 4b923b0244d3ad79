// SPDX-License-Identifier: MIT
#include "pir_table.h"

#include <gtest/gtest.h>

#include "pir_builder.h"

namespace {

// Names a case in test output by its name alone.
template <typename Case>
void PrintTo(const Case& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

struct located {
  std::optional<std::size_t> offset;
  pir_damage damage = pir_damage::none;
};

located locate(const test_window& window) {
  located result;
  if (auto table = find_pir_table(window.view())) {
    result.offset = table->window_offset(window.view());
    result.damage = table_damage(*table);
  }
  return result;
}

// A header of a version that is never checksum-tested, so that a search
// case shows only where the locator looked.
table_fields untested_header() { return {.version_major = 2}; }

struct search_case {
  const char* name;
  std::vector<std::pair<std::size_t, const char*>> texts;  // offset, bytes
  std::optional<std::size_t> expected;
};

const search_case search_cases[] = {
    {"EmptyWindow", {}, std::nullopt},
    {"AtWindowStart", {{0x0, "$PIR"}}, 0x0},
    {"OffParagraph", {{0x101, "$PIR"}, {0x7F8, "$PIR"}}, std::nullopt},
    {"LowerCase", {{0x100, "$pir"}, {0x200, "$Pir"}}, std::nullopt},
    {"FirstOfTwo", {{0x800, "$PIR"}, {0x100, "$PIR"}}, 0x100},
    {"AfterNearMiss",
     {{0x100, "$PIX"}, {0x110, "PIR$"}, {0x120, "$PIR"}},
     0x120},
    // Signatures four, eight and twelve bytes into a paragraph, then one
    // on the next paragraph.
    {"AfterOffParagraphWords",
     {{0x404, "$PIR"}, {0x408, "$PIR"}, {0x40C, "$PIR"}, {0x410, "$PIR"}},
     0x410},
};

class SearchTest : public testing::TestWithParam<search_case> {};

TEST_P(SearchTest, FindsFirstSignatureOnParagraph) {
  test_window window;
  for (auto [offset, text] : GetParam().texts) {
    window.put(offset, untested_header());
    window.put(offset, std::string_view(text));
  }
  located found = locate(window);
  EXPECT_EQ(found.offset, GetParam().expected);
  EXPECT_EQ(found.damage, pir_damage::none);
}

INSTANTIATE_TEST_SUITE_P(Locator, SearchTest, testing::ValuesIn(search_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

// Signature bytes on their own, with no header behind them: where the
// search skips ahead from a '$' that begins no table, and the window's end.
struct skip_case {
  const char* name;
  std::vector<std::pair<std::size_t, std::string>> texts;  // offset, bytes
  std::optional<std::size_t> expected;
};

const skip_case skip_cases[] = {
    {"DollarJustBeforeBoundary", {{0x10F, "$"}, {0x110, "$PIR"}}, 0x110},
    {"DollarsUpToSignature", {{0x200, std::string(16, '$') + "$PIR"}}, 0x210},
    {"DollarInLastByte", {{0xFFFF, "$"}}, std::nullopt},
    {"PartSignatureInLastBytes", {{0xFFFD, "$PI"}}, std::nullopt},
    {"PartSignatureInLastParagraph", {{0xFFF0, "$PI"}}, std::nullopt},
    {"SignatureInLastParagraphAfterDollars",
     {{0xFFE0, std::string(16, '$') + "$PIR"}},
     0xFFF0},
    // Every byte a '$': one candidate per paragraph, none a table.
    {"WindowFullOfDollars",
     {{0, std::string(bios_window_size, '$')}},
     std::nullopt},
    {"WindowFullOfDollarsThenSignature",
     {{0, std::string(bios_window_size, '$')}, {0x8000, "$PIR"}},
     0x8000},
};

class SkipTest : public testing::TestWithParam<skip_case> {};

TEST_P(SkipTest, FindsFirstSignatureOnParagraph) {
  test_window window;
  for (const auto& [offset, text] : GetParam().texts)
    window.put(offset, std::string_view(text));
  EXPECT_EQ(locate(window).offset, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Locator, SkipTest, testing::ValuesIn(skip_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Locator, FindsALoneSignatureOnEveryParagraph) {
  for (std::size_t offset = 0; offset < bios_window_size;
       offset += pir_paragraph) {
    test_window window;
    window.put(offset, std::string_view("$PIR"));
    EXPECT_EQ(locate(window).offset, offset);
  }
}

TEST(Locator, IgnoresALoneSignatureAtEveryOtherOffset) {
  for (std::size_t offset = 0; offset + 4 <= bios_window_size; ++offset) {
    if (offset % pir_paragraph == 0) continue;
    test_window window;
    window.put(offset, std::string_view("$PIR"));
    EXPECT_EQ(locate(window).offset, std::nullopt) << "at " << offset;
  }
}

TEST(Locator, FirstSignatureWinsEvenIfItsVersionIsUnknown) {
  test_window window;
  window.put(0x100, untested_header());
  window.put(0x800, table_fields{.entries = {{}}, .checksum_error = 1});
  located found = locate(window);
  EXPECT_EQ(found.offset, 0x100U);
  EXPECT_EQ(found.damage, pir_damage::none);
}

// The table the checksum cases vary: version 1.0, 64 bytes, two entries.
table_fields two_entry_table() {
  table_fields table = worked_example_table();
  table.exclusive_irqs = 0x0C00;
  return table;
}

struct checksum_case {
  const char* name;
  table_fields table;
  std::vector<std::uint8_t> trailer;  // bytes right after the built table
  bool damaged;
};

table_fields with(table_fields table, auto change) {
  change(table);
  return table;
}

const checksum_case checksum_cases[] = {
    // Its bytes add up to well over 256 (the signature alone to 271): only
    // the sum modulo 256 counts.
    {"Valid", two_entry_table(), {}, false},
    {"OffByOne",
     with(two_entry_table(), [](auto& t) { t.checksum_error = 1; }),
     {},
     true},
    {"SmallestTestedSize", {.entries = {{}}, .checksum_error = 0x80}, {}, true},
    {"OnlyTableSizeBytesCount", {.entries = {{}}}, {0xFF, 0x01, 0x7E}, false},
    {"Version2NotTested",
     with(two_entry_table(),
          [](auto& t) {
            t.version_major = 2;
            t.checksum_error = 1;
          }),
     {},
     false},
    {"Version1_1NotTested",
     with(two_entry_table(),
          [](auto& t) {
            t.version_minor = 1;
            t.checksum_error = 1;
          }),
     {},
     false},
    {"HeaderOnlyNotTested", {.checksum_error = 1}, {}, false},
    {"SizeNotParagraphsNotTested",
     {.table_size = 40, .entries = {{}}, .checksum_error = 1},
     {},
     false},
    {"SizeBelowHeaderNotTested",
     {.table_size = 16, .checksum_error = 1},
     {},
     false},
};

class ChecksumTest : public testing::TestWithParam<checksum_case> {};

TEST_P(ChecksumTest, DamagedOnlyWhereTestedTableDoesNotAddUp) {
  const checksum_case& c = GetParam();
  test_window window;
  std::vector<std::uint8_t> bytes = build_table(c.table);
  window.put(0x400, bytes);
  window.put(0x400 + bytes.size(), c.trailer);
  located found = locate(window);
  EXPECT_EQ(found.offset, 0x400U);
  EXPECT_EQ(found.damage,
            c.damaged ? pir_damage::bad_checksum : pir_damage::none);
}

INSTANTIATE_TEST_SUITE_P(Locator, ChecksumTest,
                         testing::ValuesIn(checksum_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

struct window_end_case {
  const char* name;
  std::size_t offset;
  table_fields table;
  pir_damage damage;
};

const window_end_case window_end_cases[] = {
    // The header itself reaches past the end, whatever its version says.
    {"HeaderInLastParagraph", 0xFFF0, {}, pir_damage::past_window_end},
    {"UnknownVersionInLastParagraph",
     0xFFF0,
     {.version_major = 2},
     pir_damage::past_window_end},
    // A tested table whose size reaches past the end is not summed.
    {"SizePastEnd",
     0xFFE0,
     {.entries = {{}}, .checksum_error = 1},
     pir_damage::past_window_end},
    {"LargestSize", 0x10, {.table_size = 0xFFFF}, pir_damage::past_window_end},
    // A table that ends exactly at the end is whole, and tested.
    {"EndsAtEnd",
     0xFFD0,
     {.entries = {{}}, .checksum_error = 1},
     pir_damage::bad_checksum},
    {"FillsWindow",
     0x10,
     {.table_size = 0xFFF0, .checksum_error = 1},
     pir_damage::bad_checksum},
};

class WindowEndTest : public testing::TestWithParam<window_end_case> {};

TEST_P(WindowEndTest, PastEndOutranksChecksumAndStillReturnsTable) {
  const window_end_case& c = GetParam();
  test_window window;
  window.put(c.offset, c.table);
  located found = locate(window);
  EXPECT_EQ(found.offset, c.offset);
  EXPECT_EQ(found.damage, c.damage);
}

INSTANTIATE_TEST_SUITE_P(Locator, WindowEndTest,
                         testing::ValuesIn(window_end_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Records, FieldsAreLittleEndianAtTheirOffsets) {
  test_window window;
  window.put(0x20,
             "$PIR\x34\x12\x78\x56\x9a\xbc\xde\xf0\x01\x02\x03\x04"
             "\x05\x06\x07\x08");
  window.put(0x3F, "\x5a");
  window.put(0x40,
             "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee"
             "\xff\x10");
  pir_header header(window.view(), 0x20);
  EXPECT_EQ(header.version_minor(), 0x34);
  EXPECT_EQ(header.version_major(), 0x12);
  EXPECT_EQ(header.table_size(), 0x5678);
  EXPECT_EQ(header.router_bus(), 0x9a);
  EXPECT_EQ(header.router_devfn(), 0xbc);
  EXPECT_EQ(header.exclusive_irqs(), 0xf0de);
  EXPECT_EQ(header.compatible_router(), 0x04030201U);
  EXPECT_EQ(header.miniport_data(), 0x08070605U);
  EXPECT_EQ(header.checksum(), 0x5a);
  pir_entry entry = header.entry(0);
  EXPECT_EQ(entry.bus(), 0x11);
  EXPECT_EQ(entry.devfn(), 0x22);
  EXPECT_EQ(entry.link_a(), 0x33);
  EXPECT_EQ(entry.irq_bitmap_a(), 0x5544);
  EXPECT_EQ(entry.link_b(), 0x66);
  EXPECT_EQ(entry.irq_bitmap_b(), 0x8877);
  EXPECT_EQ(entry.link_c(), 0x99);
  EXPECT_EQ(entry.irq_bitmap_c(), 0xbbaa);
  EXPECT_EQ(entry.link_d(), 0xcc);
  EXPECT_EQ(entry.irq_bitmap_d(), 0xeedd);
  EXPECT_EQ(entry.slot(), 0xff);
}

TEST(Records, EntriesAreCountedFromSizeAndCutAtWindowEnd) {
  const struct {
    std::size_t offset;
    std::uint16_t table_size;
    std::size_t claimed, inside;
  } cases[] = {
      {0x100, 16, 0, 0},         {0x100, 32, 0, 0},
      {0x100, 56, 1, 1},         {0x100, 64, 2, 2},
      {0xFFF0, 64, 2, 0},        {0xFFD0, 0x100, 14, 1},
      {0xFFC0, 0xFFFF, 4093, 2}, {0x0, 0xFFF0, 4093, 4093},
  };
  for (auto c : cases) {
    test_window window;
    window.put(c.offset, table_fields{.table_size = c.table_size});
    pir_header header(window.view(), c.offset);
    EXPECT_EQ(header.entry_count(), c.claimed)
        << c.offset << " " << c.table_size;
    EXPECT_EQ(header.entries_in_window(), c.inside)
        << c.offset << " " << c.table_size;
  }
}

}  // namespace
