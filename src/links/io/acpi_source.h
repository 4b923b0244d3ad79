// SPDX-License-Identifier: MIT
// ACPI's answers about PCI interrupt routing, got by running ACPICA's
// acpiexec over the firmware's DSDT and SSDTs: the machine's own (from
// /sys/firmware/acpi/tables), a directory of table files, or an acpidump
// text file.  The tables are only evaluated, in acpiexec's simulation:
// nothing is written to the machine.
#ifndef QUELBAR_LINKS_ACPI_SOURCE_H_
#define QUELBAR_LINKS_ACPI_SOURCE_H_

#include <optional>
#include <string>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_session.h"

struct acpi_reading {
  std::string error;  // empty, or why ACPI could not be asked at all
  // Empty, or why a session's answer cannot be believed (a time or output
  // limit, a crash, the tables or the helper not loaded): then ACPI's
  // answers are unreadable as a whole, and `fills` is empty.
  std::string unreadable;
  session_plan plan;
  std::vector<acpi_fill> fills;
};

// Whether there are ACPI tables to compare with, and the tools to do it:
// at `path`, or without one the machine's own, readable.
bool acpi_at_hand(const std::optional<std::string>& path);

// Asks acpiexec, once for each register fill, about every _PRT and link
// device in the tables at `path` (a directory or an acpidump text file),
// or without one the machine's own.  On a terminal, a line on standard
// error says so while that takes longer than a second.
//
// The sessions' limits and the run's budget are acpi_limits', lowered
// where the environment lowers them (acpi_limits.h).
acpi_reading read_acpi(const std::optional<std::string>& path);

#endif  // QUELBAR_LINKS_ACPI_SOURCE_H_
