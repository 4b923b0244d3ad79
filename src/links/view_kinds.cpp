// SPDX-License-Identifier: MIT
#include "view_kinds.h"

#include <algorithm>
#include <array>
#include <utility>

#include "printable_name.h"
#include "words.h"

namespace {

std::optional<view> lines_of(const analysis& run) {
  return lines_view(run.table, run.functions, run.lines);
}

std::optional<view> devices_of(const analysis& run) {
  return devices_view(run.table, run.functions, run.routes, run.uses,
                      run.kernel ? &*run.kernel : nullptr);
}

std::optional<view> acpi_of(const analysis& run) {
  if (!run.acpi) return std::nullopt;
  return acpi_view(run.table, run.functions, *run.acpi);
}

std::optional<view> findings_of(const analysis& run) {
  return findings_view(run.findings);
}

// Every view, in the order --all writes them.
enum view_position : std::size_t { lines, devices, acpi, findings };

std::span<const view_kind> every_view() {
  static const std::array<view_kind, 4> kinds = {{
      {"lines view", lines_columns(), lines_of},
      {"functions view", devices_columns(), devices_of},
      {"ACPI view", acpi_columns(), acpi_of},
      {"findings view", findings_columns(), findings_of},
  }};
  return kinds;
}

std::span<const view_kind> only(view_position position) {
  return every_view().subspan(position, 1);
}

}  // namespace

std::span<const view_choice> view_choices() {
  static const std::array<view_choice, 5> choices = {{
      {0, "", "", only(lines), acpi_use::never, false},
      {'d', "devices", "show the functions view", only(devices),
       acpi_use::never, false},
      {'c', "check", "show the findings view; status 1 on an error",
       only(findings), acpi_use::when_named, true},
      {'a', "all",
       "show the lines, functions and findings views,\n"
       "and the ACPI view where ACPI tables are at hand",
       every_view(), acpi_use::when_at_hand, false},
      {0, "acpi", "show the ACPI view: the table beside ACPI's _PRT",
       only(acpi), acpi_use::always, false},
  }};
  return choices;
}

std::string long_option_name(const view_choice& choice) {
  return std::string("--") + choice.long_option;
}

std::string exclusive_choices_message() {
  std::vector<std::string> options;
  for (const view_choice& choice : view_choices().subspan(1))
    options.push_back(long_option_name(choice));
  return joined(options) + " are mutually exclusive";
}

std::optional<std::string> refused_columns(const view_choice& choice,
                                           const column_list& list) {
  if (choice.views.size() != 1)
    return "--output chooses the columns of one view, not of " +
           long_option_name(choice);
  if (std::optional<std::string> unknown =
          unknown_column(choice.views.front().columns, list))
    return "unknown column: " + printable_name(*unknown);
  return std::nullopt;
}

bool shows_column(const view_choice& choice, const column_list& list,
                  std::string_view name) {
  return std::ranges::any_of(choice.views, [&](const view_kind& kind) {
    const std::optional<std::size_t> index = column_index(kind.columns, name);
    return index &&
           std::ranges::count(shown_columns(kind.columns, list), *index) > 0;
  });
}

std::vector<view> chosen_views(const view_choice& choice, const analysis& run) {
  std::vector<view> views;
  for (const view_kind& kind : choice.views)
    if (std::optional<view> made = kind.make(run))
      views.push_back(std::move(*made));
  return views;
}
