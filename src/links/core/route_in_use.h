// SPDX-License-Identifier: MIT
// The route the running system really uses for each function's
// interrupts, decided from what the kernel exposes (sysfs, /proc, its log)
// rather than from the table; where those interrupts arrive on that route;
// and the IRQ the kernel listens on.  The decision takes a small record of
// facts, so that a table of cases can hold each one.
#ifndef QUELBAR_LINKS_ROUTE_IN_USE_H_
#define QUELBAR_LINKS_ROUTE_IN_USE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "function_routes.h"
#include "kernel_log.h"
#include "kernel_routing.h"
#include "pci_function.h"
#include "router_chipsets.h"
#include "router_registers.h"

enum class route_kind {
  msi,        // MSI or MSI-X enabled: no pin is used
  acpi_apic,  // ACPI, a GSI on the I/O APIC
  acpi_pic,   // ACPI, a link device on the PICs
  mp_apic,    // the MP table, an I/O APIC input
  table,      // this table, through the router
  none,       // not enabled: its IRQ is stale and not in use
  unknown,    // nothing read says
};

// Where the function's interrupts arrive on its route.
struct delivery {
  enum class kind {
    not_applicable,  // MSI, or no route in use
    unknown,         // a router that cannot be read, a route not followed
    irq,             // on `irq` (an IRQ, or an I/O APIC input)
    unrouted,        // the router sends the line nowhere
  };
  kind what = kind::unknown;
  unsigned irq = 0;
  // How it is known: "the router sends link 0x62 there", ...
  std::string because;
};

struct route_use {
  route_kind kind = route_kind::unknown;
  // The GSI (acpi-apic) or the I/O APIC input (mp-apic), where known.
  std::optional<unsigned> input;
  // acpi-apic and mp-apic: the GSI its interrupts arrive on, where known
  // (its I/O APIC's GSI base is not always).
  std::optional<unsigned> gsi;
  std::string acpi_link;  // acpi-pic: the link device, where the log names it
  std::uint8_t link = 0;  // table: its link value, 0 where it has none
  delivery arrives;
  // The IRQ the kernel listens on for the function, where known, and
  // whether that comes from the kernel's log (else from sysfs).
  std::optional<unsigned> listens;
  bool listens_logged = false;
  std::string why;  // for none and unknown: what says so
};

// The facts the decision rests on, for one function with a pin.
struct route_facts {
  bool gone = false;  // configuration space reads all ones
  std::optional<bool> enabled;
  msi_use msi = msi_use::unknown;
  interrupt_model model = interrupt_model::unknown;
  bool live = false;
  // The routing code's lines for it, where the kernel's log was read; and
  // whether the log holds such lines for the model at all (a log without
  // the debugging lines is silent for every function).
  std::optional<logged_function> logged;
  bool log_has_model_lines = false;
  std::optional<unsigned> kernel_irq;     // live: sysfs irq
  std::optional<unsigned> line_register;  // interrupt_line_register
  std::optional<apic_pin> apic_input;     // /proc/interrupts, for its IRQ
  std::uint8_t table_link = 0;            // the join's link for its pin
  router_register routed;                 // the router's register for it
  // The kind of the chipset's own register that routes it ("USB") instead
  // of the link's, which `routed` then reads; null for a link's.
  const char* own_register = nullptr;
};

route_use decide_route(const route_facts& facts);

// "msi", "acpi-apic GSI 20", "acpi-pic LNKB", "mp-apic pin 11",
// "table 0x61", "none", "unknown": the ROUTE column.
std::string route_name(const route_use& use);
// "11", "-", "unknown", "unrouted": the DELIVERY column.
std::string delivery_name(const delivery& arrives);

// Whether the interrupts go unheard: they arrive elsewhere than where the
// kernel listens, or nowhere.
bool interrupts_lost(const route_use& use);

// The route in use of every routed function, in the order of `routes`;
// each route's IRQ and verdict brought up to date with it.  `router` is
// the table's router among `functions`.
std::vector<route_use> decide_routes(std::span<const pci_function> functions,
                                     std::span<function_route> routes,
                                     const table_router& router,
                                     const kernel_routing* kernel);

#endif  // QUELBAR_LINKS_ROUTE_IN_USE_H_
