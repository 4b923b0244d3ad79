// SPDX-License-Identifier: MIT
// Where the pins of each _PRT sit on PCI: the bus behind its device (a
// host bridge's _BBN, or the secondary bus of the bridge function at its
// _ADR), and how the comparison's rows for it are labelled.
#ifndef QUELBAR_LINKS_ACPI_SCOPES_H_
#define QUELBAR_LINKS_ACPI_SCOPES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "acpi_session.h"
#include "pci_function.h"

struct scope_place {
  std::optional<std::uint8_t> bus;   // none: not known
  std::string prefix;                // the row label before the device number
  std::optional<std::size_t> scope;  // none: ACPI has no _PRT for bus 0
  // False under a host bridge on a segment other than 0 (which the table
  // does not describe) or with a _BBN past 255: shown, not compared.
  bool compared = true;
};

// The bus numbers of one segment.
inline constexpr std::uint64_t most_bus_number = 0xFF;

// One place for each of the plan's scopes, in its order, after one for
// bus 0 where no _PRT is known to be there.  Without the functions only a
// host bridge's bus is known.  A host bridge on segment S (_SEG) labels
// its rows "SSSS:BB:", and the bridges below it theirs by path.
std::vector<scope_place> place_scopes(const session_plan& plan,
                                      const std::vector<scope_answer>& answers,
                                      std::span<const pci_function> functions);

#endif  // QUELBAR_LINKS_ACPI_SCOPES_H_
