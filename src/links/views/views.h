// SPDX-License-Identifier: MIT
// The views of quelbar-links as typed tables: named columns and rows
// of values.  How a value is written (aligned text, raw, JSON) is the
// output module's business; the views only say what the values are.
// Each view is built in a file of its own (lines_view.cpp,
// functions_view.cpp, tree_view.cpp, findings_view.cpp, acpi_view.cpp).
#ifndef QUELBAR_LINKS_VIEWS_H_
#define QUELBAR_LINKS_VIEWS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "acpi_comparison.h"
#include "columns.h"
#include "findings.h"
#include "function_routes.h"
#include "interrupt_lines.h"
#include "kernel_routing.h"
#include "pci_function.h"
#include "route_in_use.h"
#include "routing_table.h"

// A value, or nothing (empty in text, null in JSON).
using cell = std::variant<std::monostate, std::string, std::uint64_t, bool,
                          std::vector<std::uint64_t>, std::vector<std::string>>;

// A sentence about a whole view: in text a line over its table, in JSON a
// member of the object, ahead of the views' arrays.
struct view_note {
  const char* name;  // the JSON member: "routing"
  std::string text;
};

struct view {
  const char* name;   // the JSON array: "links", "devices", "findings", ...
  const char* title;  // the title line over it in --all
  std::span<const column> columns;
  std::vector<std::vector<cell>> rows;  // one cell per column, in order
  std::optional<view_note> note = std::nullopt;
  // A tree's rows: each row's parent, an earlier row, or none for a row
  // at the top; empty for a flat table.  The tree is drawn in the first
  // column, and JSON nests each row's children in it.
  std::vector<std::optional<std::size_t>> parents = {};
  // Some function is in a PCI domain other than 0: the aligned text
  // writes every address with its domain, as lspci does then.
  bool other_domains = false;
};

// Each view's columns, in the order its table lists them and its rows
// hold their cells: an enumerator indexes both.  `count_` counts them.
enum class lines_column {
  link,
  allowed,
  pins,
  devices,
  kernel_irqs,
  routed,
  count_
};
enum class functions_column {
  device,
  id,
  name,
  pin,
  entry,
  slot,
  via,
  link,
  allowed,
  irq,
  msi,
  route,
  delivery,
  verdict,
  count_
};
enum class findings_column {
  severity,
  code,
  where,
  about,
  device,
  entry,
  slot,
  link,
  pin,
  object,
  message,
  count_
};
enum class acpi_column {
  device,
  pin,
  entry,
  link,
  allowed,
  pic,
  pic_irqs,
  apic,
  apic_irqs,
  devices,
  agree,
  pic_signal,
  apic_signal,
  count_
};
enum class tree_column {
  line,
  allowed,
  routed,
  irq,
  verdict,
  name,
  id,
  msi,
  count_
};

// How many columns a view has, and where one of them is in its
// columns and in each of its rows.
template <typename Column>
constexpr std::size_t column_count = static_cast<std::size_t>(Column::count_);

template <typename Column>
constexpr std::size_t column_position(Column which) {
  return static_cast<std::size_t>(which);
}

// The columns of each view, for --help and -o, whatever the data.
std::span<const column> lines_columns();
std::span<const column> devices_columns();  // the functions view's
std::span<const column> findings_columns();
std::span<const column> acpi_columns();
std::span<const column> tree_columns();

view lines_view(const routing_table& table,
                std::span<const pci_function> functions,
                std::span<const interrupt_line> lines);
// With the kernel's routing (`kernel`, else null), headed by the note
// "routing" on how it routes PCI interrupts; `uses` are the routes in use
// of `routes`.
view devices_view(const routing_table& table,
                  std::span<const pci_function> functions,
                  std::span<const function_route> routes,
                  std::span<const route_use> uses,
                  const kernel_routing* kernel);
view findings_view(std::span<const finding> findings);
// The lines as a tree: each line, the table's pins on it, and under each
// pin the functions whose pins reach it; the functions on no line at the
// top after them.
view tree_view(const routing_table& table,
               std::span<const pci_function> functions,
               std::span<const function_route> routes,
               std::span<const interrupt_line> lines);
view acpi_view(const routing_table& table,
               std::span<const pci_function> functions,
               const acpi_comparison& comparison);

#endif  // QUELBAR_LINKS_VIEWS_H_
