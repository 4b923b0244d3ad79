// SPDX-License-Identifier: MIT
// One libsmartcols table per view, filled and printed; on a terminal its
// long cells are cut or wrapped by libsmartcols, a message between words
// by a wrap function of ours.  libsmartcols 2.38 prints one JSON object
// per table and writes an array whose data is empty as [null]; so the JSON
// of several views is spliced from the tables' own output, and the arrays
// that stand for an empty list or for no value are rewritten as [] and
// null.
#include "table_output.h"

#include <libsmartcols.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "printable_name.h"
#include "text_format.h"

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
  return type == column_type::numbers || type == column_type::texts ||
         type == column_type::addresses;
}

// How one table is written: its form, and whether on a terminal, where
// long cells are fitted to its width.
struct table_form {
  bool json = false;
  bool raw = false;
  bool terminal = false;
  unsigned short width = 0;  // the terminal's columns; 0 where unknown

  bool aligned() const { return !json && !raw; }
  bool fitted() const { return aligned() && terminal; }
};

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
    case column_type::addresses:
      return SCOLS_JSON_ARRAY_STRING;
    case column_type::text:
    case column_type::address:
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

// "3-7,9,10": ascending numbers, three or more in a row as a range.
std::string ranges(const std::vector<std::uint64_t>& numbers) {
  constexpr std::size_t shortest_range = 3;
  std::string text;
  for (std::size_t first = 0; first < numbers.size();) {
    std::size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
      ++last;
    if (!text.empty()) text += ',';
    if (last - first + 1 >= shortest_range) {
      text += as_text(numbers[first]) + "-" + as_text(numbers[last]);
      first = last + 1;
    } else {
      text += as_text(numbers[first]);
      ++first;
    }
  }
  return text;
}

// An address without its domain, where the view shows none.
std::string without_hidden_domain(const std::string& address, bool domains) {
  const std::size_t colon = address.find(':');
  if (domains || address.find(':', colon + 1) == std::string::npos)
    return address;
  return address.substr(colon + 1);
}

// The separator of a list of texts: JSON splits its cells at newlines
// into arrays, and so does a terminal into lines, one text a line, as
// lsblk writes its mount points.
char text_separator(const table_form& form) {
  if (form.json || form.fitted()) return '\n';
  return form.raw ? ' ' : ',';
}

std::string texts_data(std::vector<std::string> texts, column_type type,
                       const table_form& form, bool domains) {
  if (type == column_type::addresses && form.aligned())
    for (std::string& address : texts)
      address = without_hidden_domain(address, domains);
  return joined(texts, text_separator(form));
}

std::string numbers_data(const std::vector<std::uint64_t>& numbers,
                         const table_form& form) {
  if (form.aligned()) return ranges(numbers);
  return joined(numbers, form.json ? '\n' : ' ');
}

// What libsmartcols is given for one cell; none where the cell has no
// value.  libsmartcols writes a JSON string's bytes as they are but for
// quotes, backslashes and control characters, so text (names and messages
// from firmware among it) is made well-formed UTF-8 first.
std::optional<std::string> cell_data(const cell& value, column_type type,
                                     const table_form& form, bool domains) {
  using data = std::optional<std::string>;
  auto text_data = [&](const std::string& text) -> data {
    return form.json ? well_formed_utf8(text) : text;
  };
  return std::visit(
      overloaded{
          [](std::monostate) -> data { return std::nullopt; },
          [&](const std::string& text) -> data {
            if (type == column_type::address && form.aligned())
              return without_hidden_domain(text, domains);
            return text_data(text);
          },
          [&](std::uint64_t number) -> data {
            return type == column_type::link && !form.json ? hex_link(number)
                                                           : as_text(number);
          },
          [](bool yes) -> data { return yes ? "yes" : "no"; },
          [&](const std::vector<std::uint64_t>& numbers) -> data {
            return numbers_data(numbers, form);
          },
          [&](const std::vector<std::string>& texts) -> data {
            return text_data(texts_data(texts, type, form, domains));
          },
      },
      value);
}

const cell& cell_at(const std::vector<cell>& row, std::size_t index) {
  static const cell no_value;
  return index < row.size() ? row[index] : no_value;
}

// The columns of the terminal `out` is; 0 where it is none, or says none.
unsigned short terminal_width(std::FILE* out) {
  winsize size{};
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): ioctl's interface
  if (ioctl(fileno(out), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// libsmartcols asks standard output whether it is a terminal, and how
// wide, whatever the stream; the question is what `out` is.
table_form form_of(const output_options& options, std::FILE* out) {
  return {.json = options.json,
          .raw = options.raw,
          .terminal = isatty(fileno(out)) == 1,
          .width = terminal_width(out)};
}

table_ptr new_table(const view& source, const output_options& options,
                    const table_form& form) {
  table_ptr table(scols_new_table());
  if (!table) return table;
  scols_table_enable_json(table.get(), form.json ? 1 : 0);
  scols_table_enable_raw(table.get(), form.raw ? 1 : 0);
  scols_table_enable_noheadings(table.get(), options.no_headings ? 1 : 0);
  scols_table_set_name(table.get(), source.name);
  scols_table_set_termforce(table.get(), form.terminal ? SCOLS_TERMFORCE_ALWAYS
                                                       : SCOLS_TERMFORCE_NEVER);
  if (form.width != 0) scols_table_set_termwidth(table.get(), form.width);
  return table;
}

// On a terminal, a long cell is cut or continued on the next lines as
// its column says; anywhere else libsmartcols writes every cell whole.
int fit_flags(const column& col, const table_form& form) {
  if (!form.fitted()) return 0;
  if (col.type == column_type::texts || col.type == column_type::addresses)
    return SCOLS_FL_WRAP;
  switch (col.fit) {
    case column_fit::truncate:
      return SCOLS_FL_TRUNC;
    case column_fit::wrap:
      return SCOLS_FL_WRAP;
    case column_fit::whole:
      break;
  }
  return 0;
}

// Numbers are aligned to the right, as lsblk and lsirq align theirs.
int column_flags(const column& col, const table_form& form, bool tree) {
  const int drawn = tree ? SCOLS_FL_TREE : 0;
  if (form.json) return drawn | (is_list(col.type) ? SCOLS_FL_WRAP : 0);
  const int right = col.type == column_type::number ? SCOLS_FL_RIGHT : 0;
  return drawn | right | fit_flags(col, form);
}

// Whether libsmartcols splits the column's cells at newlines: a list in
// JSON, which makes it an array, and a list of texts on a terminal.
bool split_at_newlines(const column& col, const table_form& form) {
  if (form.json) return is_list(col.type);
  return form.fitted() && is_list(col.type) && col.type != column_type::numbers;
}

// How wide libsmartcols is to count a wrapped text: as its longest word,
// the narrowest it can be cut to, so that the table fits.  libsmartcols
// widens the last column to the terminal's width.
std::size_t longest_word(const libscols_column* /*column*/, const char* data,
                         void* /*userdata*/) {
  std::size_t longest = 0;
  for (std::string_view rest(data); !rest.empty();) {
    const std::size_t blank = std::min(rest.find(' '), rest.size());
    longest = std::max(longest, blank);
    rest.remove_prefix(std::min(blank + 1, rest.size()));
  }
  return longest;
}

// The lines a wrapped text is cut into: as many whole words as the
// column's width holds (a longer word alone), the blank after them
// dropped; none where the rest fits.
char* next_words(const libscols_column* column, char* data,
                 void* /*userdata*/) {
  const std::string_view text(data);
  const std::size_t width = scols_column_get_width(column);
  if (width == 0 || text.size() <= width) return nullptr;
  std::size_t cut = text.rfind(' ', width);
  if (cut == std::string_view::npos || cut == 0) cut = text.find(' ', width);
  if (cut == std::string_view::npos) return nullptr;
  const std::span<char> chars(data, text.size());
  chars[cut] = '\0';
  return chars.subspan(cut + 1).data();
}

bool set_wrapping(libscols_column* added, const column& col,
                  const table_form& form) {
  if (split_at_newlines(col, form))
    return scols_column_set_safechars(added, "\n") == 0 &&
           scols_column_set_wrapfunc(added, scols_wrapnl_chunksize,
                                     scols_wrapnl_nextchunk, nullptr) == 0;
  if (form.fitted() && col.fit == column_fit::wrap)
    return scols_column_set_wrapfunc(added, longest_word, next_words,
                                     nullptr) == 0;
  return true;
}

// In JSON the key is the name in lower case.
bool add_column(libscols_table* table, const column& col,
                const table_form& form, bool tree) {
  const std::string name = form.json ? json_key(col) : std::string(col.name);
  libscols_column* added = scols_table_new_column(
      table, name.c_str(), 0, column_flags(col, form, tree));
  if (added == nullptr) return false;
  if (form.json && scols_column_set_json_type(added, json_type(col.type)) != 0)
    return false;
  return set_wrapping(added, col, form);
}

// A row, under its parent's line in a tree.
libscols_line* add_row(libscols_table* table, const view& source,
                       const std::vector<std::size_t>& shown,
                       const std::vector<cell>& row, libscols_line* parent,
                       const table_form& form) {
  libscols_line* line = scols_table_new_line(table, parent);
  if (line == nullptr) return nullptr;
  for (std::size_t position = 0; position < shown.size(); ++position) {
    const std::size_t index = shown[position];
    const auto data = cell_data(cell_at(row, index), source.columns[index].type,
                                form, source.other_domains);
    if (data && scols_line_set_data(line, position, data->c_str()) != 0)
      return nullptr;
  }
  return line;
}

// Whether the column shown at `position` draws the view's tree: raw text
// is flat, as lsblk's is.
bool draws_tree(const view& source, const std::vector<std::size_t>& shown,
                std::size_t position, const table_form& form) {
  return !form.raw && !source.parents.empty() && shown[position] == 0;
}

libscols_line* parent_line(const view& source, std::size_t row,
                           const std::vector<libscols_line*>& lines) {
  if (row >= source.parents.size() || !source.parents[row]) return nullptr;
  return lines.at(*source.parents[row]);
}

table_ptr filled_table(const view& source,
                       const std::vector<std::size_t>& shown,
                       const output_options& options, const table_form& form) {
  table_ptr table = new_table(source, options, form);
  if (!table) return table;
  for (std::size_t position = 0; position < shown.size(); ++position)
    if (!add_column(table.get(), source.columns[shown[position]], form,
                    draws_tree(source, shown, position, form)))
      return {};
  std::vector<libscols_line*> lines;
  for (std::size_t row = 0; row < source.rows.size(); ++row) {
    libscols_line* line = add_row(table.get(), source, shown, source.rows[row],
                                  parent_line(source, row, lines), form);
    if (line == nullptr) return {};
    lines.push_back(line);
  }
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
      const auto data =
          cell_data(value, source.columns[index].type, {.json = true}, true);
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
        shown_columns(source.columns, options.columns, options.json);
    if (shown.empty()) continue;
    table_ptr table =
        filled_table(source, shown, options, form_of(options, out));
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

// A note as a terminal shows it: its bytes that are not printable
// characters escaped as messages escape a name (it holds words of the
// command line and of other inputs, a terminal's escapes among them, as
// cells may, which the table escapes), broken between words into lines
// as wide as the terminal (a longer word alone); elsewhere one line.
std::string fitted_note(std::string_view raw, const table_form& form) {
  std::string escaped = printable_name(raw);
  std::string_view text = escaped;
  if (!form.fitted() || form.width == 0) return escaped;
  std::string lines;
  while (text.size() > form.width) {
    std::size_t cut = text.rfind(' ', form.width);
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
    if (cut == std::string_view::npos) break;
    lines += std::string(text.substr(0, cut)) + "\n";
    text.remove_prefix(cut + 1);
  }
  return lines + std::string(text);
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
  // Raw output is for scripts that read it by column: no titles.
  const bool titled = views.size() > 1 && !options.raw;
  const bool noted = !options.raw && !options.no_headings;
  for (std::size_t i = 0; i < filled->size(); ++i) {
    const filled_view& shown = (*filled)[i];
    if (titled)
      std::fprintf(out, "%s%s\n", i > 0 ? "\n" : "", shown.source->title);
    if (noted && shown.source->note)
      std::fprintf(
          out, "%s\n",
          fitted_note(shown.source->note->text, form_of(options, out)).c_str());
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
