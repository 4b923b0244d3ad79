// SPDX-License-Identifier: MIT
// A view's columns and the ones -o chooses among them.  Column names are
// matched in any case and written in lower case as JSON keys; this module
// is where those rules live.
#ifndef QUELBAR_LINKS_COLUMNS_H_
#define QUELBAR_LINKS_COLUMNS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a column's values are typed.  In text, a link is "0x60"; in JSON
// every number is a JSON number.  Lists are arrays in JSON, blank-separated
// in raw text, and in aligned text comma-separated (numbers as ranges,
// "3-7,9,10"), on a terminal one text a line.
enum class column_type {
  text,       // std::string
  number,     // std::uint64_t, decimal in text
  link,       // std::uint64_t, "0x%02x" in text
  boolean,    // bool, "yes"/"no" in text
  numbers,    // std::vector<std::uint64_t>
  texts,      // std::vector<std::string>
  address,    // std::string "0000:00:03.0"; in aligned text without a
              // domain of 0 unless the view shows other domains
  addresses,  // std::vector<std::string> of addresses
};

// What becomes of a column's long cells on a terminal too narrow for the
// table, as lsblk fits its own; in a pipe, raw and JSON every cell is
// written whole.
enum class column_fit {
  whole,     // never cut: numbers, codes, short words
  truncate,  // cut at the column's width, as lsblk cuts a name
  wrap,      // continued on the row's next lines
};

// The forms whose default columns hold a column shown by default: a
// finding's subject is words for a person in text, typed members for a
// script in JSON.
enum class default_form { every, json };

struct column {
  const char* name = "";         // upper case: "LINK"; JSON keys lower case
  const char* description = "";  // one line for --help
  column_type type = column_type::text;
  bool shown_by_default = false;
  column_fit fit = column_fit::whole;
  default_form default_in = default_form::every;
};

// The columns -o asks for: names in any case, in the order shown.
struct column_list {
  std::vector<std::string> names;  // empty: each view's default columns
  // "+LIST": the default columns first, then those of `names` that are
  // not among them, so that no column, and no JSON key, comes twice.
  bool add_to_defaults = false;
};

// -o's argument: names separated by commas, "+" in front to add them to
// the defaults.  Every piece is a name, an empty one too.
column_list parse_column_list(std::string_view list);

// The index of the column of `columns` called `name` in any case.
std::optional<std::size_t> column_index(std::span<const column> columns,
                                        std::string_view name);

// The first name of `list` that no column of `columns` has; none if every
// one is known.
std::optional<std::string> unknown_column(std::span<const column> columns,
                                          const column_list& list);

// The first name of `list` that names a column an earlier name did,
// whatever their case: a column shown twice would give a JSON object the
// same key twice.  None if each is named once.
std::optional<std::string> twice_named_column(std::span<const column> columns,
                                              const column_list& list);

// The columns `list` shows of `columns` in JSON (`json`) or in text, as
// indices, in the order shown.  Names that none of `columns` has are
// passed over.
std::vector<std::size_t> shown_columns(std::span<const column> columns,
                                       const column_list& list, bool json);

// The column's JSON key: its name in lower case.
std::string json_key(const column& named);

#endif  // QUELBAR_LINKS_COLUMNS_H_
