// SPDX-License-Identifier: MIT
#include "function_routes.h"

#include <gtest/gtest.h>

#include "machine.h"

namespace {

using ::PrintTo;

// Bus 0 has entries for devices 3 (slot 1) and 6 (slot 2, a bridge's), the
// pins of each on links that show which pin was taken: 0x6N for pin N
// of device 3, 0x7N for device 6; device 4's pin B is not connected.
routing_table bus0_table() {
  routing_table table;
  table.entries = {entry_at(0, 3, 1, {0x60, 0x61, 0x62, 0x63}),
                   entry_at(0, 6, 2, {0x70, 0x71, 0x72, 0x73}),
                   entry_at(0, 4, 3, {0x60, 0, 0x62, 0x63})};
  return table;
}

struct match_case {
  const char* name;
  std::vector<pci_function> functions;  // the last one is looked at
  std::optional<char> pin;
  std::optional<std::size_t> entry;
  char entry_pin;
  std::vector<pci_address> via;
  std::uint8_t link;
  verdict result;
};

constexpr pci_address bridge_0_6{.bus = 0, .device = 6};
constexpr pci_address bridge_1_2{.bus = 1, .device = 2};

pci_function on_bus(std::uint8_t bus, std::uint8_t device, std::uint8_t pin) {
  return function_at({.bus = bus, .device = device}, pin, 10);
}

// Behind bridge 00:06.0 (buses 1-2) and, on bus 1, bridge 01:02.0 (bus 2).
std::vector<pci_function> behind(std::vector<pci_function> functions) {
  functions.insert(functions.begin(),
                   {bridge_at(bridge_0_6, 1, 2), bridge_at(bridge_1_2, 2, 2)});
  return functions;
}

const match_case match_cases[] = {
    {"DirectPinA",
     {on_bus(0, 3, 1)},
     'A',
     0,
     'A',
     {},
     0x60,
     verdict::in_bitmap},
    {"DirectPinB",
     {on_bus(0, 3, 2)},
     'B',
     0,
     'B',
     {},
     0x61,
     verdict::in_bitmap},
    {"DirectPinC",
     {on_bus(0, 3, 3)},
     'C',
     0,
     'C',
     {},
     0x62,
     verdict::in_bitmap},
    {"DirectPinD",
     {on_bus(0, 3, 4)},
     'D',
     0,
     'D',
     {},
     0x63,
     verdict::in_bitmap},
    // The function number plays no part.
    {"DirectOtherFunction",
     {function_at({.bus = 0, .device = 3, .function = 5}, 1, 10)},
     'A',
     0,
     'A',
     {},
     0x60,
     verdict::in_bitmap},
    // Device 1 on bus 1: pin index + 1.
    {"OneBridgePinA",
     behind({on_bus(1, 1, 1)}),
     'A',
     1,
     'B',
     {bridge_0_6},
     0x71,
     verdict::in_bitmap},
    {"OneBridgePinB",
     behind({on_bus(1, 1, 2)}),
     'B',
     1,
     'C',
     {bridge_0_6},
     0x72,
     verdict::in_bitmap},
    {"OneBridgePinC",
     behind({on_bus(1, 1, 3)}),
     'C',
     1,
     'D',
     {bridge_0_6},
     0x73,
     verdict::in_bitmap},
    {"OneBridgePinD",
     behind({on_bus(1, 1, 4)}),
     'D',
     1,
     'A',
     {bridge_0_6},
     0x70,
     verdict::in_bitmap},
    // Device 4 moves no pin: 4 mod 4 is 0.
    {"OneBridgeDevice4",
     behind({on_bus(1, 4, 2)}),
     'B',
     1,
     'B',
     {bridge_0_6},
     0x71,
     verdict::in_bitmap},
    // Device 3 on bus 2 (+3) behind 01:02.0 (+2): +5, that is +1.
    {"TwoBridgesPinA",
     behind({on_bus(2, 3, 1)}),
     'A',
     1,
     'B',
     {bridge_1_2, bridge_0_6},
     0x71,
     verdict::in_bitmap},
    {"TwoBridgesPinB",
     behind({on_bus(2, 3, 2)}),
     'B',
     1,
     'C',
     {bridge_1_2, bridge_0_6},
     0x72,
     verdict::in_bitmap},
    {"TwoBridgesPinC",
     behind({on_bus(2, 3, 3)}),
     'C',
     1,
     'D',
     {bridge_1_2, bridge_0_6},
     0x73,
     verdict::in_bitmap},
    {"TwoBridgesPinD",
     behind({on_bus(2, 3, 4)}),
     'D',
     1,
     'A',
     {bridge_1_2, bridge_0_6},
     0x70,
     verdict::in_bitmap},
    // An entry for the function's own bus and device wins over its bridge.
    {"EntryBehindBridge",
     {bridge_at({.bus = 0, .device = 6}, 0x10, 0x10), on_bus(0x10, 0, 1),
      on_bus(0, 3, 1)},
     'A',
     0,
     'A',
     {},
     0x60,
     verdict::in_bitmap},
    {"NoEntry",
     {on_bus(0, 9, 1)},
     'A',
     std::nullopt,
     0,
     {},
     0,
     verdict::no_entry},
    // The bridge passed is reported even when its own entry is missing.
    {"NoEntryForBridge",
     {bridge_at({.bus = 0, .device = 9}, 1, 1), on_bus(1, 0, 1)},
     'A',
     std::nullopt,
     0,
     {{.bus = 0, .device = 9}},
     0,
     verdict::no_entry},
    {"NoBridgeToBus",
     {on_bus(5, 3, 1)},
     'A',
     std::nullopt,
     0,
     {},
     0,
     verdict::no_entry},
    // The table describes domain 0 only.
    {"OtherDomain",
     {function_at({.domain = 1, .bus = 0, .device = 3}, 1, 10)},
     'A',
     std::nullopt,
     0,
     {},
     0,
     verdict::no_entry},
    {"LinkZero", {on_bus(0, 4, 2)}, 'B', 2, 'B', {}, 0, verdict::not_connected},
    {"BadPin",
     {on_bus(0, 3, 5)},
     std::nullopt,
     std::nullopt,
     0,
     {},
     0,
     verdict::bad_pin},
    {"BadPin255",
     {on_bus(0, 3, 0xFF)},
     std::nullopt,
     std::nullopt,
     0,
     {},
     0,
     verdict::bad_pin},
    // Bridges 01:00.0 (bus 2) and 02:00.0 (bus 1) would lead to each
    // other; 02:00.0 claims a bus below its own, and is no way up.
    {"BridgeLoop",
     {bridge_at({.bus = 1}, 2, 2), bridge_at({.bus = 2}, 1, 1),
      on_bus(1, 1, 1)},
     'A',
     std::nullopt,
     0,
     {},
     0,
     verdict::no_entry},
    // 03:00.0 claims the root bus 0 behind it: a function on bus 0 with no
    // entry goes up through no bridge.
    {"RootBusNotBehindABridge",
     {bridge_at({.bus = 3}, 0, 2), on_bus(0, 0x1f, 1)},
     'A',
     std::nullopt,
     0,
     {},
     0,
     verdict::no_entry},
    // 01:05.0's range holds its own bus, so it is passed over for 00:06.0.
    {"BridgeHoldingItsOwnBus",
     {bridge_at({.bus = 1, .device = 5}, 1, 3), bridge_at(bridge_0_6, 1, 3),
      on_bus(1, 1, 1)},
     'A',
     1,
     'B',
     {bridge_0_6},
     0x71,
     verdict::in_bitmap},
    // Bus 3 is no bridge's secondary bus: the narrower of the two ranges
    // that hold it is the nearer bridge, 01:02.0.
    {"NarrowestRange",
     {bridge_at(bridge_0_6, 1, 6), bridge_at(bridge_1_2, 2, 4),
      on_bus(3, 0, 1)},
     'A',
     1,
     'C',
     {bridge_1_2, bridge_0_6},
     0x72,
     verdict::in_bitmap},
    // A secondary bus equal to the function's wins over a narrower range:
    // 01:03.0 (buses 2-5) over 00:06.0 (buses 1-2).
    {"SecondaryBusFirst",
     {bridge_at({.bus = 1, .device = 3}, 2, 5), bridge_at(bridge_0_6, 1, 2),
      on_bus(2, 0, 1)},
     'A',
     1,
     'D',
     {{.bus = 1, .device = 3}, bridge_0_6},
     0x73,
     verdict::in_bitmap},
};

class MatchTest : public testing::TestWithParam<match_case> {};

TEST_P(MatchTest, FindsTheEntryAndPin) {
  const match_case& c = GetParam();
  auto routes = route_functions(bus0_table(), c.functions);
  ASSERT_FALSE(routes.empty());
  const function_route& route = routes.back();
  EXPECT_EQ(route.function, c.functions.size() - 1);
  EXPECT_EQ(route.pin, c.pin);
  EXPECT_EQ(route.entry, c.entry);
  EXPECT_EQ(route.entry_pin, c.entry_pin);
  EXPECT_EQ(route.via, c.via);
  EXPECT_EQ(route.link, c.link);
  EXPECT_STREQ(verdict_name(route.result), verdict_name(c.result));
}

INSTANTIATE_TEST_SUITE_P(Join, MatchTest, testing::ValuesIn(match_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

TEST(Join, LeavesOutFunctionsWithoutPinAndKeepsOrder) {
  std::vector<pci_function> functions = {on_bus(0, 9, 1), on_bus(0, 3, 0),
                                         bridge_at(bridge_0_6, 1, 1),
                                         on_bus(0, 3, 2)};
  auto routes = route_functions(bus0_table(), functions);
  ASSERT_EQ(routes.size(), 2U);
  EXPECT_EQ(routes[0].function, 0U);
  EXPECT_EQ(routes[1].function, 3U);
}

// What a route up a chain of bridges comes to: the function it starts
// from, the entry and its pin and link, how many bridges it passed and
// the last, the one on bus 0.
struct chain_route {
  pci_address start;
  std::optional<std::size_t> entry;
  char entry_pin = 0;
  std::uint8_t link = 0;
  std::size_t bridges = 0;
  pci_address last_bridge;
  bool operator==(const chain_route&) const = default;
};

void PrintTo(const chain_route& route, std::ostream* os) {
  *os << format_address(route.start) << " to entry "
      << (route.entry ? std::to_string(*route.entry) : "none") << " pin "
      << route.entry_pin << " link " << unsigned{route.link} << " through "
      << route.bridges << " bridges, the last "
      << format_address(route.last_bridge);
}

// A chain of 255 bridges, bus 0 to bus 255, the one on each bus at device
// 0, with a function at every other device of the buses behind: each
// function reaches the entry of the first bridge through every bridge
// above it, its pin swizzled once, by its own device (the bridges' device
// 0 swizzles nothing).  bench/links_chain.sh times a larger one.
TEST(Join, FollowsALongChainOfBridges) {
  constexpr unsigned last_bus = 255;
  constexpr unsigned devices = 32;
  routing_table table;
  table.entries = {entry_at(0, 0, 1, {0x60, 0x61, 0x62, 0x63})};
  std::vector<pci_function> functions;
  for (unsigned bus = 0; bus < last_bus; ++bus)
    functions.push_back(bridge_at({.bus = static_cast<std::uint8_t>(bus)},
                                  static_cast<std::uint8_t>(bus + 1),
                                  static_cast<std::uint8_t>(last_bus)));
  for (unsigned bus = 1; bus <= last_bus; ++bus)
    for (unsigned device = 1; device < devices; ++device)
      functions.push_back(on_bus(static_cast<std::uint8_t>(bus),
                                 static_cast<std::uint8_t>(device), 1));

  const std::vector<function_route> routes = route_functions(table, functions);
  std::vector<chain_route> found;
  std::vector<chain_route> expected;
  for (const function_route& route : routes) {
    const pci_address& start = functions[route.function].address;
    found.push_back({start, route.entry, route.entry_pin, route.link,
                     route.via.size(),
                     route.via.empty() ? pci_address{} : route.via.back()});
    expected.push_back({start, 0, static_cast<char>('A' + start.device % 4),
                        static_cast<std::uint8_t>(0x60 + start.device % 4),
                        start.bus, pci_address{}});
  }
  EXPECT_EQ(routes.size(), last_bus * (devices - 1));
  EXPECT_EQ(found, expected);
  // The way up from the last bus names every bridge, nearest first.
  std::vector<pci_address> every_bridge;
  for (unsigned bus = last_bus; bus-- > 0;)
    every_bridge.push_back(functions[bus].address);
  EXPECT_EQ(routes.back().via, every_bridge);
}

// Once an entry and a connected pin are found, the IRQ decides; the pin's
// bitmap allows 9, 10 and 11.
struct irq_case {
  const char* name;
  std::optional<unsigned> irq;
  msi_use msi;
  verdict result;
};

const irq_case irq_cases[] = {
    {"InBitmap", 10, msi_use::no, verdict::in_bitmap},
    {"LowestAllowed", 9, msi_use::no, verdict::in_bitmap},
    {"OutsideBitmap", 5, msi_use::no, verdict::outside_bitmap},
    {"JustAboveBitmap", 12, msi_use::no, verdict::outside_bitmap},
    {"MsiUnknownStillJudged", 5, msi_use::unknown, verdict::outside_bitmap},
    {"MsiBeforeIrq", 5, msi_use::yes, verdict::msi},
    {"MsiWithoutIrq", std::nullopt, msi_use::yes, verdict::msi},
    {"NoIrqUnknown", std::nullopt, msi_use::no, verdict::no_irq},
    {"NoIrqZero", 0, msi_use::no, verdict::no_irq},
    {"NoIrq255", 255, msi_use::no, verdict::no_irq},
    {"ApicInput", 16, msi_use::no, verdict::apic},
    {"ApicHighInput", 254, msi_use::no, verdict::apic},
};

class IrqVerdictTest : public testing::TestWithParam<irq_case> {};

TEST_P(IrqVerdictTest, JudgesTheKernelsIrq) {
  const irq_case& c = GetParam();
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 3}, 1, c.irq, c.msi)};
  auto routes = route_functions(bus0_table(), functions);
  ASSERT_EQ(routes.size(), 1U);
  EXPECT_STREQ(verdict_name(routes[0].result), verdict_name(c.result));
  EXPECT_EQ(routes[0].bitmap, allows_9_10_11);
}

INSTANTIATE_TEST_SUITE_P(Join, IrqVerdictTest, testing::ValuesIn(irq_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

// A function's pin problems come before anything its IRQ or MSI says.
TEST(Join, PinVerdictsComeBeforeMsi) {
  std::vector<pci_function> functions = {
      function_at({.bus = 0, .device = 9}, 1, 10, msi_use::yes),
      function_at({.bus = 0, .device = 4}, 2, 10, msi_use::yes),
      function_at({.bus = 0, .device = 3}, 7, 10, msi_use::yes)};
  auto routes = route_functions(bus0_table(), functions);
  ASSERT_EQ(routes.size(), 3U);
  EXPECT_EQ(routes[0].result, verdict::no_entry);
  EXPECT_EQ(routes[1].result, verdict::not_connected);
  EXPECT_EQ(routes[2].result, verdict::bad_pin);
}

}  // namespace
