// SPDX-License-Identifier: MIT
#include "function_routes.h"

#include <array>
#include <bitset>

#include "text_format.h"

namespace {

// An interrupt line register of 255 means "unknown or not connected".
constexpr unsigned irq_unassigned = 255;
constexpr unsigned bus_count = 256;

// Each verdict's name, in the order of the enum.
constexpr std::array verdict_names = {
    "gone", "bad-pin", "unused", "lost",      "no-entry",       "not-connected",
    "msi",  "no-irq",  "apic",   "in-bitmap", "outside-bitmap", "unknown",
};
static_assert(verdict_names.size() ==
              static_cast<std::size_t>(verdict::unknown) + 1);

// The entries by bus and device, the first of each, for the first PCI
// domain only: the table describes no other, so a function of any other
// matches no entry, whatever its bus and device.
class entry_index {
 public:
  explicit entry_index(const routing_table& table) {
    for (std::size_t index = table.entries.size(); index-- > 0;)
      first_[key(table.entries[index].bus, table.entries[index].device)] =
          index;
  }
  std::optional<std::size_t> find(const pci_address& address) const {
    if (address.domain != 0) return std::nullopt;
    return first_[key(address.bus, address.device)];
  }

 private:
  static constexpr std::size_t device_values = 256;
  static std::size_t key(std::uint8_t bus, std::uint8_t device) {
    return std::size_t{bus} * device_values + device;
  }
  std::vector<std::optional<std::size_t>> first_ =
      std::vector<std::optional<std::size_t>>(bus_count * device_values);
};

// What a walk up from a function needs, built once for all of them.
struct join_indexes {
  entry_index entries;
  bridge_index bridges;
};

struct pin_path {
  std::optional<std::size_t> entry;  // none: no entry on the way up
  unsigned pin_index = 0;            // the pin at the last function reached
  std::vector<pci_address> via;
};

// Follows pin `pin_index` of `start` up through the bridges until an entry
// holds the bus and device it has reached.  Each step goes to a bus not yet
// visited, which ends any loop of bridges and bounds the walk at 256 steps.
pin_path follow_pin(const join_indexes& indexes,
                    std::span<const pci_function> functions,
                    const pci_address& start, unsigned pin_index) {
  pin_path path;
  path.pin_index = pin_index;
  std::bitset<bus_count> visited;
  pci_address here = start;
  while (!(path.entry = indexes.entries.find(here))) {
    visited.set(here.bus);
    auto bridge = indexes.bridges.upstream(here);
    if (!bridge || visited.test(functions[*bridge].address.bus)) break;
    path.pin_index = swizzle(path.pin_index, here.device);
    here = functions[*bridge].address;
    path.via.push_back(here);
  }
  return path;
}

function_route route_function(const routing_table& table,
                              const join_indexes& indexes,
                              std::span<const pci_function> functions,
                              std::size_t index) {
  const pci_function& function = functions[index];
  function_route route;
  route.function = index;
  route.irq = function.irq;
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
  pin_path path = follow_pin(indexes, functions, function.address, pin_index);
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
  route.result = judge_irq(route.irq, function.msi, pin.bitmap);
  return route;
}

}  // namespace

namespace {

std::uint32_t bus_key(std::uint16_t domain, std::uint8_t bus) {
  constexpr unsigned bus_bits = 8;
  return (std::uint32_t{domain} << bus_bits) | bus;
}

// Buses are numbered away from the root, so a bridge's own bus lies below
// the buses behind it; one that claims otherwise is ignored.
bool leads_down(const pci_function& function) {
  return function.bridge && function.bridge->secondary > function.address.bus;
}

}  // namespace

bridge_index::bridge_index(std::span<const pci_function> functions)
    : functions_(functions) {
  for (std::size_t index = 0; index < functions.size(); ++index)
    if (leads_down(functions[index]))
      bridges_[functions[index].address.domain].push_back(index);
  for (const pci_function& function : functions) {
    const std::uint32_t key =
        bus_key(function.address.domain, function.address.bus);
    if (!answers_.contains(key))
      answers_.emplace(key, search(function.address));
  }
}

std::optional<std::size_t> bridge_index::search(
    const pci_address& address) const {
  const std::uint8_t bus = address.bus;
  const auto bridges = bridges_.find(address.domain);
  if (bridges == bridges_.end()) return std::nullopt;
  std::optional<std::size_t> narrowest;
  unsigned narrowest_width = bus_count;
  for (const std::size_t index : bridges->second) {
    const bus_range& range = *functions_[index].bridge;
    if (bus < range.secondary || bus > range.subordinate) continue;
    if (range.secondary == bus) return index;
    const unsigned width = unsigned{range.subordinate} - range.secondary;
    if (width < narrowest_width) {
      narrowest = index;
      narrowest_width = width;
    }
  }
  return narrowest;
}

std::optional<std::size_t> bridge_index::upstream(
    const pci_address& address) const {
  const auto known = answers_.find(bus_key(address.domain, address.bus));
  if (known != answers_.end()) return known->second;
  return search(address);
}

const char* verdict_name(verdict result) {
  const auto index = static_cast<std::size_t>(result);
  return index < verdict_names.size() ? verdict_names.at(index) : "?";
}

verdict judge_irq(std::optional<unsigned> irq, msi_use msi,
                  std::uint16_t bitmap) {
  if (msi == msi_use::yes) return verdict::msi;
  if (!irq || *irq == 0 || *irq == irq_unassigned) return verdict::no_irq;
  if (*irq >= legacy_irq_count) return verdict::apic;
  bool allowed = ((unsigned{bitmap} >> *irq) & 1U) != 0;
  return allowed ? verdict::in_bitmap : verdict::outside_bitmap;
}

bool judged_by_irq(verdict result) {
  return result == verdict::msi || result == verdict::no_irq ||
         result == verdict::apic || result == verdict::in_bitmap ||
         result == verdict::outside_bitmap;
}

std::optional<unsigned> line_irq(const function_route& route) {
  if (route.result == verdict::gone || route.result == verdict::unused ||
      route.result == verdict::msi || !route.irq)
    return std::nullopt;
  if (*route.irq == 0 || *route.irq >= legacy_irq_count) return std::nullopt;
  return route.irq;
}

std::vector<function_route> route_functions(
    const routing_table& table, std::span<const pci_function> functions) {
  const join_indexes indexes{entry_index(table), bridge_index(functions)};
  std::vector<function_route> routes;
  for (std::size_t index = 0; index < functions.size(); ++index)
    if (functions[index].interrupt_pin != 0) {
      routes.push_back(route_function(table, indexes, functions, index));
      routes.back().table_result = routes.back().result;
    }
  return routes;
}

unsigned swizzle(unsigned pin_index, unsigned device) {
  return (pin_index + device) % pin_count;
}
