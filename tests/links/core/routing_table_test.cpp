// SPDX-License-Identifier: MIT
#include "routing_table.h"

#include <gtest/gtest.h>

#include "machine.h"
#include "pir_builder.h"

namespace {

using ::PrintTo;

// Puts a table into a fresh window, finds it by the program's own search and reads it. The window
// dies on return, so the tests see only what read_routing_table copied out of it.
routing_table copy_at(std::size_t offset, const table_fields& fields) {
  test_window window;
  window.put(offset, fields);
  std::optional<pir_header> header = find_pir_table(window.view());
  if (!header) {
    // ASSERT_* cannot be used in a function that returns a value. The failure is recorded and the
    // caller goes on with an empty table.
    ADD_FAILURE() << "no table found at " << offset;
    return {};
  }
  return read_routing_table(*header, window.view());
}

TEST(RoutingTable, CopiesTheHeaderAndEntries) {
  table_fields fields = worked_example_table();
  fields.exclusive_irqs = 0x0C00;
  routing_table table = copy_at(worked_example_offset, fields);
  EXPECT_EQ(table.address, 0xF00D0U);
  EXPECT_EQ(table.version_major, 1);
  EXPECT_EQ(table.version_minor, 0);
  // A 32-byte header and two entries of 16 bytes.
  EXPECT_EQ(table.table_size, 64);
  EXPECT_EQ(table.router_bus, 0);
  // Device 7, function 1: 7 << 3 | 1. Unlike an entry's, the router's function is kept.
  EXPECT_EQ(table.router_devfn, 0x39);
  EXPECT_EQ(table.exclusive_irqs, 0x0C00);
  // Vendor 0x8086 in the low half, device 0x7000 in the high half, as the four bytes read in
  // little-endian order.
  EXPECT_EQ(table.compatible_router, 0x70008086U);
  EXPECT_EQ(table.checksum, checksum_state::valid);
  // devfn 0x60 is device 12; 0x3A is device 7, function 2, which the
  // entry does not keep.
  table_entry onboard{.bus = 0, .device = 7, .slot = 0};
  // Only pin D is connected; its bitmap 0x0C20 allows IRQs 5, 10 and 11. The other pins keep their
  // defaults.
  onboard.pins[3] = {0x63, 0x0C20};
  EXPECT_EQ(
      table.entries,
      (std::vector<table_entry>{
          entry_at(0, 12, 1, {0x60, 0x61, 0x62, 0x63}, 0x0EB8), onboard}));
}

// Distinct bytes in every field of an entry, so that a field read from
// the wrong offset shows.
TEST(RoutingTable, EachPinFromItsOwnBytes) {
  // 0xF8 >> 3 = 31, the highest device number, so a shift or mask that drops a bit shows.
  entry_fields entry{.bus = 0x12, .devfn = 0xF8, .slot = 0x34};
  entry.pins = {
      {{0x41, 0x0102}, {0x42, 0x0304}, {0x43, 0x0506}, {0x44, 0x0708}}};
  table_entry expected{.bus = 0x12, .device = 31, .slot = 0x34};
  expected.pins = {
      {{0x41, 0x0102}, {0x42, 0x0304}, {0x43, 0x0506}, {0x44, 0x0708}}};
  EXPECT_EQ(copy_at(0x100, {.entries = {entry}}).entries,
            std::vector<table_entry>{expected});
}

// One table at one place in the window, and the verdict and entry count it must give.
struct checksum_case {
  const char* name;
  std::size_t offset;
  table_fields fields;
  checksum_state expected;
  std::size_t entries;  // those inside the window
};

// Edits a copy, so the rows can share the worked example without affecting one another.
table_fields with(table_fields table, auto change) {
  change(table);
  return table;
}

// Sizes count the 32-byte header: 56 leaves 24 bytes, one whole entry and a half that is dropped.
// The window is 0x10000 bytes, so a 64-byte table at 0xFFC0 ends exactly at its end and is still
// valid. HeaderPastWindow and SizeBelowHeaderUntested both have size 16: running past the window
// takes precedence over a bad size.
const checksum_case checksum_cases[] = {
    {"Valid", 0x100, worked_example_table(), checksum_state::valid, 2},
    {"Invalid", 0x100,
     with(worked_example_table(), [](auto& t) { t.checksum_error = 1; }),
     checksum_state::invalid, 2},
    {"Version2Untested", 0x100,
     with(worked_example_table(),
          [](auto& t) {
            t.version_major = 2;
            // The sum is wrong as well, so `untested` rather than `invalid` shows that the version
            // is looked at first.
            t.checksum_error = 1;
          }),
     checksum_state::untested, 2},
    {"HeaderOnlyUntested",
     0x100,
     {.checksum_error = 1},
     checksum_state::untested,
     0},
    {"SizeNotWholeEntriesUntested",
     0x100,
     {.table_size = 56, .entries = {{}, {}}, .checksum_error = 1},
     checksum_state::untested,
     1},
    {"SizeBelowHeaderUntested",
     0x100,
     {.table_size = 16},
     checksum_state::untested,
     0},
    // The header fits in the window's last two paragraphs, its entries do
    // not; with one more paragraph, one of them does.
    {"EntriesPastWindow", 0xFFE0, worked_example_table(),
     checksum_state::past_window, 0},
    {"OneEntryInsideWindow", 0xFFD0, worked_example_table(),
     checksum_state::past_window, 1},
    {"HeaderPastWindow",
     0xFFF0,
     {.table_size = 16},
     checksum_state::past_window,
     0},
    {"EndsAtWindowEnd", 0xFFC0, worked_example_table(), checksum_state::valid,
     2},
};

class ChecksumStateTest : public testing::TestWithParam<checksum_case> {};

TEST_P(ChecksumStateTest, JudgesAsQuelbarDoes) {
  const checksum_case& c = GetParam();
  routing_table table = copy_at(c.offset, c.fields);
  EXPECT_EQ(table.checksum, c.expected);
  EXPECT_EQ(table.entries.size(), c.entries);
  // The address must be right even where the table is cut off by the window's end.
  EXPECT_EQ(table.address, bios_window_base + c.offset);
}

INSTANTIATE_TEST_SUITE_P(RoutingTable, ChecksumStateTest,
                         testing::ValuesIn(checksum_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
