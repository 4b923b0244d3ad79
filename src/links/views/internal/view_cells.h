// SPDX-License-Identifier: MIT
// What the views' builders share, and nothing outside them uses: a view's
// column table and rows indexed by its column enum, and the cells several
// views write the same way.
#ifndef QUELBAR_LINKS_VIEW_CELLS_H_
#define QUELBAR_LINKS_VIEW_CELLS_H_

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "interrupt_lines.h"
#include "pci_function.h"
#include "routing_table.h"
#include "views.h"

// One column of a view's table, with the enumerator that names it.
template <typename Column>
struct named_column {
  Column id;
  column definition;
};

// The columns of a view in the order of its enum, so that the enum
// indexes the table.  Evaluated while compiling: a table one column short
// or long, or with two columns out of the enum's order, does not build.
template <typename Column>
consteval std::array<column, column_count<Column>> in_enum_order(
    const std::array<named_column<Column>, column_count<Column>>& named) {
  std::array<column, column_count<Column>> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (column_position(named.at(i).id) != i)
      throw std::logic_error("not one column for each enumerator, in order");
    table.at(i) = named.at(i).definition;
  }
  return table;
}

// A row of a view, a cell for each of its columns, filled by the
// columns' names; every cell left unfilled is empty.
template <typename Column>
class view_row {
 public:
  cell& operator[](Column which) { return cells_.at(column_position(which)); }
  std::vector<cell> take() && { return std::move(cells_); }

 private:
  std::vector<cell> cells_ = std::vector<cell>(column_count<Column>);
};

// Some function is in a PCI domain other than 0.
bool other_domains(std::span<const pci_function> functions);

// "8086:7020": the vendor and device ID.
std::string id_text(const pci_function& function);

// "00:03 A slot 3", "00:01 A embedded".
std::string pin_cell(const routing_table& table, const entry_pin& pin);

// The addresses of the functions `indices` points to in `functions`.
std::vector<std::string> function_addresses(
    std::span<const pci_function> functions,
    std::span<const std::size_t> indices);

// The IRQ the router's register sends the line to; nothing where it is
// unknown or sends it nowhere.
cell routed_cell(const interrupt_line& line);

// yes or no; nothing where it is unknown.
cell msi_cell(msi_use msi);

cell optional_number(const std::optional<unsigned>& value);

// Nothing for an empty text.
cell text_or_nothing(const std::string& text);

#endif  // QUELBAR_LINKS_VIEW_CELLS_H_
