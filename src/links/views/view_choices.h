// SPDX-License-Identifier: MIT
// The views quelbar-links writes and the choices of them its command line
// offers.  The table of choices gives --help its view options and column
// lists, the options their exclusivity, -o the columns it may name, and
// the driver the views it writes.
#ifndef QUELBAR_LINKS_VIEW_CHOICES_H_
#define QUELBAR_LINKS_VIEW_CHOICES_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "columns.h"
#include "views.h"

// One view: the name --help gives it, its columns, and how it is made.
struct view_kind {
  const char* label;  // "functions view"
  std::span<const column> columns;
  // The view of `run`; none where `run` holds nothing for it (the ACPI
  // view without a comparison).
  std::optional<view> (*make)(const analysis& run);
  // Whether it shows nothing without the functions (the functions view).
  bool needs_functions = false;
};

// When a choice holds the table against ACPI.
enum class acpi_use {
  never,
  when_named,    // where its tables are named (--acpi-tables)
  when_at_hand,  // where tables and tools are at hand
  always,
};

// One choice of views, and what goes with it.
struct view_choice {
  char short_option;        // 'd'; 0 where there is only the long one
  const char* long_option;  // "devices"; empty for the default
  const char* help;         // what it does, as --help says; may hold '\n'
  std::span<const view_kind> views;  // in the order written
  acpi_use acpi;
  bool status_from_findings;  // status 1 where a finding is an error
};

// Every choice: the default first, then the options in --help's order.
std::span<const view_choice> view_choices();

// "--devices": the choice's long option as the command line gives it.
std::string long_option_name(const view_choice& choice);

// "--devices, --check, --all and --acpi are mutually exclusive".
std::string exclusive_choices_message();

// Why `list` cannot choose the columns of `choice`: it has several views,
// or the view lacks a name of it ("unknown column: NAME"); none if it can.
std::optional<std::string> refused_columns(const view_choice& choice,
                                           const column_list& list);

// Whether a view of `choice` shows the column `name` with the columns of
// `list`, in JSON (`json`) or in text.
bool shows_column(const view_choice& choice, const column_list& list, bool json,
                  std::string_view name);

// The view of `choice` that needs the functions, where it is its only
// one; none if it has another, or needs none.
const view_kind* only_view_needing_functions(const view_choice& choice);

// What `choice` leaves undone without the functions, for a note on
// standard error: "only the table was checked, and the functions view is
// left out" (with `acpi_compared`, "the table and ACPI's routing"); none
// where its views do all they do without them.
std::optional<std::string> without_functions_words(const view_choice& choice,
                                                   bool acpi_compared);

// The views `choice` writes of `run`, in order; without functions, none
// that needs them.
std::vector<view> chosen_views(const view_choice& choice, const analysis& run);

#endif  // QUELBAR_LINKS_VIEW_CHOICES_H_
