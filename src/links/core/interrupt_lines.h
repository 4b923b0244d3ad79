// SPDX-License-Identifier: MIT
// The table's interrupt lines: one per non-zero link value, with the pins
// that share it and the functions whose pins land on it.
#ifndef QUELBAR_LINKS_INTERRUPT_LINES_H_
#define QUELBAR_LINKS_INTERRUPT_LINES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "function_routes.h"
#include "router_chipsets.h"
#include "router_registers.h"
#include "routing_table.h"

// One table pin: entry index and pin letter.
struct entry_pin {
  std::size_t entry = 0;
  char pin = 'A';
};

struct interrupt_line {
  std::uint8_t link = 0;
  std::uint16_t irqs = 0;       // union of its pins' bitmaps
  bool bitmaps_differ = false;  // its pins do not all allow the same IRQs
  std::vector<entry_pin> pins;  // in table order
  std::vector<std::size_t> functions;  // indices of functions routed to it
  std::vector<unsigned> kernel_irqs;   // distinct, ascending: line_irq
                                       // of each of its functions
  router_register routed;              // what the router says
};

// The bitmap of table pin `pin`, which must be one of the table's.
std::uint16_t pin_bitmap(const routing_table& table, const entry_pin& pin);

// The lines in order of first appearance (entries in table order, pins
// A-D).  `routes` are route_functions' answer, with the route in use's
// IRQs and verdicts where it was decided; `router` is the table's router.
std::vector<interrupt_line> collect_lines(
    const routing_table& table, std::span<const function_route> routes,
    const table_router& router);

#endif  // QUELBAR_LINKS_INTERRUPT_LINES_H_
