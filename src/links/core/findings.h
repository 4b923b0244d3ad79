// SPDX-License-Identifier: MIT
// A finding: what the checks say is wrong, its severity, its code and
// what it is about.  The checks (all_checks.h) make them; the views and
// JSON write them.
#ifndef QUELBAR_LINKS_FINDINGS_H_
#define QUELBAR_LINKS_FINDINGS_H_

#include <string>
#include <vector>

#include "finding_subject.h"

enum class severity { error, warning, note };
const char* severity_name(severity level);  // "error", "warning", "note"

// What a finding is about, one code for each kind of fault.
enum class finding_code {
  // The table alone.
  checksum,
  size,
  version,
  link_bitmaps_differ,
  system_irq_in_bitmap,
  bitmap_without_link,
  duplicate_entry,
  duplicate_slot,
  exclusive_irq_not_allowed,
  // The functions present against the table.
  router_missing,
  router_not_bridge,
  router_id,
  no_entry,
  not_connected,
  outside_bitmap,
  empty_entry,
  irqs_differ,
  // The route in use.
  lost_interrupt,
  unheard_irq,
  function_gone,
  // The router's registers and IDs against the table (router_checks.h).
  unknown_link,
  link_disabled,
  routed_outside_bitmap,
  router_differs,
  chipset_routing_differs,
  // How the running kernel routes.
  routing,
  // ACPI's routing against the table (acpi_findings.h).
  acpi_differs,
  acpi_only,
  table_only,
  acpi_irqs_outside_bitmap,
  acpi_depends_on_hardware,
  acpi_unreadable,
  acpi_bus_out_of_range,
  acpi_gsi_out_of_range,  // the last: finding_code_name's table and the
                          // test of their names count to it
};

// "checksum", "no-entry", ... as the views and JSON write them.
const char* finding_code_name(finding_code code);

struct finding {
  severity level = severity::note;
  finding_code code{};
  finding_subject about;  // the function, entry, link, pin ... it is about
  std::string message;    // one sentence for a person
};

// Orders `found` most severe first; in one severity, as they were found.
void most_severe_first(std::vector<finding>& found);

#endif  // QUELBAR_LINKS_FINDINGS_H_
