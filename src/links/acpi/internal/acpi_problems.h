// SPDX-License-Identifier: MIT
// What of ACPI's answers cannot be compared: the objects that could not
// be evaluated, and the answers that change with what the simulated
// registers were filled with (those depend on the hardware).
#ifndef QUELBAR_LINKS_ACPI_PROBLEMS_H_
#define QUELBAR_LINKS_ACPI_PROBLEMS_H_

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_session.h"

// Which answers change from one fill to another, by model (0: PIC,
// 1: APIC) and in the plan's order: a _PRT (or its scope's _ADR or _BBN),
// and a link's _PRS.  A link's _STA reads the router's register on most
// boards, so its changing says nothing.
struct answer_variation {
  std::array<std::vector<bool>, 2> routings;
  std::array<std::vector<bool>, 2> links;

  bool routing_varies(acpi_model model, std::size_t scope) const;
  bool link_varies(acpi_model model, std::size_t link) const;
};

// `fills` holds one or more sessions of `plan`, the first one shown.
answer_variation find_variation(const session_plan& plan,
                                std::span<const acpi_fill> fills);

// A problem for each _PRT and link that varies, named as `shown` names
// them.
std::vector<acpi_problem> varying_problems(
    const session_plan& plan, const session_answers& shown,
    const answer_variation& variation, std::span<const unsigned> fill_values);

// A problem for each name the plan refused and each answer in `shown`
// that failed.
std::vector<acpi_problem> unreadable_problems(const session_plan& plan,
                                              const session_answers& shown);

// A problem for each host bridge whose _BBN is past a segment's 256 buses
// (its pins are not compared).
std::vector<acpi_problem> bus_problems(const session_plan& plan,
                                       const session_answers& shown);

// A problem for each _PRT entry, in each model, whose fixed global system
// interrupt is past any I/O APIC's (gsi_in_range).
std::vector<acpi_problem> gsi_problems(const session_plan& plan,
                                       const session_answers& shown);

#endif  // QUELBAR_LINKS_ACPI_PROBLEMS_H_
