// SPDX-License-Identifier: MIT
// The views of quelbar-links as typed tables: named columns and rows
// of values.  How a value is written (aligned text, raw, JSON) is the
// output module's business; this one only says what the values are.
#ifndef QUELBAR_LINKS_VIEWS_H_
#define QUELBAR_LINKS_VIEWS_H_

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "acpi_comparison.h"
#include "findings.h"
#include "join.h"
#include "lines.h"
#include "pci_function.h"
#include "routing_table.h"

// How a column's values are typed.  In text, a link is "0x60"; in JSON
// every number is a JSON number.  Lists are blank-separated in text and
// arrays in JSON.
enum class column_type {
  text,     // std::string
  number,   // std::uint64_t, decimal in text
  link,     // std::uint64_t, "0x%02x" in text
  boolean,  // bool, "yes"/"no" in text
  numbers,  // std::vector<std::uint64_t>
  texts,    // std::vector<std::string>
};

struct column {
  const char* name;         // upper case: "LINK"; JSON keys are lower case
  const char* description;  // one line for --help
  column_type type;
  bool shown_by_default;
};

// A value, or nothing (empty in text, null in JSON).
using cell = std::variant<std::monostate, std::string, std::uint64_t, bool,
                          std::vector<std::uint64_t>, std::vector<std::string>>;

struct view {
  const char* name;   // the JSON array: "links", "devices", "findings", "acpi"
  const char* title;  // the title line over it in --all
  std::span<const column> columns;
  std::vector<std::vector<cell>> rows;  // one cell per column, in order
};

// The columns of each view, for --help and -o, whatever the data.
std::span<const column> lines_columns();
std::span<const column> devices_columns();
std::span<const column> findings_columns();
std::span<const column> acpi_columns();

view lines_view(const routing_table& table,
                std::span<const pci_function> functions,
                std::span<const interrupt_line> lines);
view devices_view(const routing_table& table,
                  std::span<const pci_function> functions,
                  std::span<const function_route> routes);
view findings_view(std::span<const finding> findings);
view acpi_view(const routing_table& table,
               std::span<const pci_function> functions,
               const acpi_comparison& comparison);

#endif  // QUELBAR_LINKS_VIEWS_H_
