// SPDX-License-Identifier: MIT
#include "router_registers.h"

#include <gtest/gtest.h>

#include "machine.h"

namespace {

// The router's registers: 0x60-0x63 hold 11, not routed, 5 with the
// reserved bits 6-4 set, 3; 0x68-0x6B hold 9, 0x80, 0, 15.
// An ICH9 (8086:2918), which has PIRQE-H at 0x68-0x6B beside PIRQA-D.
pci_function router_with_registers(std::size_t config_size = 256) {
  // The four bytes land at 0x60-0x63. Bit 7 set means not routed, and the low four bits are the
  // IRQ: 0x80 is not routed, while 0x75 has bit 7 clear and 0x75 & 0x0F = 5.
  pci_function router =
      piix_router_at({.bus = 0, .device = 1}, {11, 0x80, 0x75, 3});
  // The device ID decides which registers exist: with 0x7000 instead, the cases below expect 0x68
  // to be unknown though the byte is there.
  router.device_id = 0x2918;
  router.config.at(0x68) = 9;
  // Bit 7 set over an 11 in the low bits: the reader must report irq 0 here, not 11. 0x6A is left
  // alone, and RoutedToZero relies on it being 0.
  router.config.at(0x69) = 0x8B;
  router.config.at(0x6B) = 15;
  // Shortening comes last, since the at() calls above throw on a configuration space that ends
  // before 0x6B, as with the 64-byte case.
  router.config.resize(config_size);
  return router;
}

// One link looked up in one router. An `expected` of {} stands for a link with no register that
// can be read.
struct register_case {
  const char* name;
  pci_function router;
  std::uint8_t link;
  router_register expected;
};

// Takes the router by value and hands back the edited copy, so a row can differ from the common
// router in a field or two. `change` must take its argument by reference, or its edit is lost.
pci_function changed(pci_function router, auto change) {
  change(router);
  return router;
}

// The links just outside each range (0x5F, 0x64, 0x67, 0x6C) pin both ends of both ranges. The
// config sizes do the same for the length check: 0x61 bytes still include offset 0x60, 0x60 bytes
// end at 0x5F.
const register_case register_cases[] = {
    {"Routed", router_with_registers(), 0x60, {true, true, 11}},
    {"RoutedIgnoresBits6To4", router_with_registers(), 0x62, {true, true, 5}},
    {"RoutedLastLowRegister", router_with_registers(), 0x63, {true, true, 3}},
    {"RoutedHighRegister", router_with_registers(), 0x68, {true, true, 9}},
    {"RoutedLastHighRegister", router_with_registers(), 0x6B, {true, true, 15}},
    {"RoutedToZero", router_with_registers(), 0x6A, {true, true, 0}},
    {"NotRouted", router_with_registers(), 0x61, {true, false, 0}},
    {"NotRoutedWithIrqBits", router_with_registers(), 0x69, {true, false, 0}},
    {"BelowRange", router_with_registers(), 0x5F, {}},
    {"BetweenRanges", router_with_registers(), 0x64, {}},
    {"BetweenRangesHigh", router_with_registers(), 0x67, {}},
    {"AboveRange", router_with_registers(), 0x6C, {}},
    {"LinkOne", router_with_registers(), 0x01, {}},
    // 64 bytes, as an unprivileged read or lspci -x gives them.
    {"UnknownWithoutConfig", router_with_registers(64), 0x60, {}},
    {"ConfigEndsJustPastRegister",
     router_with_registers(0x61),
     0x60,
     {true, true, 11}},
    {"ConfigEndsAtRegister", router_with_registers(0x60), 0x60, {}},
    // The same bytes in a PIIX3, which has PIRQA-D alone.
    {"PiixLowRegister",
     changed(router_with_registers(),
             [](auto& router) { router.device_id = 0x7000; }),
     0x60,
     {true, true, 11}},
    {"PiixHasNoHighRegister",
     changed(router_with_registers(),
             [](auto& router) { router.device_id = 0x7000; }),
     0x68,
     {}},
    // A VIA 686B reads links 1-4 from nibbles at 0x55-0x57.
    {"ViaNibble",
     changed(router_with_registers(),
             [](auto& router) {
               router.vendor_id = 0x1106;
               router.device_id = 0x0686;
               // Link 3 is the high nibble, 0xA = 10. The low nibble is 5, so reading the wrong
               // half shows.
               router.config.at(0x56) = 0xA5;
             }),
     3,
     {true, true, 10}},
    // A SiS 5513 reads 0x41-0x44 by its revision ID, config byte 8.
    {"SisOfKnownRevision",
     changed(router_with_registers(),
             [](auto& router) {
               router.vendor_id = 0x1039;
               router.device_id = 0x0008;
               router.config.at(8) = 0x01;
               // Bit 7 is clear and the low bits are 11. The next case keeps this byte and changes
               // the revision alone.
               router.config.at(0x42) = 0x0B;
             }),
     0x42,
     {true, true, 11}},
    {"SisOfOtherRevision",
     changed(router_with_registers(),
             [](auto& router) {
               router.vendor_id = 0x1039;
               router.device_id = 0x0008;
               // This revision makes the link unknown although 0x42 holds a routed value: the
               // layout must not be assumed from the device ID.
               router.config.at(8) = 0x25;
               router.config.at(0x42) = 0x0B;
             }),
     0x42,
     {}},
    {"NotIntel",
     changed(router_with_registers(),
             [](auto& router) { router.vendor_id = 0x1106; }),
     0x60,
     {}},
    {"NotIsaBridge",
     changed(router_with_registers(),
             [](auto& router) { router.class_id = 0x0680; }),
     0x60,
     {}},
};

class RouterRegisterTest : public testing::TestWithParam<register_case> {};

// Builds the table_router by hand, without find_table_router, so a row tests chipset matching and
// the register read together. `found` points into the parameter, which outlives the test body.
TEST_P(RouterRegisterTest, ReadsTheLinksRegister) {
  const register_case& c = GetParam();
  const table_router router{.found = &c.router,
                            .chipset = router_chipset_of(c.router)};
  router_register read = read_router_register(router, c.link);
  EXPECT_EQ(read.known, c.expected.known);
  EXPECT_EQ(read.routed, c.expected.routed);
  // Compared for unknown and unrouted links too, so a stale IRQ cannot slip through beside a false
  // flag.
  EXPECT_EQ(read.irq, c.expected.irq);
}

// The row's name becomes the test's name, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(RouterRegisters, RouterRegisterTest,
                         testing::ValuesIn(register_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

// A default table_router must be accepted as it is, even for a link that is valid on many routers.
TEST(RouterRegisters, NoRouterKnowsNothing) {
  EXPECT_FALSE(read_router_register(table_router{}, 0x60).known);
}

// The router and its chipset's row, found by the table's bus and devfn.
TEST(RouterRegisters, FindsTheRouterByBusDeviceAndFunction) {
  routing_table table;
  table.router_bus = 2;
  table.router_devfn = 0x0B;  // device 1, function 3
  // Each of the first three differs from the wanted address in one part: function, bus, then
  // domain. They stand before the router, so a search that ignores that part stops at the wrong
  // one.
  std::vector<pci_function> functions = {
      function_at({.bus = 2, .device = 1, .function = 0}, 0),
      function_at({.bus = 0, .device = 1, .function = 3}, 0),
      function_at({.domain = 1, .bus = 2, .device = 1, .function = 3}, 0),
      router_with_registers()};
  // The helper builds its router at 00:01.0; the table names 02:01.3.
  functions[3].address = {.bus = 2, .device = 1, .function = 3};
  const table_router router = find_table_router(table, functions);
  // The result points into `functions` and is no copy, so the vector must outlive it and stay
  // unchanged while it is used.
  EXPECT_EQ(router.found, &functions[3]);
  // Without this, the comparison below would also pass with two null pointers.
  ASSERT_NE(router.chipset, nullptr);
  EXPECT_EQ(router.chipset, router_chipset_of(functions[3]));
  // Removes the only match, which leaves `router.found` dangling; from here on only `none` is
  // read.
  functions.pop_back();
  const table_router none = find_table_router(table, functions);
  EXPECT_EQ(none.found, nullptr);
  EXPECT_EQ(none.chipset, nullptr);
}

}  // namespace
