// SPDX-License-Identifier: MIT
// What is wrong where the table and ACPI are held against each other:
// pins they put on different lines, pins only one of them routes, IRQs an
// ACPI link offers that the table's bitmap forbids, and what of ACPI
// could not be compared.
#ifndef QUELBAR_LINKS_ACPI_FINDINGS_H_
#define QUELBAR_LINKS_ACPI_FINDINGS_H_

#include <span>
#include <vector>

#include "acpi_comparison.h"
#include "findings.h"
#include "pci_function.h"

// The findings of the comparison, most severe first; `devices_known`
// where functions were read (acpi-only then names each function).
std::vector<finding> check_acpi(std::span<const pci_function> functions,
                                const acpi_comparison& comparison,
                                bool devices_known);

// The findings where the BIOS area holds no table to compare with: that
// ACPI's routing stands alone, and what of it could not be evaluated.
std::vector<finding> check_acpi_alone(const acpi_comparison& comparison);

#endif  // QUELBAR_LINKS_ACPI_FINDINGS_H_
