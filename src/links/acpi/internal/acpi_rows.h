// SPDX-License-Identifier: MIT
// The comparison's rows: one for each device pin, under each _PRT's
// place on PCI, that the table routes or ACPI lists in either model, with
// the table's link and bitmap, ACPI's side in each model and the present
// functions whose pin ends there.  The rows are not judged here.
#ifndef QUELBAR_LINKS_ACPI_ROWS_H_
#define QUELBAR_LINKS_ACPI_ROWS_H_

#include <span>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_problems.h"
#include "acpi_session.h"
#include "pci_function.h"
#include "routing_table.h"

struct row_sources {
  const routing_table& table;
  std::span<const pci_function> functions;
  const session_plan& plan;
  const session_answers& shown;  // the answers of the first fill
  const answer_variation& variation;
};

std::vector<acpi_row> build_rows(const row_sources& sources);

#endif  // QUELBAR_LINKS_ACPI_ROWS_H_
