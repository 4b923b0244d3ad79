// SPDX-License-Identifier: MIT
// The pairing of the table's links with ACPI's lines, by use, and the
// verdict on each pin that follows from it.
#ifndef QUELBAR_LINKS_ACPI_PAIRING_H_
#define QUELBAR_LINKS_ACPI_PAIRING_H_

#include <optional>
#include <span>
#include <string>

#include "acpi_comparison.h"
#include "acpi_session.h"

// Whether ACPI routes the pin: on a link device, or a fixed interrupt.
bool routes(const acpi_side& side);

// What a side is paired by: its link device's path, or "GSI 16".
std::string pairing_key(const acpi_side& side);

// The pairs of `model` over the rows the table and ACPI both route; ties
// go to the first seen.
link_pairing pair_links(std::span<const acpi_row> rows, acpi_model model);

// The verdict on one side of `row` under the pairs of its model; none
// where ACPI could not be read, or neither routes the pin.
std::optional<agreement> judge(const acpi_row& row, const acpi_side& side,
                               const link_pairing& pairs);

// The worst of the models' verdicts: a pin that depends on the hardware
// in one of them, or differs in one, does so.
std::optional<agreement> worst(std::optional<agreement> first,
                               std::optional<agreement> second);

#endif  // QUELBAR_LINKS_ACPI_PAIRING_H_
