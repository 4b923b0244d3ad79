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
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "printable_name.h"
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
// value.  A list is blank-separated in text; in JSON it is split at its
// newlines into an array.  libsmartcols writes a JSON string's bytes as
// they are but for quotes, backslashes and control characters, so text
// (names and messages from firmware among it) is made well-formed UTF-8
// first.
std::optional<std::string> cell_data(const cell& value, column_type type,
                                     bool json) {
  const char separator = json ? '\n' : ' ';
  using data = std::optional<std::string>;
  auto text_data = [&](const std::string& text) -> data {
    return json ? well_formed_utf8(text) : text;
  };
  return std::visit(
      overloaded{
          [](std::monostate) -> data { return std::nullopt; },
          [&](const std::string& text) -> data { return text_data(text); },
          [&](std::uint64_t number) -> data {
            return type == column_type::link && !json ? hex_link(number)
                                                      : as_text(number);
          },
          [](bool yes) -> data { return yes ? "yes" : "no"; },
          [&](const std::vector<std::uint64_t>& numbers) -> data {
            return joined(numbers, separator);
          },
          [&](const std::vector<std::string>& texts) -> data {
            return text_data(joined(texts, separator));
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
// at newlines, which is what makes libsmartcols split it into an array.
bool add_column(libscols_table* table, const column& col, bool json) {
  const std::string name = json ? json_key(col) : std::string(col.name);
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

// The length of the array of one null at the start of `json`, as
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

// `text` as the body of a JSON string: well-formed UTF-8, with quotes,
// backslashes and control characters escaped.
std::string json_escaped(std::string_view text) {
  constexpr unsigned char first_printable = 0x20;
  std::string escaped;
  for (char character : well_formed_utf8(text)) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      escaped += '\\';
      escaped += character;
    } else if (byte < first_printable) {
      std::array<char, sizeof "\\u0000"> code{};
      std::snprintf(code.data(), code.size(), "\\u%04x", byte);
      escaped += code.data();
    } else {
      escaped += character;
    }
  }
  return escaped;
}

// A view that shows some of its columns, with its table filled.
struct filled_view {
  const view* source;
  std::vector<std::size_t> shown;
  table_ptr table;
};

// The views of `views` that show any column, each with its table; none if
// a table could not be made.
std::optional<std::vector<filled_view>> filled_views(
    std::span<const view> views, const output_options& options,
    std::FILE* out) {
  std::vector<filled_view> filled;
  for (const view& source : views) {
    std::vector<std::size_t> shown =
        shown_columns(source.columns, options.columns);
    if (shown.empty()) continue;
    table_ptr table = filled_table(source, shown, options, out);
    if (!table) return std::nullopt;
    filled.push_back({&source, std::move(shown), std::move(table)});
  }
  return filled;
}

// The members of the views' notes: `   "routing": "...",` and a newline
// for each.
std::string json_notes(std::span<const filled_view> views) {
  std::string members;
  for (const filled_view& shown : views)
    if (const std::optional<view_note>& note = shown.source->note)
      members += std::string("   \"") + note->name + "\": \"" +
                 json_escaped(note->text) + "\",\n";
  return members;
}

bool finish(std::FILE* out) {
  return std::fflush(out) == 0 && std::ferror(out) == 0;
}

bool write_json(std::span<const view> views, const output_options& options,
                std::FILE* out) {
  const auto filled = filled_views(views, options, out);
  if (!filled) return false;
  std::string object = "{\n" + json_notes(*filled);
  for (std::size_t i = 0; i < filled->size(); ++i) {
    const filled_view& shown = (*filled)[i];
    const auto member = json_member(shown.table.get());
    if (!member) return false;
    if (i > 0) object += ",\n";
    object +=
        with_empty_arrays(*member, empty_arrays(*shown.source, shown.shown));
  }
  object += "\n}\n";
  std::fputs(object.c_str(), out);
  return finish(out);
}

bool write_text(std::span<const view> views, const output_options& options,
                std::FILE* out) {
  const auto filled = filled_views(views, options, out);
  if (!filled) return false;
  const bool titled = views.size() > 1;
  const bool noted = !options.raw && !options.no_headings;
  for (std::size_t i = 0; i < filled->size(); ++i) {
    const filled_view& shown = (*filled)[i];
    if (titled)
      std::fprintf(out, "%s%s\n", i > 0 ? "\n" : "", shown.source->title);
    if (noted && shown.source->note)
      std::fprintf(out, "%s\n", shown.source->note->text.c_str());
    scols_table_set_stream(shown.table.get(), out);
    if (scols_print_table(shown.table.get()) != 0) return false;
  }
  return finish(out);
}

}  // namespace

bool write_views(std::span<const view> views, const output_options& options,
                 std::FILE* out) {
  return options.json ? write_json(views, options, out)
                      : write_text(views, options, out);
}
