// SPDX-License-Identifier: MIT
// The helper table loaded beside the firmware's: one method that asks a
// session's queries in turn from the number it is given, printing each
// answer through Debug as records tagged with the run's secret, which it
// is given as its second argument (helper_records.h), and the two methods that
// write a _PRT's records and a value's.  Written as ASL, for iasl.
#ifndef QUELBAR_LINKS_ACPI_HELPER_TABLE_ASL_H_
#define QUELBAR_LINKS_ACPI_HELPER_TABLE_ASL_H_

#include <string>
#include <string_view>

#include "session_plan.h"

// Whether `path` is one that ASL and the debugger's command line take as
// one name: "\" and segments of up to four of A-Z, 0-9 and "_", not led by
// a digit.  Anything else (a repaired name, a blank, a line break) is
// refused, as it would go into the helper's source and into the session's
// commands.
bool plain_acpi_path(std::string_view path);

// The helper's three methods: the one the session evaluates, and the
// writers of a _PRT's records and of a value's.
struct helper_names {
  std::string main;
  std::string routing;
  std::string value;
};

// The helper table of `plan` (its queries, whether the firmware has
// \_PIC) with its methods named `names`; it holds nothing of the secret.
std::string helper_table_asl(const session_plan& plan,
                             const helper_names& names);

#endif  // QUELBAR_LINKS_ACPI_HELPER_TABLE_ASL_H_
