// SPDX-License-Identifier: MIT
// The checks of the table alone: its header (checksum, size, version,
// exclusive IRQs) and its entries and lines (bitmaps, system IRQs,
// repeated devices and slots).
#ifndef QUELBAR_LINKS_TABLE_CHECKS_H_
#define QUELBAR_LINKS_TABLE_CHECKS_H_

#include <span>
#include <vector>

#include "findings.h"
#include "interrupt_lines.h"
#include "routing_table.h"

// Appends to `found` what is wrong with `table`, whose lines are `lines`,
// in the order the checks run.
void check_table(const routing_table& table,
                 std::span<const interrupt_line> lines,
                 std::vector<finding>& found);

#endif  // QUELBAR_LINKS_TABLE_CHECKS_H_
