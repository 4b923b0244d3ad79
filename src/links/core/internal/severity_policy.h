// SPDX-License-Identifier: MIT
// How severe a fault is on this boot: a fault on the route the running
// system uses is an error; one in the table that this boot does not use is
// a warning, for the OSes that do route through it.
#ifndef QUELBAR_LINKS_SEVERITY_POLICY_H_
#define QUELBAR_LINKS_SEVERITY_POLICY_H_

#include "findings.h"
#include "route_in_use.h"
#include "wiring.h"

// The kinds of fault the table can hold for a function, or for all.
enum class table_fault {
  pin_without_line,  // no entry, or a link of 0: the table routes it nowhere
  outside_bitmap,    // its IRQ is not one its pin's bitmap allows
  router,            // the table's router is missing or not a bridge
  irqs_differ,       // functions on one line with different IRQs
};

// Whom the table hurts on this boot: the route in use for the function
// (for the router, whether any function uses the table).
enum class table_use { in_use, not_in_use, unknown };

table_use table_use_of(route_kind used);

// Whether any function's interrupts go through the table on this boot.
table_use boot_table_use(const wiring& input);

// `keeps_usable_irq`: Linux, routing through the table, keeps a line value
// for the pin (one of 1-15), so the function may still work.
severity table_fault_severity(table_fault fault, table_use use,
                              bool keeps_usable_irq);

#endif  // QUELBAR_LINKS_SEVERITY_POLICY_H_
