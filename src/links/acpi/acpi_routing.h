// SPDX-License-Identifier: MIT
// The table held against ACPI: for each device pin that either routes,
// the table's link and bitmap beside the ACPI link (or fixed global
// system interrupt) of each interrupt model, whether the two describe the
// same wire, and what is wrong where they do not.
//
// The table's links and ACPI's link devices are different names for the
// router's lines, so they are paired by use: a table link goes with the
// ACPI link most of its pins are on, and the other way round.  A pin is on
// the same line in both when its two links are each other's pair.
#ifndef QUELBAR_LINKS_ACPI_ROUTING_H_
#define QUELBAR_LINKS_ACPI_ROUTING_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "acpi_session.h"
#include "findings.h"
#include "pci_function.h"
#include "routing_table.h"

// The answers of one session, with the value its simulated registers
// were filled with.
struct acpi_fill {
  unsigned value = 0;
  session_answers answers;
};

// ACPI's side of one pin in one model.
struct acpi_side {
  enum class kind {
    none,        // no _PRT entry for the pin
    link,        // resource `index` of link device `link`
    gsi,         // fixed global system interrupt `index`
    varies,      // the _PRT's answer changes with the register fill
    unreadable,  // the _PRT could not be evaluated
  };
  kind what = kind::none;
  std::string link;
  std::uint64_t index = 0;
  // The IRQs the link's _PRS offers, and how they are signalled; none
  // known where _PRS failed or changes with the fill.
  std::optional<std::vector<std::uint32_t>> irqs;
  std::string signalling;
};

enum class agreement {
  same_line,
  differs,
  table_only,
  acpi_only,
  depends_on_hardware
};
const char* agreement_name(agreement value);  // "same-line", ...

struct acpi_row {
  // "00:05"; behind a bridge whose bus is not known, "00:06.0/02" (the
  // bridge, then the device) or the bridge's ACPI path and the device.
  std::string device;
  std::optional<std::uint8_t> bus;  // known: the row's functions can match
  std::uint8_t device_number = 0;
  char pin = 'A';
  std::optional<std::size_t> entry;  // the table's entry for bus:device
  std::uint8_t link = 0;             // 0: the table does not route the pin
  std::uint16_t bitmap = 0;
  acpi_side pic;
  acpi_side apic;
  std::vector<std::size_t> functions;  // present functions on the pin
  std::optional<agreement> agree;      // none where ACPI could not be read
};

struct acpi_problem {
  std::string where;    // the object
  std::string message;  // what went wrong, in which model
};

struct acpi_comparison {
  bool has_pic = false;  // the firmware has \_PIC: the models may differ
  std::vector<acpi_row> rows;
  std::vector<acpi_problem> unreadable;
  std::vector<acpi_problem> varying;
  std::vector<unsigned> fill_values;
};

// `fills` holds one or more sessions of the same plan; the first one's
// answers are the ones shown where all agree.
acpi_comparison compare_with_acpi(const routing_table& table,
                                  std::span<const pci_function> functions,
                                  const session_plan& plan,
                                  std::span<const acpi_fill> fills);

// The findings of the comparison; `devices_known` where functions were
// read (acpi-only then names each function).
std::vector<finding> check_acpi(std::span<const pci_function> functions,
                                const acpi_comparison& comparison,
                                bool devices_known);

#endif  // QUELBAR_LINKS_ACPI_ROUTING_H_
