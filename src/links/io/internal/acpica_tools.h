// SPDX-License-Identifier: MIT
// ACPICA's tools (Debian's acpica-tools), run from the directory the
// build names (QUELBAR_ACPICA_BINDIR), never looked up in PATH:
// quelbar-links runs as root.
#ifndef QUELBAR_LINKS_ACPICA_TOOLS_H_
#define QUELBAR_LINKS_ACPICA_TOOLS_H_

#include <chrono>

inline constexpr const char* acpiexec = QUELBAR_ACPICA_BINDIR "/acpiexec";
inline constexpr const char* iasl = QUELBAR_ACPICA_BINDIR "/iasl";

// How long a run of any of them may take.  A session's firmware loops
// give up well before (acpi_source.cpp).
inline constexpr std::chrono::milliseconds acpica_limit{120000};

#endif  // QUELBAR_LINKS_ACPICA_TOOLS_H_
