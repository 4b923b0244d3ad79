// SPDX-License-Identifier: MIT
// What the checks' messages share: how a finding names an entry and the
// OSes that route through the table, and the entries taken a device or a
// slot at a time.
#ifndef QUELBAR_LINKS_FINDING_WORDS_H_
#define QUELBAR_LINKS_FINDING_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pci_function.h"
#include "routing_table.h"

// "00:03": the bus and device an entry is for.
std::string entry_location(const table_entry& entry);
// "entry 00:03".
std::string entry_name(const table_entry& entry);

// Who routes through the table, as a message names them.
inline constexpr const char* table_users =
    "an OS that routes through the table (DOS, Windows 9x, Linux with "
    "acpi=off noapic)";

// "logged" where the tool has read the kernel's line, "would log"
// otherwise.
std::string logs(bool read);

// "8086:7000": a vendor and a device ID.
std::string id_of(std::uint16_t vendor, std::uint16_t device);
// The address the table gives its router.
pci_address router_address(const routing_table& table);

// Indices of the table's entries, a group for each bus and device, groups
// in order of first appearance.
std::vector<std::vector<std::size_t>> entries_by_device(
    const routing_table& table);
// The same for each slot number, leaving out slot 0 (built into the
// board), which any number of entries may name.
std::vector<std::vector<std::size_t>> entries_by_slot(
    const routing_table& table);

#endif  // QUELBAR_LINKS_FINDING_WORDS_H_
