// SPDX-License-Identifier: MIT
#include "interrupt_lines.h"

#include <gtest/gtest.h>

#include "machine.h"

namespace {

std::vector<std::uint8_t> links_of(const std::vector<interrupt_line>& lines) {
  std::vector<std::uint8_t> links;
  links.reserve(lines.size());
  for (const interrupt_line& line : lines) links.push_back(line.link);
  return links;
}

std::vector<std::string> pins_of(const interrupt_line& line) {
  std::vector<std::string> pins;
  for (const entry_pin& pin : line.pins)
    pins.push_back(std::to_string(pin.entry) + pin.pin);
  return pins;
}

std::vector<interrupt_line> lines_of(const routing_table& table,
                                     std::span<const pci_function> functions) {
  auto routes = route_functions(table, functions);
  return collect_lines(table, routes, find_table_router(table, functions));
}

// Links in order of first appearance, entries in table order and pins A-D
// within one; links of 0 are no line.
TEST(Lines, OneLinePerLinkInOrderOfFirstAppearance) {
  routing_table table;
  table.entries = {entry_at(0, 1, 0, {0, 0x63, 0, 0x61}),
                   entry_at(0, 2, 1, {0x61, 0x62, 0x63, 0x60})};
  auto lines = lines_of(table, {});
  EXPECT_EQ(links_of(lines),
            (std::vector<std::uint8_t>{0x63, 0x61, 0x62, 0x60}));
  EXPECT_EQ(pins_of(lines[0]), (std::vector<std::string>{"0B", "1C"}));
  EXPECT_EQ(pins_of(lines[1]), (std::vector<std::string>{"0D", "1A"}));
  EXPECT_EQ(pins_of(lines[3]), (std::vector<std::string>{"1D"}));
}

TEST(Lines, IrqsAreTheUnionOfThePinsBitmaps) {
  routing_table table;
  table.entries = {entry_at(0, 1, 0, {0x60, 0x61, 0, 0}, 0x0E00),
                   entry_at(0, 2, 0, {0x60, 0x61, 0, 0}, 0x0E00),
                   entry_at(0, 3, 0, {0x60, 0, 0, 0}, 0x0620)};
  auto lines = lines_of(table, {});
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].irqs, 0x0E20);
  EXPECT_TRUE(lines[0].bitmaps_differ);
  EXPECT_EQ(lines[1].irqs, 0x0E00);
  EXPECT_FALSE(lines[1].bitmaps_differ);
}

// A bitmap that differs from the first pin's only in a later pin, after
// one equal to the first, still counts.
TEST(Lines, BitmapsDifferAnywhereOnTheLine) {
  routing_table table;
  table.entries = {entry_at(0, 1, 0, {0x60, 0x60, 0x60, 0x60})};
  table.entries[0].pins[3].bitmap = 0x0800;
  EXPECT_TRUE(lines_of(table, {})[0].bitmaps_differ);
}

// Line 0x60 carries 00:03 pin A and 00:04 pin B; the functions on it, in
// the order given, whatever became of their IRQs, and the kernel's IRQs
// of those that can be the line's.
TEST(Lines, FunctionsOnTheLineAndTheirLegacyIrqs) {
  routing_table table;
  table.entries = {entry_at(0, 3, 1, {0x60, 0, 0, 0}),
                   entry_at(0, 4, 2, {0x61, 0x60, 0, 0})};
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 3, .function = 0}, 1, 11),
      function_at({.bus = 0, .device = 3, .function = 1}, 1, 5),  // outside
      function_at({.bus = 0, .device = 3, .function = 2}, 1, 10),
      function_at({.bus = 0, .device = 3, .function = 3}, 1, 11),
      function_at({.bus = 0, .device = 3, .function = 4}, 1, 9, msi_use::yes),
      function_at({.bus = 0, .device = 3, .function = 5}, 1, 0),
      function_at({.bus = 0, .device = 3, .function = 6}, 1, 16),
      function_at({.bus = 0, .device = 3, .function = 7}, 1, std::nullopt),
      function_at({.bus = 0, .device = 4, .function = 0}, 2, 3,
                  msi_use::unknown),
      function_at({.bus = 0, .device = 4, .function = 1}, 1, 7),  // 0x61
      function_at({.bus = 0, .device = 3, .function = 0}, 2, 7),  // link 0
      function_at({.bus = 0, .device = 9, .function = 0}, 1, 7),  // no entry
  };
  auto lines = lines_of(table, functions);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].functions,
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(lines[0].kernel_irqs, (std::vector<unsigned>{3, 5, 10, 11}));
  EXPECT_EQ(lines[1].functions, (std::vector<std::size_t>{9}));
  EXPECT_EQ(lines[1].kernel_irqs, (std::vector<unsigned>{7}));
}

// The router at 00:01.0, an ICH9, sends 0x60 to IRQ 11, 0x62 to 5 and 0x6A
// to 9, and leaves 0x61 unrouted.
struct routed_machine {
  routing_table table;
  std::vector<pci_function> functions;
};

routed_machine routed_machine_at(std::uint8_t router_devfn) {
  routed_machine machine;
  machine.table.router_devfn = router_devfn;
  machine.table.entries = {entry_at(0, 3, 1, {0x60, 0x61, 0x62, 0x6A})};
  machine.functions = {
      piix_router_at({.bus = 0, .device = 1}, {11, 0x80, 5, 0})};
  machine.functions[0].device_id = 0x2918;
  machine.functions[0].config.at(0x6A) = 9;
  return machine;
}

std::string routed_text(const router_register& routed) {
  if (!routed.known) return "unknown";
  return routed.routed ? std::to_string(routed.irq) : "not routed";
}

std::vector<std::string> routed_of(const routed_machine& machine) {
  std::vector<std::string> routed;
  for (const interrupt_line& line : lines_of(machine.table, machine.functions))
    routed.push_back(routed_text(line.routed));
  return routed;
}

TEST(Lines, RoutedFromTheRoutersRegisters) {
  EXPECT_EQ(routed_of(routed_machine_at(0x08)),
            (std::vector<std::string>{"11", "not routed", "5", "9"}));
}

// A PIIX3 has PIRQA-D alone: nothing is known of 0x6A, whatever the byte
// there holds.
TEST(Lines, RoutedOnlyByRegistersTheRouterHas) {
  routed_machine machine = routed_machine_at(0x08);
  machine.functions[0].device_id = 0x7000;
  EXPECT_EQ(routed_of(machine),
            (std::vector<std::string>{"11", "not routed", "5", "unknown"}));
}

TEST(Lines, RoutedUnknownWithoutRouter) {
  // 00:02.0: no function there.
  EXPECT_EQ(routed_of(routed_machine_at(0x10)),
            (std::vector<std::string>(4, "unknown")));
}

}  // namespace
