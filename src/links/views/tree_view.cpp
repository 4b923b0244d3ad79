// SPDX-License-Identifier: MIT
// The tree view: each line, the table's pins on it, and under each pin
// the functions whose pins reach it; the functions on no line at the top
// after them.
#include <string>
#include <utility>

#include "text_format.h"
#include "view_cells.h"
#include "views.h"

namespace {

// Builds the tree as a list of rows beside an equally long list of parents. tree_view walks the
// lines, each line's pins and, for each pin, the routes that reach it, adding a row before its
// children, so a parent's index is smaller than its child's. A second pass puts the routes no pin
// claimed at the top. Line, pin and function rows fill different cells of the same columns, and
// the cells they skip stay empty.
constexpr auto tree_table = in_enum_order<tree_column>({{
    {tree_column::line,
     {"LINE", "the link value; under it its pins; under each the functions",
      column_type::text, true, column_fit::whole}},
    {tree_column::allowed,
     {"ALLOWED", "IRQs the line's bitmaps allow, or the pin's bitmap",
      column_type::numbers, true, column_fit::whole}},
    {tree_column::routed,
     {"ROUTED", "IRQ the router's register sends the line to",
      column_type::number, true, column_fit::whole}},
    {tree_column::irq,
     {"IRQ",
      "IRQ the kernel listens on for it; from a dump alone, its register",
      column_type::number, true, column_fit::whole}},
    {tree_column::verdict,
     {"VERDICT", "what became of the function's pin", column_type::text, true,
      column_fit::whole}},
    {tree_column::name,
     {"NAME", "vendor and device name from pci.ids", column_type::text, true,
      column_fit::truncate}},
    {tree_column::id,
     {"ID", "vendor and device ID", column_type::text, false,
      column_fit::whole}},
    {tree_column::msi,
     {"MSI", "whether the function uses MSI or MSI-X", column_type::boolean,
      false, column_fit::whole}},
}});

// The address as lspci writes it: without the domain where all are in 0.
std::string lspci_address(const pci_address& address, bool domains) {
  // With "0000:00:07.2" the first colon is at 4, so substr(5) leaves "00:07.2".
  const std::string full = format_address(address);
  return domains ? full : full.substr(full.find(':') + 1);
}

// A tree being built: its rows and each one's parent.
struct tree_rows {
  // Entry i of parents belongs to row i, so the two must grow together; add keeps them in step.
  std::vector<std::vector<cell>> rows;
  std::vector<std::optional<std::size_t>> parents;

  // Returns the new row's index, which the caller passes as the parent of the rows below it. The
  // first row gets 0. An index stays right when the vector reallocates, where a pointer to the row
  // would not.
  std::size_t add(view_row<tree_column> row,
                  std::optional<std::size_t> parent) {
    rows.push_back(std::move(row).take());
    parents.push_back(parent);
    return rows.size() - 1;
  }
};

view_row<tree_column> tree_line_row(const interrupt_line& line) {
  view_row<tree_column> row;
  // Text here, though the lines view holds the link as a number: this column also carries pins and
  // addresses.
  row[tree_column::line] = "0x" + hex(line.link, 2);
  row[tree_column::allowed] = bitmap_irqs(line.irqs);
  row[tree_column::routed] = routed_cell(line);
  return row;
}

view_row<tree_column> tree_pin_row(const routing_table& table,
                                   const entry_pin& pin) {
  view_row<tree_column> row;
  row[tree_column::line] = pin_cell(table, pin);
  // The bitmap of this pin alone; it can differ from the line's row above where pins on one line
  // allow different IRQs.
  row[tree_column::allowed] = bitmap_irqs(pin_bitmap(table, pin));
  return row;
}

// Leaves ALLOWED and ROUTED empty, as those are filled on line and pin rows.
view_row<tree_column> tree_function_row(const pci_function& function,
                                        const function_route& route,
                                        bool domains) {
  view_row<tree_column> row;
  row[tree_column::line] = lspci_address(function.address, domains);
  row[tree_column::irq] = optional_number(route.irq);
  row[tree_column::verdict] = std::string(verdict_name(route.result));
  row[tree_column::name] = text_or_nothing(function.name);
  row[tree_column::id] = id_text(function);
  row[tree_column::msi] = msi_cell(function.msi);
  return row;
}

// Whether `route` reaches the table's pin `pin`.
bool reaches(const function_route& route, const entry_pin& pin) {
  // Entry and pin must both match, since different entries can have the same pin. A route with
  // link 0 fails for every pin and so ends up at the top.
  return route.link != 0 && route.entry == pin.entry &&
         route.entry_pin == pin.pin;
}

}  // namespace

std::span<const column> tree_columns() { return tree_table; }

view tree_view(const routing_table& table,
               std::span<const pci_function> functions,
               std::span<const function_route> routes,
               std::span<const interrupt_line> lines) {
  // Decided once over all functions, so every address in the tree is written the same way and the
  // view's own flag agrees.
  const bool domains = other_domains(functions);
  tree_rows tree;
  // Indexed like routes, not like functions.
  std::vector<bool> placed(routes.size(), false);
  for (const interrupt_line& line : lines) {
    const std::size_t line_row = tree.add(tree_line_row(line), std::nullopt);
    for (const entry_pin& pin : line.pins) {
      const std::size_t pin_row = tree.add(tree_pin_row(table, pin), line_row);
      // Goes through all routes without stopping at a match, because several functions can share
      // one pin.
      for (std::size_t i = 0; i < routes.size(); ++i) {
        if (!reaches(routes[i], pin)) continue;
        tree.add(tree_function_row(functions[routes[i].function], routes[i],
                                   domains),
                 pin_row);
        placed[i] = true;
      }
    }
  }
  // Takes the routes with link 0 and those whose pin is on none of the given lines, so no route is
  // dropped from the tree.
  for (std::size_t i = 0; i < routes.size(); ++i)
    if (!placed[i])
      tree.add(
          tree_function_row(functions[routes[i].function], routes[i], domains),
          std::nullopt);
  view shown{"tree", "Sharing", tree_table, std::move(tree.rows)};
  shown.parents = std::move(tree.parents);
  shown.other_domains = domains;
  return shown;
}
