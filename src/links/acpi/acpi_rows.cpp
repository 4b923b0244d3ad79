// SPDX-License-Identifier: MIT
#include "acpi_rows.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "acpi_resources.h"
#include "acpi_scopes.h"
#include "function_routes.h"
#include "text_format.h"

namespace {

constexpr unsigned bus_count = 256;

// The pins of one place, by device number times pin_count plus pin index.
using pin_set = std::bitset<std::size_t{pci_device_count} * pin_count>;

// The pins that the table routes on `bus`.
pin_set table_pins(const routing_table& table, std::uint8_t bus) {
  pin_set pins;
  for (const table_entry& entry : table.entries)
    if (entry.bus == bus)
      for (unsigned pin = 0; pin < pin_count; ++pin)
        if (entry.pins.at(pin).link != 0)
          pins.set(entry.device % pci_device_count * pin_count + pin);
  return pins;
}

// The pins that the _PRT of `scope` lists, in either model.
pin_set acpi_pins(const row_sources& sources, std::size_t scope) {
  pin_set pins;
  for (acpi_model model : plan_models(sources.plan))
    for (const prt_entry& entry :
         answers_in(sources.shown, model).routings.at(scope).entries)
      pins.set(std::size_t{entry.device} * pin_count + entry.pin);
  return pins;
}

// Every pin that the table routes on the place's bus, or that ACPI lists
// in either model.
pin_set wanted_pins(const row_sources& sources, const scope_place& place) {
  pin_set wanted;
  if (place.bus) wanted |= table_pins(sources.table, *place.bus);
  if (place.scope) wanted |= acpi_pins(sources, *place.scope);
  return wanted;
}

// The table's entry for the row's bus and device, and its link and
// bitmap for the pin.
void add_table_side(acpi_row& row, const routing_table& table, unsigned pin) {
  if (!row.bus) return;
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    const table_entry& entry = table.entries[index];
    if (entry.bus != *row.bus || entry.device != row.device_number) continue;
    row.entry = index;
    row.link = entry.pins.at(pin).link;
    row.bitmap = entry.pins.at(pin).bitmap;
    return;
  }
}

const prt_entry* entry_for(const routing_answer& routing, std::uint32_t device,
                           unsigned pin) {
  auto entry =
      std::find_if(routing.entries.begin(), routing.entries.end(),
                   [&](const prt_entry& candidate) {
                     return candidate.device == device && candidate.pin == pin;
                   });
  return entry == routing.entries.end() ? nullptr : &*entry;
}

acpi_side fixed_side(const prt_entry& entry) {
  acpi_side side;
  side.what = acpi_side::kind::gsi;
  side.index = entry.index;
  if (gsi_in_range(entry.index))
    side.irqs =
        std::vector<std::uint32_t>{static_cast<std::uint32_t>(entry.index)};
  return side;
}

// A pin on a link device, with what the link's _PRS offers where that
// could be read and does not vary.
acpi_side link_side(const row_sources& sources, acpi_model model,
                    const prt_entry& entry) {
  acpi_side side;
  side.what = acpi_side::kind::link;
  side.index = entry.index;
  side.link = *entry.link;
  const std::vector<link_answer>& links =
      answers_in(sources.shown, model).links;
  for (std::size_t index = 0; index < links.size(); ++index) {
    const link_answer& link = links[index];
    if (link.device != side.link || !link.resources_error.empty() ||
        sources.variation.link_varies(model, index))
      continue;
    side.irqs = offered_irqs(link.interrupts);
    side.signalling = signalling(link.interrupts);
  }
  return side;
}

acpi_side side_for(const row_sources& sources, const scope_place& place,
                   acpi_model model, std::uint32_t device, unsigned pin) {
  acpi_side side;
  if (!place.scope) return side;
  const routing_answer& routing =
      answers_in(sources.shown, model).routings.at(*place.scope);
  if (!routing.error.empty()) {
    side.what = acpi_side::kind::unreadable;
    return side;
  }
  if (sources.variation.routing_varies(model, *place.scope)) {
    side.what = acpi_side::kind::varies;
    return side;
  }
  const prt_entry* entry = entry_for(routing, device, pin);
  if (entry == nullptr) return side;
  return entry->link ? link_side(sources, model, *entry) : fixed_side(*entry);
}

acpi_row make_row(const row_sources& sources, const scope_place& place,
                  std::uint8_t device, unsigned pin) {
  acpi_row row;
  row.device = place.prefix + hex(device, 2);
  row.bus = place.bus;
  row.device_number = device;
  row.pin = pin_letter(pin);
  add_table_side(row, sources.table, pin);
  row.pic = side_for(sources, place, acpi_model::pic, device, pin);
  row.apic = sources.plan.has_pic
                 ? side_for(sources, place, acpi_model::apic, device, pin)
                 : row.pic;
  row.compared = place.compared;
  return row;
}

void add_place_rows(std::vector<acpi_row>& rows, const row_sources& sources,
                    const scope_place& place) {
  const pin_set wanted = wanted_pins(sources, place);
  for (unsigned key = 0; key < wanted.size(); ++key)
    if (wanted.test(key))
      rows.push_back(make_row(sources, place,
                              static_cast<std::uint8_t>(key / pin_count),
                              key % pin_count));
}

acpi_row* row_at(std::vector<acpi_row>& rows, const pci_address& address,
                 unsigned pin) {
  auto row = std::find_if(rows.begin(), rows.end(), [&](const acpi_row& each) {
    return each.bus == address.bus && each.device_number == address.device &&
           each.pin == pin_letter(pin);
  });
  return row == rows.end() ? nullptr : &*row;
}

// A function with a pin goes on the row of its bus, device and pin, or,
// where there is none, up through the bridge its bus lies behind (as the
// join finds it), its pin swizzled, until a row holds it.
void attach_function(std::vector<acpi_row>& rows,
                     std::span<const pci_function> functions,
                     const bridge_index& bridges, std::size_t index) {
  const pci_function& function = functions[index];
  if (function.interrupt_pin == 0 || function.interrupt_pin > pin_count ||
      function.address.domain != 0)
    return;
  pci_address here = function.address;
  unsigned pin = function.interrupt_pin - 1U;
  // Each step goes to a bridge on a lower bus, so 256 steps end any walk.
  for (unsigned step = 0; step < bus_count; ++step) {
    if (acpi_row* row = row_at(rows, here, pin)) {
      row->functions.push_back(index);
      return;
    }
    const std::optional<std::size_t> bridge = bridges.upstream(here);
    if (!bridge) return;
    pin = swizzle(pin, here.device);
    here = functions[*bridge].address;
  }
}

}  // namespace

std::vector<acpi_row> build_rows(const row_sources& sources) {
  std::vector<acpi_row> rows;
  for (const scope_place& place :
       place_scopes(sources.plan, sources.shown.scopes, sources.functions))
    add_place_rows(rows, sources, place);
  const bridge_index bridges(sources.functions);
  for (std::size_t index = 0; index < sources.functions.size(); ++index)
    attach_function(rows, sources.functions, bridges, index);
  return rows;
}
