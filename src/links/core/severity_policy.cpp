// SPDX-License-Identifier: MIT
#include "severity_policy.h"

// Grades table faults by whether interrupts are really routed through the table; an unknown route
// never raises one to an error.
table_use table_use_of(route_kind used) {
  if (used == route_kind::table) return table_use::in_use;
  if (used == route_kind::unknown) return table_use::unknown;
  return table_use::not_in_use;
}

severity table_fault_severity(table_fault fault, table_use use,
                              bool keeps_usable_irq) {
  if (use != table_use::in_use) return severity::warning;
  if (fault == table_fault::pin_without_line && keeps_usable_irq)
    return severity::warning;
  return severity::error;
}

table_use boot_table_use(const wiring& input) {
  if (input.uses.empty()) return table_use::unknown;
  bool unknown = false;
  // One table route settles the answer. Failing that, a single unknown outweighs the rest: msi
  // with unknown gives unknown, msi with acpi_apic gives not_in_use.
  for (const route_use& use : input.uses) {
    if (use.kind == route_kind::table) return table_use::in_use;
    unknown |= use.kind == route_kind::unknown;
  }
  return unknown ? table_use::unknown : table_use::not_in_use;
}
