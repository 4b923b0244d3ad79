// SPDX-License-Identifier: MIT
// The routing table as plain values: what the join and the checks need of
// the "$PIR" table, copied out of the BIOS window once, so that they can be
// tested and fuzzed over records instead of bytes.
#ifndef QUELBAR_LINKS_ROUTING_TABLE_H_
#define QUELBAR_LINKS_ROUTING_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pir_table.h"

// One interrupt pin of an entry: its link value (0: not connected) and the
// IRQs it may be routed to (bit n: IRQ n).
struct table_pin {
  std::uint8_t link = 0;
  std::uint16_t bitmap = 0;
  bool operator==(const table_pin&) const = default;
};

struct table_entry {
  std::uint8_t bus = 0;
  std::uint8_t device = 0;          // devfn >> 3; the function bits are ignored
  std::uint8_t slot = 0;            // 0: built into the board
  std::array<table_pin, 4> pins{};  // INTA# to INTD#
  bool operator==(const table_entry&) const = default;
};

// How the table's checksum stands, as quelbar judges it.
enum class checksum_state {
  valid,
  invalid,
  untested,     // not version 1.0, or a size that is not tested
  past_window,  // the table runs past the window's end
};

struct routing_table {
  // False where the window holds no table: this one is empty, and only
  // the checks that need no table run.
  bool found = true;
  std::uint32_t address = 0;  // physical address of its first byte
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint16_t table_size = 0;
  std::uint8_t router_bus = 0;
  std::uint8_t router_devfn = 0;
  std::uint16_t exclusive_irqs = 0;
  std::uint32_t compatible_router = 0;  // vendor ID low, device ID high
  checksum_state checksum = checksum_state::untested;
  // The entries that lie inside the window, in table order.
  std::vector<table_entry> entries;
};

// Copies the located table out of `window`.
routing_table read_routing_table(const pir_header& header, bios_window window);

#endif  // QUELBAR_LINKS_ROUTING_TABLE_H_
