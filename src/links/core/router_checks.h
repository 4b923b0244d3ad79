// SPDX-License-Identifier: MIT
// The checks of the router: the function the table names for it (there,
// a bridge, the IDs the table gives); and those only the router can show:
// the table's links against the registers the router has and what they
// hold, the router the table names against the one on the bus, and the
// on-chip functions the chipset routes through registers of their own
// against the table's entries for them.
#ifndef QUELBAR_LINKS_ROUTER_CHECKS_H_
#define QUELBAR_LINKS_ROUTER_CHECKS_H_

#include <vector>

#include "findings.h"
#include "wiring.h"

// Appends to `found` what is wrong with the function at the table's
// router address: none there, not a bridge, or IDs other than the table
// names as compatible.
void check_named_router(const wiring& input, std::vector<finding>& found);

// Appends to `found` what the router's registers and IDs show wrong with
// the table of `input`, in the order the checks run.
void check_router_state(const wiring& input, std::vector<finding>& found);

#endif  // QUELBAR_LINKS_ROUTER_CHECKS_H_
