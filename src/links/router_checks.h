// SPDX-License-Identifier: MIT
// The checks that only the router can show: the table's links against the
// registers the router has and what they hold, the router the table names
// against the one on the bus, and the on-chip functions the chipset routes
// through registers of their own against the table's entries for them.
#ifndef QUELBAR_LINKS_ROUTER_CHECKS_H_
#define QUELBAR_LINKS_ROUTER_CHECKS_H_

#include <vector>

#include "findings.h"

// Appends to `found` what the router's registers and IDs show wrong with
// the table of `input`, in the order the checks run.
void check_router_state(const wiring& input, std::vector<finding>& found);

#endif  // QUELBAR_LINKS_ROUTER_CHECKS_H_
