// SPDX-License-Identifier: MIT
// The checks of the functions present against the table and of their
// routes in use: each function's route to its line, entries no function
// is at, the IRQs of the functions on each line against one another,
// interrupts that arrive where the kernel does not listen, IRQs the kernel
// gave up on, and functions that are gone.
#ifndef QUELBAR_LINKS_FUNCTION_CHECKS_H_
#define QUELBAR_LINKS_FUNCTION_CHECKS_H_

#include <vector>

#include "findings.h"
#include "wiring.h"

// Appends to `found` what is wrong with the functions of `input` against
// its table, in the order the checks run.  A dump's IRQs may be stale, so
// what is an error live is a warning from a dump.
void check_functions(const wiring& input, std::vector<finding>& found);

#endif  // QUELBAR_LINKS_FUNCTION_CHECKS_H_
