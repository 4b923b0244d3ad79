// SPDX-License-Identifier: MIT
// The route in use and the severity policy, each as a table of cases: a
// row is the smallest set of facts that decides it.
#include "route_in_use.h"

#include <gtest/gtest.h>

#include "severity_policy.h"

namespace {

router_register sends_to(unsigned irq) {
  return {.known = true, .routed = true, .irq = irq};
}
constexpr router_register unrouted{.known = true, .routed = false, .irq = 0};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a link, its IRQ
logged_function table_line(std::uint8_t link, unsigned irq) {
  logged_function logged;
  logged.table_link = link;
  logged.table_irq = irq;
  return logged;
}

logged_function mp_line(unsigned irq) {
  logged_function logged;
  logged.mp_irq = irq;
  return logged;
}

logged_function not_in_mp_table() {
  logged_function logged;
  logged.not_in_mp_table = true;
  return logged;
}

logged_function not_in_table() {
  logged_function logged;
  logged.not_in_table = true;
  return logged;
}

// Pin `pin` of the I/O APIC based at 0, whose IRQ it is.
apic_pin on_first_apic(unsigned pin) { return {.pin = pin, .gsi = pin}; }

struct route_case {
  const char* name;
  route_facts facts;
  const char* route;     // ROUTE
  const char* delivery;  // DELIVERY
  bool lost;
};

const route_case route_cases[] = {
    {"AllOnesIsNone", {.gone = true, .msi = msi_use::yes}, "none", "-", false},
    // A function no driver enabled keeps a stale IRQ (00:01.3 on pc).
    {"NotEnabledIsNone",
     {.enabled = false,
      .model = interrupt_model::table_pic,
      .live = true,
      .kernel_irq = 9,
      .table_link = 0x60,
      .routed = sends_to(10)},
     "none",
     "-",
     false},
    {"MsiEnabled",
     {.msi = msi_use::yes, .model = interrupt_model::table_pic},
     "msi",
     "-",
     false},
    // Live, through the table: sysfs irq against the router's register.
    {"TableLiveHeard",
     {.model = interrupt_model::table_pic,
      .live = true,
      .kernel_irq = 11,
      .table_link = 0x62,
      .routed = sends_to(11)},
     "table 0x62",
     "11",
     false},
    {"TableLiveLost",
     {.model = interrupt_model::table_pic,
      .live = true,
      .kernel_irq = 11,
      .table_link = 0x62,
      .routed = sends_to(10)},
     "table 0x62",
     "10",
     true},
    {"TableLineUnrouted",
     {.model = interrupt_model::table_pic,
      .live = true,
      .kernel_irq = 11,
      .table_link = 0x62,
      .routed = unrouted},
     "table 0x62",
     "unrouted",
     true},
    // A router whose register was not read (64 bytes): unknown, not fine.
    {"TableRouterUnread",
     {.model = interrupt_model::table_pic,
      .live = true,
      .kernel_irq = 11,
      .table_link = 0x62},
     "table 0x62",
     "unknown",
     false},
    // pc-mptable's 01:01.0: the MP table says 10, the router sends 11.
    {"MpTableLost",
     {.model = interrupt_model::mp_apic,
      .live = true,
      .kernel_irq = 10,
      .apic_input = on_first_apic(10),
      .table_link = 0x62,
      .routed = sends_to(11)},
     "mp-apic pin 10",
     "11",
     true},
    {"MpTableFromLog",
     {.model = interrupt_model::mp_apic,
      .logged = mp_line(10),
      .log_has_model_lines = true,
      .table_link = 0x62,
      .routed = sends_to(11)},
     "mp-apic pin 10",
     "11",
     true},
    // An input of 16 or more is wired as ACPI says; the router is not
    // asked (q35's registers are unrouted under ACPI).
    {"AcpiApicGsi",
     {.model = interrupt_model::acpi_apic,
      .live = true,
      .kernel_irq = 23,
      .apic_input = on_first_apic(23),
      .table_link = 0x62,
      .routed = unrouted},
     "acpi-apic GSI 23",
     "23",
     false},
    // A second I/O APIC, based at 24: GSI 35 is its pin 11, which is no
    // ISA IRQ, and the router, sending link 0x62 to IRQ 10, is not asked.
    {"SecondApicAcpiGsi",
     {.model = interrupt_model::acpi_apic,
      .live = true,
      .kernel_irq = 35,
      .apic_input = apic_pin{.pin = 11, .gsi = 35},
      .table_link = 0x62,
      .routed = sends_to(10)},
     "acpi-apic GSI 35",
     "35",
     false},
    {"SecondApicMpTable",
     {.model = interrupt_model::mp_apic,
      .logged = mp_line(35),
      .log_has_model_lines = true,
      .apic_input = apic_pin{.pin = 11, .gsi = 35},
      .table_link = 0x62,
      .routed = sends_to(10)},
     "mp-apic pin 11",
     "35",
     false},
    // IRQ 9 on pin 20: an ISA IRQ moved by an override, on a GSI that
    // /proc/interrupts does not show; the router is not guessed at.
    {"ApicBaseUnknown",
     {.model = interrupt_model::mp_apic,
      .live = true,
      .kernel_irq = 9,
      .apic_input = apic_pin{.pin = 20, .gsi = std::nullopt},
      .table_link = 0x62,
      .routed = sends_to(10)},
     "mp-apic pin 20",
     "unknown",
     false},
    {"AcpiPicThroughRouter",
     {.model = interrupt_model::acpi_pic,
      .live = true,
      .kernel_irq = 11,
      .table_link = 0x61,
      .routed = sends_to(10)},
     "acpi-pic",
     "10",
     true},
    // From the log: the table's lines.
    {"TableFromLog",
     {.model = interrupt_model::table_pic,
      .logged = table_line(0x60, 10),
      .log_has_model_lines = true,
      .table_link = 0x60,
      .routed = sends_to(10)},
     "table 0x60",
     "10",
     false},
    // "not found in routing table": the line register kept, the delivery
    // unknown without a link.
    {"NotFoundInTable",
     {.model = interrupt_model::table_pic,
      .logged = not_in_table(),
      .log_has_model_lines = true,
      .line_register = 11},
     "table",
     "unknown",
     false},
    // "can't find IRQ for PCI INT A; probably buggy MP table": the kernel
    // keeps the line register's value as the I/O APIC input (qboot's MP
    // table, from the bug report's files).
    {"NotInMpTableKeepsLineRegister",
     {.model = interrupt_model::mp_apic,
      .logged = not_in_mp_table(),
      .log_has_model_lines = true,
      .line_register = 10,
      .apic_input = on_first_apic(10)},
     "mp-apic pin 10",
     "unknown",
     false},
    // A log with the routing code's lines, but none for this function:
    // its pin was never enabled (00:01.3 in pc-pirq's log).
    {"LogSilentForIt",
     {.model = interrupt_model::table_pic,
      .logged = logged_function{},
      .log_has_model_lines = true,
      .table_link = 0x60,
      .routed = sends_to(10)},
     "none",
     "-",
     false},
    // A log without those lines at all says nothing of the function.
    {"LogWithoutDebugLines",
     {.model = interrupt_model::acpi_apic, .logged = logged_function{}},
     "acpi-apic",
     "unknown",
     false},
    // A dump alone: nothing says how the kernel routed it.
    {"DumpAlone",
     {.line_register = 11, .table_link = 0x62, .routed = sends_to(10)},
     "unknown",
     "unknown",
     false},
};

class RouteTest : public testing::TestWithParam<route_case> {};

TEST_P(RouteTest, DecidesTheRouteInUse) {
  const route_case& c = GetParam();
  const route_use use = decide_route(c.facts);
  EXPECT_EQ(route_name(use), c.route);
  EXPECT_EQ(delivery_name(use.arrives), c.delivery);
  EXPECT_EQ(interrupts_lost(use), c.lost);
}

INSTANTIATE_TEST_SUITE_P(RouteInUse, RouteTest, testing::ValuesIn(route_cases),
                         [](const auto& p) {
                           return std::string(p.param.name);
                         });

struct severity_case {
  const char* name;
  table_fault fault;
  route_kind used;
  bool keeps_usable_irq;
  severity expected;
};

const severity_case severity_cases[] = {
    // A fault on the route in use is an error...
    {"OutsideBitmapInUse", table_fault::outside_bitmap, route_kind::table, true,
     severity::error},
    {"RouterInUse", table_fault::router, route_kind::table, false,
     severity::error},
    {"IrqsDifferInUse", table_fault::irqs_differ, route_kind::table, true,
     severity::error},
    {"NoLineInUseNoIrq", table_fault::pin_without_line, route_kind::table,
     false, severity::error},
    // ...but Linux keeps a usable line value for a pin without a line.
    {"NoLineInUseLineValueKept", table_fault::pin_without_line,
     route_kind::table, true, severity::warning},
    // A table fault this boot does not use, or cannot tell, is a warning.
    {"RouterUnderMpTable", table_fault::router, route_kind::mp_apic, false,
     severity::warning},
    {"OutsideBitmapUnderAcpi", table_fault::outside_bitmap,
     route_kind::acpi_apic, true, severity::warning},
    {"NoLineWithMsi", table_fault::pin_without_line, route_kind::msi, false,
     severity::warning},
    {"NoLineNotEnabled", table_fault::pin_without_line, route_kind::none, false,
     severity::warning},
    {"RouteUnknown", table_fault::router, route_kind::unknown, false,
     severity::warning},
};

class SeverityTest : public testing::TestWithParam<severity_case> {};

TEST_P(SeverityTest, ErrorOnlyOnTheRouteInUse) {
  const severity_case& c = GetParam();
  EXPECT_EQ(
      table_fault_severity(c.fault, table_use_of(c.used), c.keeps_usable_irq),
      c.expected);
}

INSTANTIATE_TEST_SUITE_P(SeverityPolicy, SeverityTest,
                         testing::ValuesIn(severity_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
