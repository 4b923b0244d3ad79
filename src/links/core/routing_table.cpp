// SPDX-License-Identifier: MIT
#include "routing_table.h"

namespace {

// Copies a located table out of the BIOS window into plain values, taking only the entries inside
// the window, so that a table claiming more still yields those. The checksum is judged in a fixed
// order, the window's bounds first, so that it is computed only for a table that fits and that the
// test applies to.
checksum_state judge_checksum(const pir_header& header) {
  if (!header.fits_in_window()) return checksum_state::past_window;
  if (!header.checksum_applies()) return checksum_state::untested;
  return header.checksum_is_valid() ? checksum_state::valid
                                    : checksum_state::invalid;
}

table_entry copy_entry(const pir_entry& entry) {
  table_entry copied;
  copied.bus = entry.bus();
  // Drops the three function bits, as an entry covers a whole device: devfn 0x08 to 0x0f all give
  // device 1.
  copied.device = static_cast<std::uint8_t>(entry.devfn() >> 3U);
  copied.slot = entry.slot();
  copied.pins = {{{entry.link_a(), entry.irq_bitmap_a()},
                  {entry.link_b(), entry.irq_bitmap_b()},
                  {entry.link_c(), entry.irq_bitmap_c()},
                  {entry.link_d(), entry.irq_bitmap_d()}}};
  return copied;
}

}  // namespace

routing_table read_routing_table(const pir_header& header, bios_window window) {
  routing_table table;
  table.address = static_cast<std::uint32_t>(bios_window_base +
                                             header.window_offset(window));
  table.version_major = header.version_major();
  table.version_minor = header.version_minor();
  table.table_size = header.table_size();
  table.router_bus = header.router_bus();
  table.router_devfn = header.router_devfn();
  table.exclusive_irqs = header.exclusive_irqs();
  table.compatible_router = header.compatible_router();
  table.checksum = judge_checksum(header);
  table.entries.reserve(header.entries_in_window());
  for (std::size_t index = 0; index < header.entries_in_window(); ++index)
    table.entries.push_back(copy_entry(header.entry(index)));
  return table;
}
