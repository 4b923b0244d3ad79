// SPDX-License-Identifier: MIT
// The routing table report: the header's fields with their offsets, then one
// line for every connected interrupt pin of every slot entry; and the warning
// about a damaged table that comes before it.
#ifndef QUELBAR_REPORT_H_
#define QUELBAR_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pir_table.h"

// Writes the one-line warning about what is wrong with `table`
// (table_damage) to `err`, or nothing for a sound table.
void warn_if_damaged(const pir_header& table, std::FILE* err);

// Writes the whole report of `table`, found in `window`, to `out`.  Lists the
// entries that lie inside the window, and shows a header field that lies
// outside it as "outside the BIOS area".
void dump_pir_table(const pir_header& table, bios_window window,
                    std::FILE* out);

// Writes the line of pin `pin` ('A' to 'D') of entry number `index`, or
// nothing when the pin is not connected (its link value is 0).
void print_irq_line(std::size_t index, const pir_entry& entry, char pin,
                    std::uint8_t link, std::uint16_t irq_bitmap,
                    std::FILE* out);

// Writes the IRQ numbers set in `irq_bitmap`, ascending and separated by
// blanks, or "none"; no line end.
void pci_print_irqmask(std::uint16_t irq_bitmap, std::FILE* out);

// The chipset name of a compatible interrupt router (PCI device ID in the
// high half, vendor ID in the low half), or "unknown chipset".
const char* lookup_southbridge(std::uint32_t compatible_router);

#endif  // QUELBAR_REPORT_H_
