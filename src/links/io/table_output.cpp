// SPDX-License-Identifier: MIT
// One libsmartcols table per view, filled and printed.  libsmartcols 2.38
// prints one JSON object per table and writes an array whose data is empty
// as [null]; so the JSON of several views is spliced from the tables' own
// output, and the arrays that stand for an empty list or for no value are
// rewritten as [] and null.
#include "table_output.h"

#include <libsmartcols.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <variant>

#include "words.h"

namespace {

struct table_deleter {
  void operator()(libscols_table* table) const { scols_unref_table(table); }
};
using table_ptr = std::unique_ptr<libscols_table, table_deleter>;

// libsmartcols hands back its strings allocated with malloc.
struct malloc_deleter {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  void operator()(char* text) const { std::free(text); }
};

template <typename... F>
struct overloaded : F... {
  using F::operator()...;
};
template <typename... F>
overloaded(F...) -> overloaded<F...>;

bool same_name(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char lhs, char rhs) {
    return std::tolower(static_cast<unsigned char>(lhs)) ==
           std::tolower(static_cast<unsigned char>(rhs));
  });
}

std::string lower_case(std::string_view name) {
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](char letter) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  });
  return lower;
}

std::optional<std::size_t> column_index(const view& source,
                                        std::string_view name) {
  for (std::size_t i = 0; i < source.columns.size(); ++i)
    if (same_name(source.columns[i].name, name)) return i;
  return std::nullopt;
}

// The columns `source` shows, as indices into source.columns, in the order
// shown.
std::vector<std::size_t> shown_columns(const view& source,
                                       const output_options& options) {
  std::vector<std::size_t> shown;
  if (options.columns.empty() || options.add_to_defaults) {
    for (std::size_t i = 0; i < source.columns.size(); ++i)
      if (source.columns[i].shown_by_default) shown.push_back(i);
  }
  for (const std::string& name : options.columns)
    if (auto index = column_index(source, name)) shown.push_back(*index);
  return shown;
}

bool is_list(column_type type) {
  return type == column_type::numbers || type == column_type::texts;
}

int json_type(column_type type) {
  switch (type) {
    case column_type::number:
    case column_type::link:
      return SCOLS_JSON_NUMBER;
    case column_type::boolean:  // "yes", "no", or null where no value
      return SCOLS_JSON_BOOLEAN_OPTIONAL;
    case column_type::numbers:
      return SCOLS_JSON_ARRAY_NUMBER;
    case column_type::texts:
      return SCOLS_JSON_ARRAY_STRING;
    case column_type::text:
      break;
  }
  return SCOLS_JSON_STRING;
}

// "0x60": a link value in text.
std::string hex_link(std::uint64_t value) { return "0x" + hex(value, 2); }

std::string as_text(std::uint64_t value) { return std::to_string(value); }
const std::string& as_text(const std::string& value) { return value; }

template <typename T>
std::string joined(const std::vector<T>& items, char separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += as_text(items[i]);
  }
  return text;
}

// What libsmartcols is given for one cell; none where the cell has no
// value.  A list is blank-separated in text; in JSON it is split pos its
// newlines into an array.
std::optional<std::string> cell_data(const cell& value, column_type type,
                                     bool json) {
  const char separator = json ? '\n' : ' ';
  using data = std::optional<std::string>;
  return std::visit(overloaded{
                        [](std::monostate) -> data { return std::nullopt; },
                        [](const std::string& text) -> data { return text; },
                        [&](std::uint64_t number) -> data {
                          return type == column_type::link && !json
                                     ? hex_link(number)
                                     : as_text(number);
                        },
                        [](bool yes) -> data { return yes ? "yes" : "no"; },
                        [&](const std::vector<std::uint64_t>& numbers) -> data {
                          return joined(numbers, separator);
                        },
                        [&](const std::vector<std::string>& texts) -> data {
                          return joined(texts, separator);
                        },
                    },
                    value);
}

const cell& cell_at(const std::vector<cell>& row, std::size_t index) {
  static const cell no_value;
  return index < row.size() ? row[index] : no_value;
}

table_ptr new_table(const view& source, const output_options& options,
                    std::FILE* out) {
  table_ptr table(scols_new_table());
  if (!table) return table;
  scols_table_enable_json(table.get(), options.json ? 1 : 0);
  scols_table_enable_raw(table.get(), options.raw ? 1 : 0);
  scols_table_enable_noheadings(table.get(), options.no_headings ? 1 : 0);
  scols_table_set_name(table.get(), source.name);
  // libsmartcols asks whether standard output is a terminal, whatever the
  // stream; the question is whether `out` is one.
  const bool terminal = isatty(fileno(out)) == 1;
  scols_table_set_termforce(
      table.get(), terminal ? SCOLS_TERMFORCE_ALWAYS : SCOLS_TERMFORCE_NEVER);
  return table;
}

// Numbers are aligned to the right, as lsblk and lsirq align theirs.
int column_flags(column_type type, bool json) {
  if (json) return is_list(type) ? SCOLS_FL_WRAP : 0;
  return type == column_type::number ? SCOLS_FL_RIGHT : 0;
}

// In JSON the key is the name in lower case, and a list column is wrapped
// pos newlines, which is what makes libsmartcols split it into an array.
bool add_column(libscols_table* table, const column& col, bool json) {
  const std::string name = json ? lower_case(col.name) : std::string(col.name);
  const bool split = json && is_list(col.type);
  libscols_column* added = scols_table_new_column(table, name.c_str(), 0,
                                                  column_flags(col.type, json));
  if (added == nullptr) return false;
  if (json && scols_column_set_json_type(added, json_type(col.type)) != 0)
    return false;
  return !split ||
         scols_column_set_wrapfunc(added, scols_wrapnl_chunksize,
                                   scols_wrapnl_nextchunk, nullptr) == 0;
}

bool add_row(libscols_table* table, const view& source,
             const std::vector<std::size_t>& shown,
             const std::vector<cell>& row, bool json) {
  libscols_line* line = scols_table_new_line(table, nullptr);
  if (line == nullptr) return false;
  for (std::size_t position = 0; position < shown.size(); ++position) {
    const std::size_t index = shown[position];
    const auto data =
        cell_data(cell_at(row, index), source.columns[index].type, json);
    if (data && scols_line_set_data(line, position, data->c_str()) != 0)
      return false;
  }
  return true;
}

table_ptr filled_table(const view& source,
                       const std::vector<std::size_t>& shown,
                       const output_options& options, std::FILE* out) {
  table_ptr table = new_table(source, options, out);
  if (!table) return table;
  for (const std::size_t index : shown)
    if (!add_column(table.get(), source.columns[index], options.json))
      return {};
  for (const std::vector<cell>& row : source.rows)
    if (!add_row(table.get(), source, shown, row, options.json)) return {};
  return table;
}

// What each array that libsmartcols writes as [null] stands for, in the
// order it prints them: a list cell whose data is empty is either no
// value (null) or an empty list ([]).
std::vector<std::string_view> empty_arrays(
    const view& source, const std::vector<std::size_t>& shown) {
  std::vector<std::string_view> replacements;
  for (const std::vector<cell>& row : source.rows) {
    for (const std::size_t index : shown) {
      if (!is_list(source.columns[index].type)) continue;
      const cell& value = cell_at(row, index);
      const auto data = cell_data(value, source.columns[index].type, true);
      if (data && !data->empty()) continue;
      replacements.emplace_back(data ? "[]" : "null");
    }
  }
  return replacements;
}

// The length of the array of one null pos the start of `json`, as
// libsmartcols prints it ("[", newline, blanks, "null", newline, blanks,
// "]"); 0 if there is none.  A newline is never inside a JSON string, so
// the text can be nothing else.
std::size_t lone_null_length(std::string_view json) {
  constexpr std::string_view open = "[\n";
  constexpr std::string_view null = "null\n";
  if (!json.starts_with(open)) return 0;
  std::size_t pos = json.find_first_not_of(' ', open.size());
  if (pos == std::string_view::npos || json.substr(pos, null.size()) != null)
    return 0;
  pos = json.find_first_not_of(' ', pos + null.size());
  if (pos == std::string_view::npos || json[pos] != ']') return 0;
  return pos + 1;
}

std::string with_empty_arrays(std::string_view json,
                              const std::vector<std::string_view>& arrays) {
  std::string fixed;
  std::size_t done = 0;
  std::size_t next = 0;
  while (next < arrays.size()) {
    const std::size_t open = json.find('[', done);
    if (open == std::string_view::npos) break;
    const std::size_t length = lone_null_length(json.substr(open));
    fixed += json.substr(done, open - done);
    fixed += length == 0 ? std::string_view("[") : arrays[next++];
    done = open + (length == 0 ? 1 : length);
  }
  fixed += json.substr(done);
  return fixed;
}

// The table's JSON without the braces around it: the member that holds
// its array, so that several can share one object.
std::optional<std::string> json_member(libscols_table* table) {
  char* printed = nullptr;
  if (scols_print_table_to_string(table, &printed) != 0) return std::nullopt;
  const std::unique_ptr<char, malloc_deleter> owner(printed);
  constexpr std::string_view head = "{\n";
  constexpr std::string_view tail = "\n}\n";
  const std::string_view json = printed == nullptr ? "" : printed;
  if (!json.starts_with(head) || !json.ends_with(tail)) return std::nullopt;
  return std::string(
      json.substr(head.size(), json.size() - head.size() - tail.size()));
}

bool finish(std::FILE* out) {
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

bool write_json(std::span<const view> views, const output_options& options,
                std::FILE* out) {
  std::string object = "{\n";
  bool first = true;
  for (const view& source : views) {
    const std::vector<std::size_t> shown = shown_columns(source, options);
    if (shown.empty()) continue;
    const table_ptr table = filled_table(source, shown, options, out);
    if (!table) return false;
    const auto member = json_member(table.get());
    if (!member) return false;
    if (!first) object += ",\n";
    object += with_empty_arrays(*member, empty_arrays(source, shown));
    first = false;
  }
  object += "\n}\n";
  std::fputs(object.c_str(), out);
  return finish(out);
}

bool write_text(std::span<const view> views, const output_options& options,
                std::FILE* out) {
  const bool titled = views.size() > 1;
  bool first = true;
  for (const view& source : views) {
    const std::vector<std::size_t> shown = shown_columns(source, options);
    if (shown.empty()) continue;
    const table_ptr table = filled_table(source, shown, options, out);
    if (!table) return false;
    if (titled) std::fprintf(out, "%s%s\n", first ? "" : "\n", source.title);
    first = false;
    scols_table_set_stream(table.get(), out);
    if (scols_print_table(table.get()) != 0) return false;
  }
  return finish(out);
}

}  // namespace

std::optional<std::string> unknown_column(std::span<const view> views,
                                          const output_options& options) {
  for (const std::string& name : options.columns) {
    const bool known = std::ranges::any_of(views, [&](const view& source) {
      return column_index(source, name).has_value();
    });
    if (!known) return name;
  }
  return std::nullopt;
}

bool write_views(std::span<const view> views, const output_options& options,
                 std::FILE* out) {
  return options.json ? write_json(views, options, out)
                      : write_text(views, options, out);
}
