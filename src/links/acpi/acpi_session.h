// SPDX-License-Identifier: MIT
// One acpiexec session over the firmware's ACPI tables: what to ask
// (session_plan.h) and what the answers were (session_answers.h).
//
// acpiexec's own evaluate cannot print a 128-entry _PRT (its result
// buffer overflows) and writes a link reference by its last name segment
// only; and each debugger command costs acpiexec an idle wait.  So one
// method of a small helper table loaded beside the firmware's asks
// everything in turn, printing each answer through Debug as records that
// carry the run's secret (helper_records.h), given to the method on the
// debugger's command line so that no table holds it, and the node address in
// each link reference is looked up in the `find` listing, which gives every
// node's full path.  Where the method stops in a query (an AML error, a
// BreakPoint), it is run again from the next one.
#ifndef QUELBAR_LINKS_ACPI_SESSION_H_
#define QUELBAR_LINKS_ACPI_SESSION_H_

#include "session_answers.h"
#include "session_plan.h"

#endif  // QUELBAR_LINKS_ACPI_SESSION_H_
