// SPDX-License-Identifier: MIT
// The analysis runs the join, the lines and the checks in order, and puts
// the comparison with ACPI's findings among the others by severity.
#include "analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine.h"

namespace {

using codes = std::vector<std::string>;

// A table whose header is left unset (an error for its size, a warning
// for its version), no router, a slot that routes, and a function in a
// slot the table lacks.
analysis_input small_machine() {
  analysis_input input;
  input.table.entries = {entry_at(0, 3, 3, {0x60, 0x61, 0x62, 0x63})};
  input.functions = {function_at({.bus = 0, .device = 3}, 1, 10),
                     function_at({.bus = 0, .device = 9}, 1, 11)};
  input.source = device_source::dump;
  return input;
}

// ACPI that could not evaluate one _PRT (a warning) and routes none of the
// table's pins (a note for each).
acpi_answers unreadable_acpi() {
  acpi_answers answers;
  answers.plan.refused = {"\\_SB.PCI0._PRT"};
  answers.fills = {{0x00, {}}};
  return answers;
}

codes codes_of(const analysis& run) {
  codes found;
  for (const finding& item : run.findings)
    found.emplace_back(finding_code_name(item.code));
  return found;
}

TEST(Analysis, RoutesLinesAndFindings) {
  const analysis run = analyse(small_machine());
  ASSERT_EQ(run.routes.size(), 2U);
  EXPECT_EQ(run.routes[0].result, verdict::in_bitmap);
  EXPECT_EQ(run.routes[1].result, verdict::no_entry);
  EXPECT_EQ(run.lines.size(), 4U);
  EXPECT_FALSE(run.acpi);
  EXPECT_EQ(codes_of(run),
            (codes{"size", "version", "router-missing", "no-entry"}));
}

// ACPI's findings go after the wiring's of the same severity, ahead of
// those of a lesser one.
TEST(Analysis, AcpiFindingsAmongTheOthersBySeverity) {
  analysis_input input = small_machine();
  input.source = device_source::live;
  input.kernel = kernel_routing{.acpi_tables = true, .acpi_routes = true};
  input.acpi = unreadable_acpi();
  const analysis run = analyse(std::move(input));
  ASSERT_TRUE(run.acpi);
  EXPECT_EQ(run.acpi->unreadable.size(), 1U);
  EXPECT_EQ(codes_of(run),
            (codes{"size", "version", "router-missing", "no-entry",
                   "acpi-unreadable", "routing", "table-only", "table-only",
                   "table-only", "table-only"}));
}

}  // namespace
