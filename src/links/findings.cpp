// SPDX-License-Identifier: MIT
#include "findings.h"

#include <algorithm>

#include "function_checks.h"
#include "router_checks.h"
#include "table_checks.h"

const char* severity_name(severity level) {
  switch (level) {
    case severity::error:
      return "error";
    case severity::warning:
      return "warning";
    case severity::note:
      return "note";
  }
  return "?";
}

const char* finding_code_name(finding_code code) {
  switch (code) {
    case finding_code::checksum:
      return "checksum";
    case finding_code::size:
      return "size";
    case finding_code::version:
      return "version";
    case finding_code::link_bitmaps_differ:
      return "link-bitmaps-differ";
    case finding_code::system_irq_in_bitmap:
      return "system-irq-in-bitmap";
    case finding_code::bitmap_without_link:
      return "bitmap-without-link";
    case finding_code::duplicate_entry:
      return "duplicate-entry";
    case finding_code::duplicate_slot:
      return "duplicate-slot";
    case finding_code::exclusive_irq_not_allowed:
      return "exclusive-irq-not-allowed";
    case finding_code::router_missing:
      return "router-missing";
    case finding_code::router_not_bridge:
      return "router-not-bridge";
    case finding_code::router_id:
      return "router-id";
    case finding_code::no_entry:
      return "no-entry";
    case finding_code::not_connected:
      return "not-connected";
    case finding_code::outside_bitmap:
      return "outside-bitmap";
    case finding_code::empty_entry:
      return "empty-entry";
    case finding_code::irqs_differ:
      return "irqs-differ";
    case finding_code::lost_interrupt:
      return "lost-interrupt";
    case finding_code::unheard_irq:
      return "unheard-irq";
    case finding_code::function_gone:
      return "function-gone";
    case finding_code::unknown_link:
      return "unknown-link";
    case finding_code::link_disabled:
      return "link-disabled";
    case finding_code::routed_outside_bitmap:
      return "routed-outside-bitmap";
    case finding_code::router_differs:
      return "router-differs";
    case finding_code::chipset_routing_differs:
      return "chipset-routing-differs";
    case finding_code::routing:
      return "routing";
    case finding_code::acpi_differs:
      return "acpi-differs";
    case finding_code::acpi_only:
      return "acpi-only";
    case finding_code::table_only:
      return "table-only";
    case finding_code::acpi_irqs_outside_bitmap:
      return "acpi-irqs-outside-bitmap";
    case finding_code::acpi_depends_on_hardware:
      return "acpi-depends-on-hardware";
    case finding_code::acpi_unreadable:
      return "acpi-unreadable";
    case finding_code::acpi_bus_out_of_range:
      return "acpi-bus-out-of-range";
    case finding_code::acpi_gsi_out_of_range:
      return "acpi-gsi-out-of-range";
  }
  return "?";
}

void most_severe_first(std::vector<finding>& found) {
  std::ranges::stable_sort(found, {}, &finding::level);
}

std::vector<finding> check_wiring(const wiring& input) {
  std::vector<finding> found;
  if (input.table.found) check_table(input.table, input.lines, found);
  if (input.source != device_source::none) {
    check_functions(input, found);
    if (input.table.found) check_router_state(input, found);
  }
  if (input.source != device_source::none && input.kernel != nullptr)
    found.push_back({severity::note, finding_code::routing, about_kernel(),
                     describe_routing(*input.kernel)});
  most_severe_first(found);
  return found;
}
