// SPDX-License-Identifier: MIT
#include "acpiexec_output.h"

#include <algorithm>
#include <array>
#include <utility>

#include "printable_name.h"
#include "text_scan.h"

namespace {

constexpr std::string_view loaded_suffix =
    " ACPI AML tables successfully acquired and loaded";
constexpr std::string_view crash_prefix = "ACPI Exec: ";
// What acpiexec prints before a message or an echo, which its threads at
// times leave alone on a line, the rest on the next.
constexpr std::array<std::string_view, 4> split_prefixes = {
    "ACPI:", "ACPI Debug:", "-", "%"};

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A line's fields, split at spaces and tabs, carriage returns trimmed.
std::vector<std::string_view> line_fields(std::string_view text) {
  std::vector<std::string_view> found;
  for (;;) {
    text = trim(text);
    if (text.empty()) return found;
    const std::size_t end = text.find_first_of(" \t");
    found.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return found;
    text.remove_prefix(end);
  }
}

// "\_SB.PCI0._PRT Method 0x55c3... 001 Args 0": a path, a type, an address.
std::optional<namespace_node> node_line(std::string_view line) {
  const std::vector<std::string_view> parts = line_fields(line);
  if (parts.size() < 3 || !parts[0].starts_with('\\') ||
      !parts[2].starts_with("0x") || !hex_number(parts[2]))
    return std::nullopt;
  const std::size_t after = line.find(parts[2]) + parts[2].size();
  return namespace_node{std::string(parts[0]), std::string(parts[1]),
                        std::string(parts[2]),
                        std::string(trim(line.substr(after)))};
}

// Whether `line` is acpiexec's echo of `command`: "- COMMAND", or
// "% COMMAND" at a BreakPoint's prompt, or the command alone.
bool echoes(std::string_view line, std::string_view command) {
  line = trim(line);
  if (line.starts_with("- ") || line.starts_with("% "))
    line = trim(line.substr(2));
  return line == command;
}

// The index of the first line at or after `from` that echoes `command`.
std::size_t echo_at(const std::vector<std::string>& lines, std::size_t from,
                    std::string_view command) {
  for (std::size_t index = from; index < lines.size(); ++index)
    if (echoes(lines[index], command)) return index;
  return lines.size();
}

// `line` without the debugger's prompts ("- ", "% ") that another of
// acpiexec's threads printed ahead of it on the same line.
std::string_view after_prompts(std::string_view line) {
  line = trim(line);
  while (line.starts_with("- ") || line.starts_with("% "))
    line = trim(line.substr(2));
  return line;
}

// "ACPI: SSDT 0x000055D633D4FEB0 000073 (v02 ...": a table installed.
std::optional<table_image> installed_table(std::string_view line) {
  const std::vector<std::string_view> parts = line_fields(after_prompts(line));
  if (parts.size() < 4 || parts[0] != "ACPI:" ||
      (parts[1] != "DSDT" && parts[1] != "SSDT"))
    return std::nullopt;
  const std::optional<std::uint64_t> length = hex_number(parts[3]);
  if (!length) return std::nullopt;
  return table_image{std::string(parts[1]), *length};
}

// "2 ACPI AML tables successfully acquired and loaded", after "ACPI: ".
std::optional<std::uint64_t> loaded_count(std::string_view line) {
  line = after_prompts(line);
  if (!line.starts_with("ACPI: ") || !line.ends_with(loaded_suffix))
    return std::nullopt;
  line.remove_prefix(std::string_view("ACPI: ").size());
  line.remove_suffix(loaded_suffix.size());
  return whole_number<std::uint64_t>(line);
}

bool same_table(const table_image& one, const table_image& other) {
  return one.signature == other.signature && one.length == other.length;
}

// Why the tables acpiexec reports installed and loaded are not `tables`.
std::string loading_trouble(const std::vector<std::string>& lines,
                            std::span<const table_image> tables) {
  std::vector<table_image> installed;
  std::optional<std::uint64_t> loaded;
  for (std::string_view line : lines) {
    if (std::optional<table_image> table = installed_table(line))
      installed.push_back(std::move(*table));
    if (!loaded) loaded = loaded_count(line);
  }
  for (const table_image& table : tables) {
    auto found = std::ranges::find_if(installed, [&](const table_image& each) {
      return same_table(each, table);
    });
    if (found == installed.end())
      return "the tables were not loaded: acpiexec did not install a " +
             table.signature + " of " + std::to_string(table.length) + " bytes";
    installed.erase(found);
  }
  // The count is checked where acpiexec's line of it was read: that line
  // has been seen missing from a whole session's output now and then,
  // whose tables were all installed and answered.
  if (loaded && loaded != tables.size())
    return "the tables were not loaded: acpiexec does not report all " +
           std::to_string(tables.size()) + " loaded";
  return "";
}

}  // namespace

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  bool prefix_alone = false;
  for (const std::string_view line : split_lines(text)) {
    if (prefix_alone)
      lines.back() += std::string(" ") + std::string(line);
    else
      lines.emplace_back(line);
    const std::string_view kept = trim(lines.back());
    prefix_alone =
        std::ranges::find(split_prefixes, kept) != split_prefixes.end();
  }
  return lines;
}

std::string marker_command(std::string_view secret, char which) {
  return "Q" + std::string(secret) + which;
}

std::string listing_commands(std::string_view secret) {
  return marker_command(secret, 'A') + "\nfind ????\n" +
         marker_command(secret, 'B') + "\n";
}

std::string listing_script(std::string_view secret) {
  return listing_commands(secret) + "quit\n";
}

std::optional<std::vector<namespace_node>> listed_nodes(
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): text, then tag
    std::string_view text, std::string_view secret) {
  const std::vector<std::string> lines = text_lines(text);
  const std::size_t first = echo_at(lines, 0, marker_command(secret, 'A'));
  const std::size_t last = echo_at(lines, first, marker_command(secret, 'B'));
  if (last == lines.size()) return std::nullopt;
  std::vector<namespace_node> nodes;
  for (std::size_t index = first + 1; index < last; ++index)
    if (std::optional<namespace_node> node = node_line(trim(lines[index])))
      nodes.push_back(std::move(*node));
  return nodes;
}

std::string session_trouble(std::string_view text,
                            std::span<const table_image> tables,
                            std::string_view last) {
  const std::vector<std::string> lines = text_lines(text);
  for (std::string_view line : lines)
    if (trim(line).starts_with(crash_prefix))
      return "acpiexec crashed (" +
             printable_name(trim(line).substr(crash_prefix.size())) + ")";
  if (std::string trouble = loading_trouble(lines, tables); !trouble.empty())
    return trouble;
  const bool reached = std::ranges::any_of(
      lines, [&](std::string_view line) { return echoes(line, last); });
  if (!reached) return "acpiexec stopped before its last command";
  return "";
}

std::size_t load_errors(std::string_view text) {
  constexpr std::string_view went_on =
      "ACPI: Ignoring error and continuing table load";
  const std::vector<std::string> lines = text_lines(text);
  return static_cast<std::size_t>(std::ranges::count_if(
      lines, [&](const std::string& line) { return trim(line) == went_on; }));
}
