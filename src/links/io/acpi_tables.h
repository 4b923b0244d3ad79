// SPDX-License-Identifier: MIT
// The firmware's DSDT and SSDTs, found and copied into a private
// directory: from the machine (/sys/firmware/acpi/tables), a directory of
// table files, one DSDT's file, or acpidump's text (acpidump_text.h).
#ifndef QUELBAR_LINKS_ACPI_TABLES_H_
#define QUELBAR_LINKS_ACPI_TABLES_H_

#include <optional>
#include <string>
#include <vector>

#include "work_directory.h"

// Whether there are tables to read at `path`, or without one the
// machine's own.
bool tables_at_hand(const std::optional<std::string>& path);

// Copies the tables at `path` (a directory, a DSDT's file or acpidump's
// text), or without one the machine's, into `work`; returns their names
// there, the DSDT first and then the SSDTs in the order of their files'
// names ("SSDT2" before "SSDT10") or of the text.  In a directory, what is
// not a regular file holding a DSDT or an SSDT is passed over.  Nothing,
// and `error` set (one line naming `path` and what to give instead),
// where there is no DSDT or more than one, the file is another table or
// neither a table nor acpidump's text, or a file cannot be read.
std::vector<std::string> gather_tables(const std::optional<std::string>& path,
                                       const work_directory& work,
                                       std::string& error);

#endif  // QUELBAR_LINKS_ACPI_TABLES_H_
