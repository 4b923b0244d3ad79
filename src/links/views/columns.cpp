// SPDX-License-Identifier: MIT
#include "columns.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns the argument of -o into indices of a view's columns. parse_column_list splits the text,
// unknown_column and twice_named_column each return the first name that breaks their rule, and
// shown_columns gives the indices to show. shown_columns reports nothing itself, so a caller that
// wants bad names reported has to run the two checks as well.
char lower(char letter) {
  // std::tolower is undefined for negative values other than EOF, which a char above 0x7f is where
  // char is signed, hence the cast first.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

bool same_name(std::string_view left, std::string_view right) {
  return std::ranges::equal(
      left, right, [](char lhs, char rhs) { return lower(lhs) == lower(rhs); });
}

bool is_default(const column& col, bool json) {
  return col.shown_by_default &&
         (col.default_in == default_form::every || json);
}

std::vector<std::size_t> default_columns(std::span<const column> columns,
                                         bool json) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (is_default(columns[i], json)) shown.push_back(i);
  return shown;
}

}  // namespace

column_list parse_column_list(std::string_view list) {
  column_list parsed;
  if (list.starts_with('+')) {
    list.remove_prefix(1);
    parsed.add_to_defaults = true;
  }
  // The piece after the last comma is added before returning, so names is never empty: "" gives
  // one empty name, and "+irq,,pin" gives "irq", "" and "pin".
  for (;;) {
    const std::size_t comma = list.find(',');
    parsed.names.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return parsed;
    list.remove_prefix(comma + 1);
  }
}

std::optional<std::size_t> column_index(std::span<const column> columns,
                                        std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (same_name(columns[i].name, name)) return i;
  return std::nullopt;
}

std::optional<std::string> unknown_column(std::span<const column> columns,
                                          const column_list& list) {
  for (const std::string& name : list.names)
    if (!column_index(columns, name)) return name;
  return std::nullopt;
}

std::optional<std::string> twice_named_column(std::span<const column> columns,
                                              const column_list& list) {
  std::vector<std::size_t> named;
  for (const std::string& name : list.names) {
    const std::optional<std::size_t> index = column_index(columns, name);
    if (!index) continue;
    // Indices are compared, not spellings, so "irq,IRQ" returns "IRQ".
    if (std::ranges::find(named, *index) != named.end()) return name;
    named.push_back(*index);
  }
  return std::nullopt;
}

std::vector<std::size_t> shown_columns(std::span<const column> columns,
                                       const column_list& list, bool json) {
  if (list.names.empty()) return default_columns(columns, json);
  const std::vector<std::size_t> defaults = list.add_to_defaults
                                                ? default_columns(columns, json)
                                                : std::vector<std::size_t>{};
  std::vector<std::size_t> shown = defaults;
  for (const std::string& name : list.names) {
    const std::optional<std::size_t> index = column_index(columns, name);
    // Only the defaults are searched: with LINK a default and ENTRY not, "+link,entry" appends
    // ENTRY alone. A non-default column named twice would be appended twice.
    if (index && std::ranges::find(defaults, *index) == defaults.end())
      shown.push_back(*index);
  }
  return shown;
}

std::string json_key(const column& named) {
  std::string key(named.name);
  std::ranges::transform(key, key.begin(), lower);
  return key;
}
