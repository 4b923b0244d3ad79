// SPDX-License-Identifier: MIT
#include "acpidump_text.h"

#include <cstddef>
#include <optional>

#include "text_scan.h"

namespace {

constexpr std::size_t bytes_per_line = 16;

bool blank(char character) { return character == ' ' || character == '\t'; }

// "DSDT @ 0x0000000000000000": a line that begins with no blank and holds
// " @ ", as acpidump writes one before each table.
bool header_line(std::string_view line) {
  return !line.empty() && !blank(line.front()) &&
         line.find(" @ ") != std::string_view::npos;
}

// The offset before the colon of a data line, `line` left at the rest
// after it; none where the line is no data line.  More than eight digits are no
// offset of a table's.
std::optional<std::size_t> data_offset(std::string_view& line) {
  constexpr std::size_t most_digits = 8;
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > most_digits)
    return std::nullopt;
  const std::optional<std::size_t> offset =
      whole_number<std::size_t>(line.substr(0, colon), hex_base);
  if (offset) line.remove_prefix(colon + 1);
  return offset;
}

// Appends the bytes in hex after a data line's colon to `bytes`: each two
// digits after one blank, at most sixteen; two blanks in a row begin the
// column of characters, which may hold anything, digits too.
void append_data_bytes(std::string_view rest, std::string& bytes) {
  for (std::size_t count = 0; count < bytes_per_line; ++count) {
    if (rest.size() < 3 || rest[0] != ' ') return;
    const std::optional<unsigned> byte =
        whole_number(rest.substr(1, 2), hex_base);
    if (!byte || (rest.size() > 3 && rest[3] != ' ')) return;
    bytes += static_cast<char>(*byte);
    rest.remove_prefix(3);
  }
}

std::string_view without_carriage_return(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// One table being read: its bytes, and whether its lines have followed
// each other so far.
struct table_reading {
  std::string bytes;
  bool whole = true;
};

void read_data_line(std::string_view line, std::size_t offset,
                    table_reading& table) {
  if (!table.whole) return;
  if (offset != table.bytes.size()) {
    table.whole = false;
    table.bytes.clear();
    return;
  }
  append_data_bytes(line, table.bytes);
}

}  // namespace

std::vector<std::string> acpidump_tables(std::string_view text) {
  std::vector<table_reading> tables;
  for (const std::string_view each : split_lines(text)) {
    const std::string_view line = without_carriage_return(each);
    std::string_view rest = line;
    // A line of data is data whatever its characters' column holds.
    if (const std::optional<std::size_t> offset = data_offset(rest)) {
      if (!tables.empty()) read_data_line(rest, *offset, tables.back());
    } else if (header_line(line)) {
      tables.emplace_back();
    }
  }
  std::vector<std::string> bytes;
  bytes.reserve(tables.size());
  for (table_reading& table : tables) bytes.push_back(std::move(table.bytes));
  return bytes;
}
