// SPDX-License-Identifier: MIT
#include "all_checks.h"

#include "function_checks.h"
#include "router_checks.h"
#include "table_checks.h"

// Runs the checks its input allows: those of the table need a table that was found, those of the
// functions a device source, and the two router checks need both.
std::vector<finding> check_wiring(const wiring& input) {
  std::vector<finding> found;
  if (input.table.found) check_table(input.table, input.lines, found);
  if (input.source != device_source::none) {
    if (input.table.found) check_named_router(input, found);
    check_functions(input, found);
    if (input.table.found) check_router_state(input, found);
  }
  if (input.source != device_source::none && input.kernel != nullptr)
    found.push_back({severity::note, finding_code::routing, about_kernel(),
                     describe_routing(*input.kernel)});
  // Sorted last, so the routing note is ordered with the rest.
  most_severe_first(found);
  return found;
}
