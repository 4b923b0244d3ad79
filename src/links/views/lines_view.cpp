// SPDX-License-Identifier: MIT
// The lines view: a row for each interrupt line of the table.
#include <utility>

#include "text_format.h"
#include "view_cells.h"
#include "views.h"

namespace {

// Turns interrupt lines into a flat table, one row for each line, in the order given. The column
// table is checked against its enum while compiling and the rows are filled through the same enum,
// so a column and its cells share one position. lines_view calls line_row for each line and then
// sets what concerns the whole view. A line refers to table entries and functions by index, so the
// table and the functions passed must be the ones those indices were made for.
constexpr auto lines_table = in_enum_order<lines_column>({{
    {lines_column::link,
     {"LINK", "link value: the router's name for the line", column_type::link,
      true, column_fit::whole}},
    {lines_column::allowed,
     {"ALLOWED", "IRQs the bitmaps of its pins allow (their union)",
      column_type::numbers, true, column_fit::whole}},
    {lines_column::pins,
     {"PINS", "table pins on the line: bus:device, pin, slot or embedded",
      column_type::texts, false, column_fit::wrap}},
    {lines_column::devices,
     {"DEVICES", "functions whose pins land on the line",
      column_type::addresses, true, column_fit::wrap}},
    {lines_column::kernel_irqs,
     {"KERNEL_IRQS",
      "IRQs below 16 the kernel listens on for those not using MSI",
      column_type::numbers, true, column_fit::whole}},
    {lines_column::routed,
     {"ROUTED", "IRQ the router's register sends the line to",
      column_type::number, true, column_fit::whole}},
}});

std::vector<cell> line_row(const routing_table& table,
                           std::span<const pci_function> functions,
                           const interrupt_line& line) {
  std::vector<std::string> pin_cells;
  for (const entry_pin& pin : line.pins)
    pin_cells.push_back(pin_cell(table, pin));
  view_row<lines_column> row;
  // The braces widen the link to the cell's integer type and would not compile if the conversion
  // could lose a value.
  row[lines_column::link] = std::uint64_t{line.link};
  row[lines_column::allowed] = bitmap_irqs(line.irqs);
  // The strings are handed over here, so pin_cells must not be read afterwards.
  row[lines_column::pins] = std::move(pin_cells);
  row[lines_column::devices] = function_addresses(functions, line.functions);
  // With no functions at all (the table alone), the kernel's IRQs are
  // unknown rather than none.
  if (!functions.empty())
    row[lines_column::kernel_irqs] = std::vector<std::uint64_t>(
        line.kernel_irqs.begin(), line.kernel_irqs.end());
  row[lines_column::routed] = routed_cell(line);
  return std::move(row).take();
}

}  // namespace

std::span<const column> lines_columns() { return lines_table; }

view lines_view(const routing_table& table,
                std::span<const pci_function> functions,
                std::span<const interrupt_line> lines) {
  // The view holds only a span over lines_table, which lives for the whole run, so the view can be
  // returned freely.
  view shown{"links", "Interrupt lines", lines_table, {}};
  for (const interrupt_line& line : lines)
    shown.rows.push_back(line_row(table, functions, line));
  // Looks at all functions, not just those on a line: one in domain 1 that reaches no line still
  // sets it.
  shown.other_domains = other_domains(functions);
  return shown;
}
