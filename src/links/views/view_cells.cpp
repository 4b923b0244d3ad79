// SPDX-License-Identifier: MIT
#include "view_cells.h"

#include <algorithm>
#include <cstdio>

#include "text_format.h"

// Formats the cells and texts that the view builders share. A value that is unknown or missing
// comes back as a default cell, the variant's empty state, and not as a zero, false or empty
// string. Functions and table entries are looked up by index, so callers must pass the lists those
// indices belong to.
bool other_domains(std::span<const pci_function> functions) {
  return std::ranges::any_of(functions, [](const pci_function& function) {
    return function.address.domain != 0;
  });
}

std::string id_text(const pci_function& function) {
  // sizeof counts the closing NUL, so the ten bytes hold two four-digit IDs and the colon.
  std::array<char, sizeof "ffff:ffff"> text{};
  std::snprintf(text.data(), text.size(), "%04x:%04x",
                unsigned{function.vendor_id}, unsigned{function.device_id});
  return text.data();
}

std::string pin_cell(const routing_table& table, const entry_pin& pin) {
  const table_entry& entry = table.entries.at(pin.entry);
  std::string location = entry.slot == 0 ? std::string("embedded")
                                         : "slot " + std::to_string(entry.slot);
  return bus_device(entry.bus, entry.device) + " " + pin.pin + " " + location;
}

std::vector<std::string> function_addresses(
    std::span<const pci_function> functions,
    std::span<const std::size_t> indices) {
  std::vector<std::string> addresses;
  for (std::size_t index : indices)
    addresses.push_back(format_address(functions[index].address));
  return addresses;
}

cell routed_cell(const interrupt_line& line) {
  // An unknown register and one that routes nowhere give the same empty cell.
  if (!line.routed.known || !line.routed.routed) return {};
  return std::uint64_t{line.routed.irq};
}

cell msi_cell(msi_use msi) {
  // Must come before the comparison below, which would turn unknown into false.
  if (msi == msi_use::unknown) return {};
  return msi == msi_use::yes;
}

cell optional_number(const std::optional<unsigned>& value) {
  // A present 0 is still written as a number.
  if (!value) return {};
  return std::uint64_t{*value};
}

cell text_or_nothing(const std::string& text) {
  if (text.empty()) return {};
  return text;
}
