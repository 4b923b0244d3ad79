// SPDX-License-Identifier: MIT
// The locator and the report over a window with unreadable pages on either
// side: a table at or across the window's end must be reported as far as it
// lies inside, and a read past the end crashes the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "guarded_window.h"
#include "messages.h"
#include "pir_builder.h"
#include "pir_table.h"
#include "report.h"

namespace {

// Names a case in test output by its name alone.
template <typename Case>
void PrintTo(const Case& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

// The entry every case lays out, as many times as it asks: pin A only, so
// each entry listed is one line.
const entry_fields wired_entry{
    .bus = 1, .devfn = 0x10, .pins = {{{0x61, 0x0C20}}}, .slot = 4};

std::string entry_lines(std::size_t listed) {
  std::string lines = "Entry  Location  Bus Device Pin  Link  IRQs\n";
  for (std::size_t index = 0; index < listed; ++index) {
    std::string number = std::to_string(index);
    lines += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') +
             number + "    slot 4      1    2    A   0x61  5 10 11\n";
  }
  return lines;
}

struct run_output {
  std::string err;
  std::string out;
};

// Runs the locator and then the report on the table it found, as the driver
// does, and checks that the table was found at `offset`.
run_output locate_and_report(const guarded_window& window, std::size_t offset) {
  run_output result;
  std::optional<pir_header> table = find_pir_table(window.view());
  if (!table) {
    ADD_FAILURE() << "no table found at " << offset;
    return result;
  }
  result.err = capture([&](std::FILE* err) { warn_if_damaged(*table, err); });
  EXPECT_EQ(table->window_offset(window.view()), offset);
  result.out = capture(
      [&](std::FILE* out) { dump_pir_table(*table, window.view(), out); });
  return result;
}

// The header block of a table laid out at `offset` with the builder's
// defaults but for the version; `size` is the size line's text after the
// label, `checksum` the stored byte, if it lies in the window.
std::string header_block(std::size_t offset, unsigned version_major,
                         const std::string& size,
                         std::optional<std::uint8_t> checksum) {
  char first_lines[160];
  std::snprintf(first_lines, sizeof first_lines,
                "PCI Interrupt Routing Table at 0x%08zX\r\n"
                "-----------------------------------------\r\n"
                "0x00: Signature:          $PIR\r\n"
                "0x04: Version:            %u.0\r\n",
                bios_window_base + offset, version_major);
  std::string block = first_lines;
  block += "0x06: Size:               " + size + "\r\n" +
           "0x08: Device:             0:0:0\r\n"
           "0x0a: PCI Exclusive IRQs: none\r\n"
           "0x0c: Compatible with:    0x00000000 unknown chipset\r\n";
  if (!checksum)
    return block +
           "0x10: Miniport Data:      outside the BIOS area\r\n"
           "0x1f: Checksum:           outside the BIOS area\r\n\r\n";
  char checksum_line[64];
  std::snprintf(checksum_line, sizeof checksum_line,
                "0x1f: Checksum:           0x%02X\r\n\r\n", *checksum);
  return block + "0x10: Miniport Data:      0x00000000\r\n" + checksum_line;
}

struct end_case {
  const char* name;
  std::size_t offset;
  std::optional<std::uint16_t> table_size;  // default: header plus entries
  std::size_t entries;                      // wired entries laid out
  std::uint8_t version_major;
  std::uint8_t checksum_error;
  // What must come out.
  const char* warnings;
  const char* size;    // the size line after its label
  std::size_t listed;  // entries listed
};

const end_case end_cases[] = {
    // A signature in the last paragraph: the header's second half is outside,
    // whatever the version or size says.
    {"LastParagraphSize0", 0xFFF0, 0, 0, 1, 0, past_end_warning,
     "0 bytes (0 entries)", 0},
    {"LastParagraphHeaderOnly", 0xFFF0, 32, 0, 1, 0, past_end_warning,
     "32 bytes (0 entries)", 0},
    {"LastParagraphTwoEntries",
     0xFFF0,
     {},
     2,
     1,
     0,
     past_end_warning,
     "64 bytes (2 entries)",
     0},
    {"LastParagraphVersion2",
     0xFFF0,
     {},
     2,
     2,
     0,
     past_end_warning,
     "64 bytes (2 entries)",
     0},
    {"LastParagraphSizeFFF0", 0xFFF0, 0xFFF0, 0, 1, 0, past_end_warning,
     "65520 bytes (4093 entries)", 0},
    {"LastParagraphSizeFFFF", 0xFFF0, 0xFFFF, 0, 1, 0, past_end_warning,
     "65535 bytes (4093 entries)", 0},
    // A header that ends exactly at the end is whole.
    {"HeaderEndsAtEnd", 0xFFE0, 32, 0, 1, 1, "", "32 bytes (0 entries)", 0},
    {"HeaderEndsAtEndEntryOutside",
     0xFFE0,
     {},
     1,
     1,
     0,
     past_end_warning,
     "48 bytes (1 entries)",
     0},
    {"HeaderEndsAtEndSizeFFFF", 0xFFE0, 0xFFFF, 0, 1, 0, past_end_warning,
     "65535 bytes (4093 entries)", 0},
    // Entries cut by the end: those inside are listed, the others are not.
    {"OneOfThreeInside",
     0xFFD0,
     {},
     3,
     1,
     0,
     past_end_warning,
     "80 bytes (3 entries)",
     1},
    {"OneInsideSizeFFFF", 0xFFD0, 0xFFFF, 1, 1, 0, past_end_warning,
     "65535 bytes (4093 entries)", 1},
    {"TwoInsideSizeFFF0", 0xFFC0, 0xFFF0, 2, 1, 0, past_end_warning,
     "65520 bytes (4093 entries)", 2},
    {"PartialRecordPastEnd", 0xFFC0, 72, 2, 1, 0, past_end_warning,
     "72 bytes (2 entries)", 2},
    // A table that ends exactly at the end is whole, and its checksum tested.
    {"EndsAtEndValid", 0xFFC0, {}, 2, 1, 0, "", "64 bytes (2 entries)", 2},
    {"EndsAtEndBadChecksum",
     0xFFC0,
     {},
     2,
     1,
     1,
     checksum_warning,
     "64 bytes (2 entries)",
     2},
    // From none to thousands of entries.
    {"NoEntriesAtStart", 0x0, {}, 0, 1, 0, "", "32 bytes (0 entries)", 0},
    {"ThousandsFromStart",
     0x0,
     {},
     4093,
     1,
     0,
     "",
     "65520 bytes (4093 entries)",
     4093},
    {"ThousandsEndAtEnd",
     0x10,
     {},
     4093,
     1,
     1,
     checksum_warning,
     "65520 bytes (4093 entries)",
     4093},
    {"ThousandsLastOutside",
     0x20,
     {},
     4093,
     1,
     0,
     past_end_warning,
     "65520 bytes (4093 entries)",
     4092},
    {"ThousandsPartialRecordOutside", 0x10, 0xFFFF, 4093, 1, 0,
     past_end_warning, "65535 bytes (4093 entries)", 4093},
};

class GuardedWindowEndTest : public testing::TestWithParam<end_case> {};

TEST_P(GuardedWindowEndTest, ReportsWhatLiesInsideAndReadsNothingElse) {
  const end_case& c = GetParam();
  std::vector<std::uint8_t> bytes =
      build_table({.version_major = c.version_major,
                   .table_size = c.table_size,
                   .entries = std::vector<entry_fields>(c.entries, wired_entry),
                   .checksum_error = c.checksum_error});
  guarded_window window;
  window.load(c.offset, bytes);

  run_output run = locate_and_report(window, c.offset);
  EXPECT_EQ(run.err, c.warnings);
  std::optional<std::uint8_t> checksum;
  if (c.offset + 32 <= bios_window_size) checksum = bytes[31];
  EXPECT_EQ(run.out, header_block(c.offset, c.version_major, c.size, checksum) +
                         entry_lines(c.listed));
}

INSTANTIATE_TEST_SUITE_P(GuardPage, GuardedWindowEndTest,
                         testing::ValuesIn(end_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

struct placed_table {
  std::size_t offset;
  std::uint16_t size;  // table_size
};

// A table that runs past the end, its entries laid out as far as one past
// the end: the warning alone, the size as stored, and only the entries
// inside listed.
void expect_cut_at_end(guarded_window& window, placed_table table) {
  auto [offset, size] = table;
  std::size_t room = bios_window_size - offset;  // bytes from the table on
  std::size_t inside = room < 32 ? 0 : (room - 32) / 16;
  std::size_t claimed = size < 32 ? 0 : (size - 32U) / 16;
  std::vector<std::uint8_t> bytes =
      build_table({.table_size = size,
                   .entries = std::vector<entry_fields>(
                       std::min(claimed, inside + 1), wired_entry)});
  window.load(offset, bytes);
  run_output run = locate_and_report(window, offset);
  EXPECT_EQ(run.err, past_end_warning);
  std::optional<std::uint8_t> checksum;
  if (room >= 32) checksum = bytes[31];
  std::string size_line =
      std::to_string(size) + " bytes (" + std::to_string(claimed) + " entries)";
  EXPECT_EQ(run.out, header_block(offset, 1, size_line, checksum) +
                         entry_lines(std::min(claimed, inside)));
}

// In each of the last four paragraphs, every size that is a multiple of 16
// and carries the table past the end, and the largest size.
TEST(GuardPage, EverySizeCrossingTheEndInLastParagraphs) {
  guarded_window window;
  for (std::size_t offset = 0xFFC0; offset < bios_window_size; offset += 16) {
    std::size_t room = bios_window_size - offset;
    for (std::size_t size = 0; size <= 0xFFF0; size += 16) {
      if (std::max<std::size_t>(size, 32) <= room) continue;  // fits
      SCOPED_TRACE(testing::Message()
                   << "offset " << offset << " size " << size);
      expect_cut_at_end(window, {offset, static_cast<std::uint16_t>(size)});
      if (testing::Test::HasFailure()) return;
    }
    SCOPED_TRACE(testing::Message() << "offset " << offset << " size 0xFFFF");
    expect_cut_at_end(window, {offset, 0xFFFF});
  }
}

}  // namespace
