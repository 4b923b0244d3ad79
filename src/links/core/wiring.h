// SPDX-License-Identifier: MIT
// What the checks of the wiring read: the table, the functions and where
// they came from, each function's route and route in use, the lines, the
// table's router and the kernel's routing, decided once for them all.
#ifndef QUELBAR_LINKS_WIRING_H_
#define QUELBAR_LINKS_WIRING_H_

#include <span>

#include "function_routes.h"
#include "interrupt_lines.h"
#include "kernel_routing.h"
#include "pci_function.h"
#include "route_in_use.h"
#include "router_registers.h"
#include "routing_table.h"

// Where the functions came from: none (the table alone), the live
// machine, or a dump, whose IRQs are interrupt line registers.
enum class device_source { none, live, dump };

struct wiring {
  const routing_table& table;
  std::span<const pci_function> functions;
  std::span<const function_route> routes;
  std::span<const interrupt_line> lines;
  const table_router& router;
  device_source source = device_source::none;
  // The running kernel's routing: live, or from a bug report's files.
  const kernel_routing* kernel = nullptr;
  std::span<const route_use> uses = {};  // one for each of `routes`
};

#endif  // QUELBAR_LINKS_WIRING_H_
