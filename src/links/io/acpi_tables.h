// SPDX-License-Identifier: MIT
// The firmware's DSDT and SSDTs, found and copied into a private
// directory: from the machine (/sys/firmware/acpi/tables), a directory of
// table files, or an acpidump text file split by ACPICA's acpixtract.
#ifndef QUELBAR_LINKS_ACPI_TABLES_H_
#define QUELBAR_LINKS_ACPI_TABLES_H_

#include <optional>
#include <string>
#include <vector>

#include "work_directory.h"

// Whether there are tables to read at `path`, or without one the
// machine's own.
bool tables_at_hand(const std::optional<std::string>& path);

// Copies the tables at `path` (a directory or an acpidump text file), or
// without one the machine's, into `work`; returns their names there, the
// DSDT first and then the SSDTs in the order of their files' names
// ("SSDT2" before "SSDT10").  Nothing, and `error` set, where there is no
// DSDT, more than one, or a file cannot be read.
std::vector<std::string> gather_tables(const std::optional<std::string>& path,
                                       const work_directory& work,
                                       std::string& error);

#endif  // QUELBAR_LINKS_ACPI_TABLES_H_
