// SPDX-License-Identifier: MIT
#include "view_choices.h"

#include <algorithm>
#include <array>
#include <utility>

#include "printable_name.h"
#include "text_format.h"

namespace {

// Ties each view to a maker with one common signature and groups the views into the choices of the
// command line. The makers unpack an analysis for the view builders; every_view lists them once,
// and view_choices refers to parts of that list by span. The remaining functions read these tables
// to word messages, check column lists and, in chosen_views, run the makers. Both tables are
// static, so spans and pointers into them stay valid for the rest of the run.
std::optional<view> lines_of(const analysis& run) {
  return lines_view(run.table, run.functions, run.lines);
}

std::optional<view> devices_of(const analysis& run) {
  // The kernel's routing goes as a pointer into run, null where run has none.
  return devices_view(run.table, run.functions, run.routes, run.uses,
                      run.kernel ? &*run.kernel : nullptr);
}

std::optional<view> acpi_of(const analysis& run) {
  // Guards the dereference below and makes chosen_views skip the view.
  if (!run.acpi) return std::nullopt;
  return acpi_view(run.table, run.functions, *run.acpi);
}

std::optional<view> findings_of(const analysis& run) {
  return findings_view(run.findings);
}

std::optional<view> tree_of(const analysis& run) {
  return tree_view(run.table, run.functions, run.routes, run.lines);
}

// Every view: those --all writes, in its order, then the tree.
enum view_position : std::size_t { lines, devices, acpi, findings, tree };

std::span<const view_kind> every_view() {
  // The entries must follow the order of view_position, because only and all_but_the_tree pick
  // them by that number.
  static const std::array<view_kind, 5> kinds = {{
      {"lines view", lines_columns(), lines_of},
      {"functions view", devices_columns(), devices_of, true},
      {"ACPI view", acpi_columns(), acpi_of},
      {"findings view", findings_columns(), findings_of},
      {"tree view", tree_columns(), tree_of},
  }};
  return kinds;
}

// The tree's position, 4, is also the number of views before it, so first(4) gives positions 0 to
// 3. This holds only while the tree comes last.
std::span<const view_kind> all_but_the_tree() {
  return every_view().first(tree);
}

// Gives a span of length one; the functions below tell a single view from several by that length.
std::span<const view_kind> only(view_position position) {
  return every_view().subspan(position, 1);
}

// "the functions view (-d)", "the lines view (the default)": a view of
// one choice, with how to choose it.
std::string view_with_option(const view_choice& choice) {
  // The short option wins over the long one: the functions view gives "-d", while the ACPI view
  // has no short option and gives "--acpi".
  std::string option = "the default";
  if (choice.short_option != 0)
    option = std::string("-") + choice.short_option;
  else if (*choice.long_option != '\0')
    option = long_option_name(choice);
  return std::string("the ") + choice.views.front().label + " (" + option + ")";
}

// Why `name` is no column of `kind`, and which views have it.
std::string unknown_column_words(const view_kind& kind,
                                 const std::string& name) {
  if (name.empty())
    return "an empty column name: the list has a comma too many";
  // Only single-view choices are searched, so --all does not name the same views again. Labels are
  // compared as pointers, which works because all choices refer to the same entries of every_view.
  std::vector<std::string> having;
  for (const view_choice& other : view_choices())
    if (other.views.size() == 1 && other.views.front().label != kind.label &&
        column_index(other.views.front().columns, name))
      having.push_back(view_with_option(other));
  if (having.empty()) return "no view has a column " + printable_name(name);
  return std::string("the ") + kind.label + " has no column " +
         printable_name(name) + "; " + joined(having) +
         (having.size() == 1 ? " has it" : " have it");
}

}  // namespace

std::span<const view_choice> view_choices() {
  // The default must stay first: exclusive_choices_message and the help text skip one entry to
  // reach the real options.
  static const std::array<view_choice, 6> choices = {{
      {0, "", "", only(lines), acpi_use::never, false},
      {'d', "devices", "show the functions view", only(devices),
       acpi_use::never, false},
      {'T', "tree", "show the tree view: who shares each line", only(tree),
       acpi_use::never, false},
      {'c', "check", "show the findings view; status 1 on an error",
       only(findings), acpi_use::when_named, true},
      {'a', "all",
       "show the lines, functions and findings views,\n"
       "and the ACPI view where ACPI tables are at hand",
       all_but_the_tree(), acpi_use::when_at_hand, false},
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
  // Checked first, as the tests below look only at the front view.
  if (choice.views.size() != 1)
    return "--output chooses the columns of one view, not of " +
           long_option_name(choice);
  const view_kind& kind = choice.views.front();
  // Unknown names are reported before repeated ones, so a list with both gets the message about
  // the unknown name.
  if (std::optional<std::string> unknown = unknown_column(kind.columns, list))
    return unknown_column_words(kind, *unknown);
  if (std::optional<std::string> twice = twice_named_column(kind.columns, list))
    return "the column " + printable_name(*twice) + " is named twice";
  return std::nullopt;
}

bool shows_column(const view_choice& choice, const column_list& list, bool json,
                  std::string_view name) {
  // The position is looked up anew for each view, since the same name can stand at different
  // places in their tables: NAME is at 2 in the functions view's enum and at 5 in the tree's.
  return std::ranges::any_of(choice.views, [&](const view_kind& kind) {
    const std::optional<std::size_t> index = column_index(kind.columns, name);
    return index && std::ranges::count(shown_columns(kind.columns, list, json),
                                       *index) > 0;
  });
}

const view_kind* only_view_needing_functions(const view_choice& choice) {
  // --all also holds the functions view, but gives null here because its other views can still be
  // written.
  if (choice.views.size() != 1 || !choice.views.front().needs_functions)
    return nullptr;
  return &choice.views.front();
}

std::optional<std::string> without_functions_words(const view_choice& choice,
                                                   bool acpi_compared) {
  // The findings view is recognised by its maker, so its entry in every_view has to keep
  // findings_of.
  const bool checks = std::ranges::any_of(
      choice.views,
      [](const view_kind& kind) { return kind.make == findings_of; });
  const bool leaves_out =
      std::ranges::any_of(choice.views, &view_kind::needs_functions);
  // For --all without an ACPI comparison both sentences are collected; for --devices only the
  // second; for --tree none, so the result is empty.
  std::vector<std::string> undone;
  if (checks)
    undone.push_back(acpi_compared
                         ? "only the table and ACPI's routing were checked"
                         : "only the table was checked");
  if (leaves_out) undone.emplace_back("the functions view is left out");
  if (undone.empty()) return std::nullopt;
  return joined(undone);
}

std::vector<view> chosen_views(const view_choice& choice, const analysis& run) {
  std::vector<view> views;
  for (const view_kind& kind : choice.views) {
    // Skipped before its maker runs, so --devices without functions yields no views.
    if (kind.needs_functions && run.functions.empty()) continue;
    // A maker that returns none drops only its own view and the loop goes on, so the result can be
    // shorter than choice.views, or empty.
    if (std::optional<view> made = kind.make(run))
      views.push_back(std::move(*made));
  }
  return views;
}
