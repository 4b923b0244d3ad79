// SPDX-License-Identifier: MIT
#include "function_checks.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "finding_words.h"
#include "words.h"

namespace {

constexpr std::uint16_t bridge_base_class = 0x06;
constexpr unsigned class_shift = 8;

constexpr const char* dump_caveat =
    " (from a dump, an IRQ is the interrupt line register, which only"
    " routing through the table keeps current; under ACPI it may still hold"
    " the firmware's value)";

// A dump's IRQs may be stale: what is an error live is a warning there.
severity by_source(const wiring& input, severity live) {
  return input.source == device_source::dump ? severity::warning : live;
}

std::string caveat(const wiring& input) {
  return input.source == device_source::dump ? dump_caveat : "";
}

std::string function_name(const wiring& input, std::size_t index) {
  return format_address(input.functions[index].address);
}

void add_router_missing(const std::string& where, std::vector<finding>& found) {
  found.push_back(
      {severity::error, finding_code::router_missing, where,
       "no function is at " + where +
           ", the table's router: an OS that routes through the table has "
           "no router to set the lines with"});
}

void check_router_class(const pci_function& router, const std::string& where,
                        std::vector<finding>& found) {
  if ((router.class_id >> class_shift) == bridge_base_class) return;
  std::string ids = id_of(router.vendor_id, router.device_id);
  found.push_back(
      {severity::error, finding_code::router_not_bridge, where,
       "the table's router " + where + " (" + ids + ") is of class " +
           hex(router.class_id, 4) +
           ", not a bridge: an OS that routes through the table takes it for "
           "the router and writes the lines' IRQs into its configuration "
           "space (Linux: \"PIIX/ICH IRQ router [" +
           ids +
           "]\"); booted without acpi=off or pci=noacpi, Linux routes "
           "through ACPI instead"});
}

// A compatible ID of 0 names no router: nothing to compare.
void check_router_id(const routing_table& table, const pci_function& router,
                     const std::string& where, std::vector<finding>& found) {
  constexpr unsigned device_shift = 16;
  std::uint32_t router_id =
      (std::uint32_t{router.device_id} << device_shift) | router.vendor_id;
  std::uint32_t compatible = table.compatible_router;
  if (compatible == 0 || compatible == router_id) return;
  found.push_back(
      {severity::note, finding_code::router_id, where,
       "the router " + where + " is " +
           id_of(router.vendor_id, router.device_id) + ", the table names " +
           id_of(static_cast<std::uint16_t>(compatible),
                 static_cast<std::uint16_t>(compatible >> device_shift)) +
           " as compatible"});
}

void check_router(const wiring& input, std::vector<finding>& found) {
  const pci_function* router = find_router(input.table, input.functions);
  std::string where = router_address(input.table);
  if (router == nullptr) {
    add_router_missing(where, found);
    return;
  }
  check_router_class(*router, where, found);
  check_router_id(input.table, *router, where, found);
}

// ", nor have the bridges above it (0000:00:09.0)", or nothing where
// the route passed no bridge.
std::string bridges_above(const function_route& route) {
  if (route.via.empty()) return {};
  std::vector<std::string> bridges;
  bridges.reserve(route.via.size());
  for (const pci_address& bridge : route.via)
    bridges.push_back(format_address(bridge));
  return ", nor have the bridges above it (" + joined(bridges) + ")";
}

void add_no_entry(const wiring& input, const function_route& route,
                  std::vector<finding>& found) {
  std::string name = function_name(input, route.function);
  char pin = route.pin.value_or('?');
  found.push_back(
      {severity::error, finding_code::no_entry, name,
       name + " pin " + pin + " has no entry in the table" +
           bridges_above(route) +
           ", so an OS that routes through the table gives it no IRQ"
           " (Linux: \"PCI INT " +
           pin +
           " not found in routing table\"); ACPI's routing, which acpi=off"
           " and pci=noacpi turn off, does not use the table"});
}

// "pin B of entry 00:03": the table pin a function's pin reaches.
std::string reached_pin(const wiring& input, const function_route& route) {
  const table_entry& entry = input.table.entries.at(route.entry.value());
  return std::string("pin ") + route.entry_pin + " of " + entry_name(entry);
}

void add_not_connected(const wiring& input, const function_route& route,
                       std::vector<finding>& found) {
  std::string name = function_name(input, route.function);
  found.push_back(
      {severity::error, finding_code::not_connected, name,
       name + " pin " + route.pin.value_or('?') + " reaches " +
           reached_pin(input, route) +
           ", whose link is 0: the pin is on no line, and an OS that routes"
           " through the table gives it no IRQ"});
}

void add_outside_bitmap(const wiring& input, const function_route& route,
                        std::vector<finding>& found) {
  std::string name = function_name(input, route.function);
  unsigned irq = input.functions[route.function].irq.value_or(0);
  found.push_back(
      {by_source(input, severity::error), finding_code::outside_bitmap, name,
       name + " has IRQ " + std::to_string(irq) + ", which " +
           reached_pin(input, route) + " (" + link_name(route.link) +
           ") does not allow: it allows " + irq_list(route.bitmap) +
           "; Linux says \"doesn't match PIRQ mask\", and pci=usepirqmask"
           " makes it keep to the bitmap" +
           caveat(input)});
}

void check_routes(const wiring& input, std::vector<finding>& found) {
  for (const function_route& route : input.routes) {
    if (route.result == verdict::no_entry)
      add_no_entry(input, route, found);
    else if (route.result == verdict::not_connected)
      add_not_connected(input, route, found);
    else if (route.result == verdict::outside_bitmap)
      add_outside_bitmap(input, route, found);
  }
}

bool has_function_at(const wiring& input, const table_entry& entry) {
  return std::ranges::any_of(input.functions, [&](const auto& function) {
    return function.address.domain == 0 && function.address.bus == entry.bus &&
           function.address.device == entry.device;
  });
}

// One note for each bus and device, however many entries it has: the
// repeats are duplicate-entry's business.
void check_empty_entries(const wiring& input, std::vector<finding>& found) {
  for (const auto& group : entries_by_device(input.table)) {
    const table_entry& entry = input.table.entries[group[0]];
    if (has_function_at(input, entry)) continue;
    std::string slot = entry.slot == 0 ? std::string("built into the board")
                                       : "slot " + std::to_string(entry.slot);
    found.push_back(
        {severity::note, finding_code::empty_entry, entry_name(entry),
         entry_name(entry) + " (" + slot +
             ") has no function present: an empty slot, or an entry for a "
             "device that is not there"});
  }
}

// "0000:00:03.0 IRQ 11": each function on the line with a legacy IRQ.
std::vector<std::string> function_irqs(const wiring& input,
                                       const interrupt_line& line) {
  std::vector<std::string> functions;
  for (std::size_t index : line.functions)
    if (auto irq = legacy_irq(input.functions[index]))
      functions.push_back(function_name(input, index) + " IRQ " +
                          std::to_string(*irq));
  return functions;
}

void check_line_irqs(const wiring& input, std::vector<finding>& found) {
  for (const interrupt_line& line : input.lines) {
    if (line.kernel_irqs.size() < 2) continue;
    found.push_back(
        {severity::warning, finding_code::irqs_differ, link_name(line.link),
         "the functions on " + link_name(line.link) + " have different IRQs, " +
             joined(function_irqs(input, line)) +
             ", though one line reaches one IRQ: Linux says \"IRQ routing "
             "conflict\"" +
             caveat(input)});
  }
}

std::string routed_differs_message(std::uint8_t link, unsigned routed,
                                   const std::string& function, unsigned irq) {
  std::string target = "IRQ " + std::to_string(routed);
  return "the router sends " + link_name(link) + " to " + target + ", but " +
         function + " on it has IRQ " + std::to_string(irq) +
         ": its interrupts arrive on " + target +
         ", where its driver does not listen, and Linux says \"irq " +
         std::to_string(routed) + ": nobody cared\" and disables " + target +
         "; routing through the table (acpi=off noapic) sets the router "
         "itself";
}

// Each function on the line whose legacy IRQ is not where the router sends
// the line.
void check_routed_line(const wiring& input, const interrupt_line& line,
                       std::vector<finding>& found) {
  for (std::size_t index : line.functions) {
    auto irq = legacy_irq(input.functions[index]);
    if (!irq || *irq == line.routed.irq) continue;
    std::string name = function_name(input, index);
    found.push_back(
        {by_source(input, severity::error), finding_code::routed_differs, name,
         routed_differs_message(line.link, line.routed.irq, name, *irq)
             .append(caveat(input))});
  }
}

// A line the router does not route is left alone: then its pins reach
// only an I/O APIC, if anything, and IRQs below 16 say nothing.
void check_routed_lines(const wiring& input, std::vector<finding>& found) {
  for (const interrupt_line& line : input.lines)
    if (line.routed.known && line.routed.routed)
      check_routed_line(input, line, found);
}

}  // namespace

void check_functions(const wiring& input, std::vector<finding>& found) {
  check_router(input, found);
  check_routes(input, found);
  check_empty_entries(input, found);
  check_line_irqs(input, found);
  check_routed_lines(input, found);
}
