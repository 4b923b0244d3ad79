// SPDX-License-Identifier: MIT
// The table held against ACPI: for each device pin that either routes,
// the table's link and bitmap beside the ACPI link (or fixed global
// system interrupt) of each interrupt model, whether the two describe the
// same wire, and what could not be compared.
//
// The table's links and ACPI's link devices are different names for the
// router's lines, so they are paired by use: a table link goes with the
// ACPI link most of its pins are on, and the other way round.  A pin is on
// the same line in both when its two links are each other's pair.
#ifndef QUELBAR_LINKS_ACPI_COMPARISON_H_
#define QUELBAR_LINKS_ACPI_COMPARISON_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "acpi_session.h"
#include "pci_function.h"
#include "routing_table.h"

// The answers of one session, with the value its simulated registers
// were filled with.
struct acpi_fill {
  unsigned value = 0;
  session_answers answers;
};

enum class agreement {
  same_line,
  differs,
  table_only,
  acpi_only,
  depends_on_hardware
};
const char* agreement_name(agreement value);  // "same-line", ...

// Whether a _PRT's fixed global system interrupt can be an I/O APIC's
// input: ACPI numbers them in 32 bits (the MADT's bases, the interrupt
// descriptors), so no I/O APIC has one past that.
inline constexpr std::uint64_t most_gsi = 0xFFFFFFFFU;
inline bool gsi_in_range(std::uint64_t gsi) { return gsi <= most_gsi; }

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
  std::optional<agreement> agree;  // this model's verdict on the pin
};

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
  // False on a segment other than 0, which the table does not describe:
  // shown, not judged.
  bool compared = true;
};

// The pairs of one model: each table link with the ACPI line most of its
// pins are on, and each ACPI line with the table link most of its pins
// have.  An ACPI line is keyed by its link device's path, or "GSI 16".
struct link_pairing {
  std::map<std::uint8_t, std::string> acpi_of;
  std::map<std::string, std::uint8_t> table_of;
};

struct acpi_problem {
  std::string where;    // the object
  std::string message;  // what went wrong, in which model
};

struct acpi_comparison {
  bool has_pic = false;  // the firmware has \_PIC: the models may differ
  std::vector<acpi_row> rows;
  link_pairing pic_pairing;
  link_pairing apic_pairing;
  std::vector<acpi_problem> unreadable;
  std::vector<acpi_problem> varying;
  // A host bridge's _BBN past 255, and fixed GSIs past any I/O APIC's.
  std::vector<acpi_problem> bus_out_of_range;
  std::vector<acpi_problem> gsi_out_of_range;
  std::vector<unsigned> fill_values;
};

// `fills` holds one or more sessions of the same plan; the first one's
// answers are the ones shown where all agree.
acpi_comparison compare_with_acpi(const routing_table& table,
                                  std::span<const pci_function> functions,
                                  const session_plan& plan,
                                  std::span<const acpi_fill> fills);

// Where ACPI's answers cannot be believed as a whole (`why`): a row for
// each pin the table routes, its ACPI sides unreadable, and one problem.
acpi_comparison unreadable_comparison(const routing_table& table,
                                      const std::string& why);

// A row's side, and a comparison's pairing, in `model`.
const acpi_side& side_in(const acpi_row& row, acpi_model model);
const link_pairing& pairing_in(const acpi_comparison& comparison,
                               acpi_model model);

#endif  // QUELBAR_LINKS_ACPI_COMPARISON_H_
