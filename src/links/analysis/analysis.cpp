// SPDX-License-Identifier: MIT
#include "analysis.h"

#include <utility>

#include "all_checks.h"

namespace {

// Turns the inputs into one analysis in a fixed order: routes, the router, the routes in use, the
// lines, then the wiring checks, with the earlier results handed on through `run`. ACPI's
// comparison comes last and adds its findings to those already there.
void compare_with(const acpi_answers& answers, device_source source,
                  analysis& run) {
  run.acpi = answers.unreadable.empty()
                 ? compare_with_acpi(run.table, run.functions, answers.plan,
                                     answers.fills)
                 : unreadable_comparison(run.table, answers.unreadable);
  std::vector<finding> found =
      run.table.found
          ? check_acpi(run.functions, *run.acpi, source != device_source::none)
          : check_acpi_alone(*run.acpi);
  run.findings.insert(run.findings.end(), found.begin(), found.end());
  // The sort is stable, so in one severity ACPI's findings stay behind the wiring's.
  most_severe_first(run.findings);
}

}  // namespace

analysis analyse(analysis_input input) {
  analysis run;
  run.table = std::move(input.table);
  run.functions = std::move(input.functions);
  run.kernel = std::move(input.kernel);
  run.routes = route_functions(run.table, run.functions);
  // Points into `run.kernel`, which must stay in place while the checks read it; null means no
  // kernel's routing was given.
  const kernel_routing* kernel = run.kernel ? &*run.kernel : nullptr;
  const table_router router = find_table_router(run.table, run.functions);
  run.uses = decide_routes(run.functions, run.routes, router, kernel);
  run.lines = collect_lines(run.table, run.routes, router);
  run.findings = check_wiring({run.table, run.functions, run.routes, run.lines,
                               router, input.source, kernel, run.uses});
  if (input.acpi) compare_with(*input.acpi, input.source, run);
  return run;
}
