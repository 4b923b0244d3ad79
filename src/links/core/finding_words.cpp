// SPDX-License-Identifier: MIT
#include "finding_words.h"

#include <map>
#include <optional>

#include "pci_function.h"
#include "text_format.h"

namespace {

// The entries of the table grouped by `key`, groups in order of first
// appearance, where the key is not none.
template <typename Key>
std::vector<std::vector<std::size_t>> entries_by(
    const routing_table& table, std::optional<Key> (*key)(const table_entry&)) {
  // Holds each key's index in `groups`. The map itself is sorted by key, so the order of first
  // appearance is kept by `groups` alone.
  std::map<Key, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    auto value = key(table.entries[index]);
    if (!value) continue;
    // For a key seen before, try_emplace keeps the old index; for a new one it stores the index of
    // the group added next. Keys 3, 5, 3 give the groups {0, 2} and {1}.
    auto [place, added] = group_of.try_emplace(*value, groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(index);
  }
  return groups;
}

std::optional<unsigned> bus_and_device(const table_entry& entry) {
  constexpr unsigned bus_shift = 8;
  // Bus 1, device 3 gives 0x103; a device number up to 255 cannot run into the bus.
  return (unsigned{entry.bus} << bus_shift) | entry.device;
}

std::optional<unsigned> slot_number(const table_entry& entry) {
  // Entries with slot 0 join no group, so several of them never look like one slot repeated.
  if (entry.slot == 0) return std::nullopt;
  return entry.slot;
}

}  // namespace

std::string entry_location(const table_entry& entry) {
  return bus_device(entry.bus, entry.device);
}

std::string entry_name(const table_entry& entry) {
  return "entry " + entry_location(entry);
}

std::vector<std::vector<std::size_t>> entries_by_device(
    const routing_table& table) {
  return entries_by(table, &bus_and_device);
}

std::vector<std::vector<std::size_t>> entries_by_slot(
    const routing_table& table) {
  return entries_by(table, &slot_number);
}

std::string logs(bool read) { return read ? "logged" : "would log"; }

std::string id_of(std::uint16_t vendor, std::uint16_t device) {
  return hex(vendor, 4) + ":" + hex(device, 4);
}

pci_address router_address(const routing_table& table) {
  constexpr unsigned function_bits = 3;
  // The device sits above three bits of function: 0xfa gives device 31 and function 2. The domain
  // is not set here and keeps its default.
  return {
      .bus = table.router_bus,
      .device = static_cast<std::uint8_t>(table.router_devfn >> function_bits),
      .function = static_cast<std::uint8_t>(table.router_devfn &
                                            ((1U << function_bits) - 1))};
}
