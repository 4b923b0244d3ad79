// SPDX-License-Identifier: MIT
// What is wrong with the wiring: the record of a finding, its severity and
// code, and the run of every check, those of the table alone
// (table_checks.h), those of the functions present against the table
// (function_checks.h) and those of the router's own state
// (router_checks.h).
#ifndef QUELBAR_LINKS_FINDINGS_H_
#define QUELBAR_LINKS_FINDINGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "finding_subject.h"
#include "join.h"
#include "kernel_routing.h"
#include "lines.h"
#include "pci_function.h"
#include "route_in_use.h"
#include "routing_table.h"
#include "words.h"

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
  acpi_gsi_out_of_range,  // the last: the test of their names counts to it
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

// Where the functions came from: none (the table alone), the live
// machine, or a dump, whose IRQs are interrupt line registers.
enum class device_source { none, live, dump };

struct wiring {
  const routing_table& table;
  std::span<const pci_function> functions;
  std::span<const function_route> routes;
  std::span<const interrupt_line> lines;
  device_source source = device_source::none;
  // The running kernel's routing: live, or from a bug report's files.
  const kernel_routing* kernel = nullptr;
  std::span<const route_use> uses = {};  // one for each of `routes`
};

// Every finding, most severe first; in one severity, in the order the
// checks run.
std::vector<finding> check_wiring(const wiring& input);

#endif  // QUELBAR_LINKS_FINDINGS_H_
