// SPDX-License-Identifier: MIT
// Whether a view's cells hold the types their columns promise, for the
// tests and the fuzzer.
#ifndef QUELBAR_TESTS_LINKS_CELL_TYPES_H_
#define QUELBAR_TESTS_LINKS_CELL_TYPES_H_

#include <variant>

#include "views.h"

// Nothing fits every column; otherwise the type of the column's kind.
inline bool cell_fits(const cell& value, column_type type) {
  if (std::holds_alternative<std::monostate>(value)) return true;
  switch (type) {
    case column_type::text:
    case column_type::address:
      return std::holds_alternative<std::string>(value);
    case column_type::number:
    case column_type::link:
      return std::holds_alternative<std::uint64_t>(value);
    case column_type::boolean:
      return std::holds_alternative<bool>(value);
    case column_type::numbers:
      return std::holds_alternative<std::vector<std::uint64_t>>(value);
    case column_type::texts:
    case column_type::addresses:
      return std::holds_alternative<std::vector<std::string>>(value);
  }
  return false;
}

// Every row has one cell per column, each of the column's type.
inline bool view_is_well_typed(const view& checked) {
  for (const auto& row : checked.rows) {
    if (row.size() != checked.columns.size()) return false;
    for (std::size_t index = 0; index < row.size(); ++index)
      if (!cell_fits(row[index], checked.columns[index].type)) return false;
  }
  return true;
}

#endif  // QUELBAR_TESTS_LINKS_CELL_TYPES_H_
