// SPDX-License-Identifier: MIT
// The run of every check of the wiring: those of the table alone
// (table_checks.h), those of the router the table names and its registers
// (router_checks.h), those of the functions present against the table and
// their routes in use (function_checks.h), and the note on how the kernel
// routes.
#ifndef QUELBAR_LINKS_ALL_CHECKS_H_
#define QUELBAR_LINKS_ALL_CHECKS_H_

#include <vector>

#include "findings.h"
#include "wiring.h"

// Every finding, most severe first; in one severity, in the order the
// checks run.
std::vector<finding> check_wiring(const wiring& input);

#endif  // QUELBAR_LINKS_ALL_CHECKS_H_
