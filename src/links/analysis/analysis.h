// SPDX-License-Identifier: MIT
// What quelbar-links makes of its inputs: each function's route to its
// entry, the interrupt lines, and every finding, with the comparison with
// ACPI where ACPI's answers are given.  Inputs are values, so the driver,
// the tests and the fuzzers run the same steps over any of them.
#ifndef QUELBAR_LINKS_ANALYSIS_H_
#define QUELBAR_LINKS_ANALYSIS_H_

#include <optional>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_findings.h"
#include "acpi_session.h"
#include "findings.h"
#include "function_routes.h"
#include "interrupt_lines.h"
#include "kernel_routing.h"
#include "pci_function.h"
#include "route_in_use.h"
#include "routing_table.h"
#include "wiring.h"

// ACPI's answers to hold the table against: the plan of acpiexec's
// sessions and each session's answers, as compare_with_acpi takes them.
struct acpi_answers {
  session_plan plan;
  std::vector<acpi_fill> fills;
  // Empty, or why the sessions' answers cannot be believed: then `fills`
  // is empty and every pin's ACPI side is unreadable.
  std::string unreadable{};
};

struct analysis_input {
  routing_table table;
  std::vector<pci_function> functions;  // none with device_source::none
  device_source source = device_source::none;
  // The running kernel's routing: live, or from a bug report's files.
  std::optional<kernel_routing> kernel;
  std::optional<acpi_answers> acpi;  // where the table meets ACPI
};

struct analysis {
  routing_table table;
  std::vector<pci_function> functions;
  std::vector<function_route> routes;
  // The route in use of each of `routes`, which hold the IRQ and the
  // verdict it decides.
  std::vector<route_use> uses;
  std::vector<interrupt_line> lines;
  std::optional<kernel_routing> kernel;
  std::optional<acpi_comparison> acpi;  // where ACPI's answers were given
  std::vector<finding> findings;        // most severe first
};

// The routes, the routes in use, the lines and the checks of the wiring, then
// the comparison with ACPI and its findings among the others, each severity in
// the order the checks ran.
analysis analyse(analysis_input input);

#endif  // QUELBAR_LINKS_ANALYSIS_H_
