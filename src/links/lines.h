// SPDX-License-Identifier: MIT
// The table's interrupt lines: one per non-zero link value, with the pins
// that share it and the functions whose pins land on it.
#ifndef QUELBAR_LINKS_LINES_H_
#define QUELBAR_LINKS_LINES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "join.h"
#include "pci_function.h"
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
  std::vector<unsigned> kernel_irqs;   // distinct, ascending: those below
                                       // 16 of its functions not using MSI
  router_register routed;              // what the router says
};

// The IRQ the kernel gave `function` for its pin, where a line can carry
// it: none for a function using MSI or MSI-X, whose IRQ is a message's,
// and none for 0 (no IRQ) or 16 and up (an I/O APIC input).
std::optional<unsigned> legacy_irq(const pci_function& function);

// The bitmap of table pin `pin`, which must be one of the table's.
std::uint16_t pin_bitmap(const routing_table& table, const entry_pin& pin);

// The lines in order of first appearance (entries in table order, pins
// A-D).  `routes` are route_functions' answer for `functions`.
std::vector<interrupt_line> collect_lines(
    const routing_table& table, std::span<const pci_function> functions,
    std::span<const function_route> routes);

#endif  // QUELBAR_LINKS_LINES_H_
