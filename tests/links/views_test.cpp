// SPDX-License-Identifier: MIT
#include "views.h"

#include <gtest/gtest.h>

#include "cell_types.h"
#include "machine.h"

namespace {

using texts = std::vector<std::string>;
using numbers = std::vector<std::uint64_t>;
using row = std::vector<cell>;
const cell none;

// A small PC: the router at 00:01.0 sends link 0x60 to IRQ 10, 0x61 and
// 0x63 to 11 and leaves 0x62 unrouted; a USB function of the router's
// device, a network card in slot 3 with a bad second function, a function
// using MSI in a slot the table lacks, and one behind the bridge in slot 5.
struct small_pc {
  routing_table table;
  std::vector<pci_function> functions;
  std::vector<function_route> routes;
  std::vector<interrupt_line> lines;
};

small_pc make_small_pc() {
  small_pc board;
  board.table.router_devfn = 0x08;
  board.table.entries = {entry_at(0, 1, 0, {0x60, 0x61, 0x62, 0x63}),
                         entry_at(0, 3, 3, {0x62, 0x63, 0x60, 0x61}),
                         entry_at(0, 5, 5, {0x60, 0, 0, 0})};
  pci_function usb = function_at({.bus = 0, .device = 1, .function = 2}, 4, 11);
  usb.device_id = 0x7020;
  pci_function nic = function_at({.bus = 0, .device = 3}, 1, 10);
  nic.name = "Intel Corporation 82540EM Gigabit Ethernet Controller";
  pci_function bad = function_at({.bus = 0, .device = 3, .function = 1}, 7,
                                 std::nullopt, msi_use::unknown);
  board.functions = {
      function_at({.bus = 0, .device = 0}, 0),  // the host bridge: no pin
      piix_router_at({.bus = 0, .device = 1}, {10, 11, 0x80, 11}),
      usb,
      nic,
      // Given out of address order: the view puts it after 00:03.1.
      function_at({.bus = 0, .device = 4}, 1, 11, msi_use::yes),
      bad,
      bridge_at({.bus = 0, .device = 5}, 1, 1),
      function_at({.bus = 1, .device = 0}, 1, 10),
  };
  board.routes = route_functions(board.table, board.functions);
  board.lines = collect_lines(board.table, board.functions, board.routes);
  return board;
}

struct column_kind {
  std::string name;
  column_type type;
  bool operator==(const column_kind&) const = default;
};

std::vector<column_kind> kinds(std::span<const column> columns) {
  std::vector<column_kind> found;
  for (const column& c : columns) {
    found.push_back({c.name, c.type});
    EXPECT_STRNE(c.description, "") << c.name;
  }
  return found;
}

// The columns' names and JSON types are the manual page's.
TEST(Views, ColumnsAndTheirTypes) {
  using enum column_type;
  EXPECT_EQ(kinds(lines_columns()),
            (std::vector<column_kind>{{"LINK", link},
                                      {"IRQS", numbers},
                                      {"PINS", texts},
                                      {"DEVICES", texts},
                                      {"IRQ", numbers},
                                      {"ROUTED", number}}));
  EXPECT_EQ(kinds(devices_columns()),
            (std::vector<column_kind>{{"DEVICE", text},
                                      {"ID", text},
                                      {"NAME", text},
                                      {"PIN", text},
                                      {"ENTRY", text},
                                      {"SLOT", number},
                                      {"VIA", texts},
                                      {"LINK", link},
                                      {"IRQS", numbers},
                                      {"IRQ", number},
                                      {"MSI", boolean},
                                      {"ROUTE", text},
                                      {"DELIVERY", text},
                                      {"VERDICT", text}}));
  EXPECT_EQ(kinds(findings_columns()),
            (std::vector<column_kind>{{"SEVERITY", text},
                                      {"CODE", text},
                                      {"WHERE", text},
                                      {"MESSAGE", text}}));
}

TEST(Views, LinesOfASmallPc) {
  small_pc board = make_small_pc();
  view shown = lines_view(board.table, board.functions, board.lines);
  EXPECT_STREQ(shown.name, "links");
  numbers allowed = {9, 10, 11};
  std::vector<row> expected = {
      {std::uint64_t{0x60}, allowed,
       texts{"00:01 A embedded", "00:03 C slot 3", "00:05 A slot 5"},
       texts{"0000:01:00.0"}, numbers{10}, std::uint64_t{10}},
      {std::uint64_t{0x61}, allowed,
       texts{"00:01 B embedded", "00:03 D slot 3"}, texts{}, numbers{},
       std::uint64_t{11}},
      {std::uint64_t{0x62}, allowed,
       texts{"00:01 C embedded", "00:03 A slot 3"}, texts{"0000:00:03.0"},
       numbers{10}, none},
      {std::uint64_t{0x63}, allowed,
       texts{"00:01 D embedded", "00:03 B slot 3"}, texts{"0000:00:01.2"},
       numbers{11}, std::uint64_t{11}},
  };
  EXPECT_EQ(shown.rows, expected);
  EXPECT_TRUE(view_is_well_typed(shown));
}

TEST(Views, FunctionsOfASmallPcInAddressOrder) {
  small_pc board = make_small_pc();
  view shown =
      devices_view(board.table, board.functions, board.routes, {}, nullptr);
  EXPECT_STREQ(shown.name, "devices");
  numbers allowed = {9, 10, 11};
  std::vector<row> expected = {
      {"0000:00:01.2", "8086:7020", none, "D", "00:01", std::uint64_t{0},
       texts{}, std::uint64_t{0x63}, allowed, std::uint64_t{11}, false,
       "unknown", "unknown", "in-bitmap"},
      {"0000:00:03.0", "8086:100e",
       "Intel Corporation 82540EM Gigabit Ethernet Controller", "A", "00:03",
       std::uint64_t{3}, texts{}, std::uint64_t{0x62}, allowed,
       std::uint64_t{10}, false, "unknown", "unknown", "in-bitmap"},
      {"0000:00:03.1", "8086:100e", none, none, none, none, texts{}, none, none,
       none, none, "unknown", "unknown", "bad-pin"},
      {"0000:00:04.0", "8086:100e", none, "A", none, none, texts{}, none, none,
       std::uint64_t{11}, true, "unknown", "unknown", "no-entry"},
      {"0000:01:00.0", "8086:100e", none, "A", "00:05", std::uint64_t{5},
       texts{"0000:00:05.0"}, std::uint64_t{0x60}, allowed, std::uint64_t{10},
       false, "unknown", "unknown", "in-bitmap"},
  };
  EXPECT_EQ(shown.rows, expected);
  EXPECT_TRUE(view_is_well_typed(shown));
}

// An entry's pin with link 0 is on no line: no link and no IRQs to show.
TEST(Views, NotConnectedFunctionHasEntryButNoLink) {
  routing_table table;
  table.entries = {entry_at(0, 3, 0, {0, 0x60, 0, 0})};
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 3}, 1, 10)};
  auto routes = route_functions(table, functions);
  view shown = devices_view(table, functions, routes, {}, nullptr);
  ASSERT_EQ(shown.rows.size(), 1U);
  EXPECT_EQ(shown.rows[0],
            (row{"0000:00:03.0", "8086:100e", none, "A", "00:03",
                 std::uint64_t{0}, texts{}, none, none, std::uint64_t{10},
                 false, "unknown", "unknown", "not-connected"}));
}

// --no-devices: the lines of the table alone, no function on any, and
// nothing known of the kernel's IRQs or the router.
TEST(Views, TableAlone) {
  small_pc board = make_small_pc();
  auto lines = collect_lines(board.table, {}, {});
  view shown = lines_view(board.table, {}, lines);
  ASSERT_EQ(shown.rows.size(), 4U);
  EXPECT_EQ(shown.rows[1], (row{std::uint64_t{0x61}, numbers{9, 10, 11},
                                texts{"00:01 B embedded", "00:03 D slot 3"},
                                texts{}, none, none}));
  EXPECT_TRUE(devices_view(board.table, {}, {}, {}, nullptr).rows.empty());
}

TEST(Views, Findings) {
  std::vector<finding> findings = {
      {severity::error, finding_code::no_entry, "0000:00:04.0", "no entry"},
      {severity::note, finding_code::routing, "kernel",
       "ACPI routes PCI interrupts"}};
  view shown = findings_view(findings);
  EXPECT_STREQ(shown.name, "findings");
  EXPECT_EQ(shown.rows,
            (std::vector<row>{
                {"error", "no-entry", "0000:00:04.0", "no entry"},
                {"note", "routing", "kernel", "ACPI routes PCI interrupts"}}));
}

TEST(Views, TitlesNameEachView) {
  small_pc board = make_small_pc();
  EXPECT_STREQ(lines_view(board.table, {}, {}).title, "Interrupt lines");
  EXPECT_STREQ(devices_view(board.table, {}, {}, {}, nullptr).title,
               "Functions");
  EXPECT_STREQ(findings_view({}).title, "Findings");
}

}  // namespace
