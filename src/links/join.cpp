// SPDX-License-Identifier: MIT
#include "join.h"

#include <bitset>
#include <limits>

#include "words.h"

namespace {

// An interrupt line register of 255 means "unknown or not connected".
constexpr unsigned irq_unassigned = 255;
constexpr unsigned bus_count = 256;

// The table describes the first PCI domain only: a function of any other
// matches no entry, whatever its bus and device.
std::optional<std::size_t> find_entry(const routing_table& table,
                                      const pci_address& address) {
  if (address.domain != 0) return std::nullopt;
  for (std::size_t index = 0; index < table.entries.size(); ++index)
    if (table.entries[index].bus == address.bus &&
        table.entries[index].device == address.device)
      return index;
  return std::nullopt;
}

bool contains(const bus_range& range, std::uint8_t bus) {
  return range.secondary <= bus && bus <= range.subordinate;
}

struct pin_path {
  std::optional<std::size_t> entry;  // none: no entry on the way up
  unsigned pin_index = 0;            // the pin at the last function reached
  std::vector<pci_address> via;
};

// Follows pin `pin_index` of `start` up through the bridges until an entry
// holds the bus and device it has reached.  Each step goes to a bus not yet
// visited, which ends any loop of bridges and bounds the walk at 256 steps.
pin_path follow_pin(const routing_table& table,
                    std::span<const pci_function> functions,
                    const pci_address& start, unsigned pin_index) {
  pin_path path;
  path.pin_index = pin_index;
  std::bitset<bus_count> visited;
  pci_address here = start;
  while (!(path.entry = find_entry(table, here))) {
    visited.set(here.bus);
    auto bridge = upstream_bridge(functions, here);
    if (!bridge || visited.test(functions[*bridge].address.bus)) break;
    path.pin_index = swizzle(path.pin_index, here.device);
    here = functions[*bridge].address;
    path.via.push_back(here);
  }
  return path;
}

verdict judge_irq(const pci_function& function, std::uint16_t bitmap) {
  if (function.msi == msi_use::yes) return verdict::msi;
  if (!function.irq || *function.irq == 0 || *function.irq == irq_unassigned)
    return verdict::no_irq;
  if (*function.irq >= legacy_irq_count) return verdict::apic;
  bool allowed = ((unsigned{bitmap} >> *function.irq) & 1U) != 0;
  return allowed ? verdict::in_bitmap : verdict::outside_bitmap;
}

function_route route_function(const routing_table& table,
                              std::span<const pci_function> functions,
                              std::size_t index) {
  const pci_function& function = functions[index];
  function_route route;
  route.function = index;
  if (reads_all_ones(function)) {
    route.result = verdict::gone;
    return route;
  }
  if (function.interrupt_pin > pin_count) {
    route.result = verdict::bad_pin;
    return route;
  }
  unsigned pin_index = function.interrupt_pin - 1U;
  route.pin = pin_letter(pin_index);
  pin_path path = follow_pin(table, functions, function.address, pin_index);
  route.via = std::move(path.via);
  if (!path.entry) {
    route.result = verdict::no_entry;
    return route;
  }
  route.entry = path.entry;
  route.entry_pin = pin_letter(path.pin_index);
  const table_pin& pin = table.entries[*path.entry].pins.at(path.pin_index);
  if (pin.link == 0) {
    route.result = verdict::not_connected;
    return route;
  }
  route.link = pin.link;
  route.bitmap = pin.bitmap;
  route.result = judge_irq(function, pin.bitmap);
  return route;
}

}  // namespace

std::optional<std::size_t> upstream_bridge(
    std::span<const pci_function> functions, const pci_address& address) {
  std::uint8_t bus = address.bus;
  std::optional<std::size_t> narrowest;
  unsigned narrowest_width = std::numeric_limits<unsigned>::max();
  for (std::size_t index = 0; index < functions.size(); ++index) {
    const pci_function& candidate = functions[index];
    if (!candidate.bridge || candidate.address.domain != address.domain)
      continue;
    const bus_range& range = *candidate.bridge;
    // Buses are numbered away from the root, so a bridge's own bus lies
    // below the buses behind it; one that claims otherwise is ignored.
    if (!contains(range, bus) || range.secondary <= candidate.address.bus)
      continue;
    if (range.secondary == bus) return index;
    unsigned width = unsigned{range.subordinate} - range.secondary;
    if (width < narrowest_width) {
      narrowest = index;
      narrowest_width = width;
    }
  }
  return narrowest;
}

const char* verdict_name(verdict result) {
  switch (result) {
    case verdict::gone:
      return "gone";
    case verdict::unused:
      return "unused";
    case verdict::lost:
      return "lost";
    case verdict::unknown:
      return "unknown";
    case verdict::bad_pin:
      return "bad-pin";
    case verdict::no_entry:
      return "no-entry";
    case verdict::not_connected:
      return "not-connected";
    case verdict::msi:
      return "msi";
    case verdict::no_irq:
      return "no-irq";
    case verdict::apic:
      return "apic";
    case verdict::in_bitmap:
      return "in-bitmap";
    case verdict::outside_bitmap:
      return "outside-bitmap";
  }
  return "?";
}

std::vector<function_route> route_functions(
    const routing_table& table, std::span<const pci_function> functions) {
  std::vector<function_route> routes;
  for (std::size_t index = 0; index < functions.size(); ++index)
    if (functions[index].interrupt_pin != 0) {
      routes.push_back(route_function(table, functions, index));
      routes.back().table_result = routes.back().result;
    }
  return routes;
}

unsigned swizzle(unsigned pin_index, unsigned device) {
  return (pin_index + device) % pin_count;
}

const pci_function* find_router(const routing_table& table,
                                std::span<const pci_function> functions) {
  constexpr unsigned function_bits = 3;
  constexpr unsigned function_mask = (1U << function_bits) - 1;
  pci_address router{
      .bus = table.router_bus,
      .device = static_cast<std::uint8_t>(table.router_devfn >> function_bits),
      .function =
          static_cast<std::uint8_t>(table.router_devfn & function_mask)};
  for (const pci_function& function : functions)
    if (function.address == router) return &function;
  return nullptr;
}

router_register read_router_register(const pci_function* router,
                                     std::uint8_t link) {
  if (router == nullptr) return {};
  const router_chipset* chipset =
      find_router_chipset({.vendor_id = router->vendor_id,
                           .device_id = router->device_id,
                           .class_id = router->class_id});
  return read_link_register(chipset, link, router->config);
}
