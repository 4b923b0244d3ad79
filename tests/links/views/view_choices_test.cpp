// SPDX-License-Identifier: MIT
// The choices of views the command line offers: the views each writes,
// the columns -o may name for it, the columns that call for names from
// pci.ids, and the words of the options' exclusivity.
#include "view_choices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine.h"

namespace {

using names = std::vector<std::string>;

// The choice of the long option `name` ("" for the default).
const view_choice& choice(std::string_view name) {
  const auto choices = view_choices();
  const auto found = std::ranges::find_if(
      choices, [&](const auto& each) { return name == each.long_option; });
  if (found != choices.end()) return *found;
  ADD_FAILURE() << "no choice --" << name;
  return choices.front();
}

TEST(ViewKinds, TheDefaultHasNoOption) {
  const view_choice& first = view_choices().front();
  EXPECT_EQ(first.short_option, 0);
  EXPECT_STREQ(first.long_option, "");
}

TEST(ViewKinds, ExclusiveChoicesNamedInHelpOrder) {
  EXPECT_EQ(exclusive_choices_message(),
            "--devices, --tree, --check, --all and --acpi are mutually "
            "exclusive");
}

TEST(ViewKinds, RefusedColumns) {
  const struct {
    const char* choice = nullptr;
    const char* list = nullptr;
    std::optional<std::string> refusal;
  } cases[] = {
      {"", "LINK,routed", std::nullopt},
      // A column of other views names them, and how to choose each.
      {"", "DEVICE",
       "the lines view has no column DEVICE; the functions view (-d), the "
       "findings view (-c) and the ACPI view (--acpi) have it"},
      {"devices", "routed",
       "the functions view has no column routed; the lines view (the "
       "default) and the tree view (-T) have it"},
      {"devices", "+name", std::nullopt},
      {"devices", "DEVICE,bogus,other", "no view has a column bogus"},
      {"check", "severity,CODE", std::nullopt},
      {"check", "\033]0;title\007", "no view has a column \\033]0;title\\007"},
      {"acpi", "+pic_signal,APIC_SIGNAL", std::nullopt},
      {"acpi", "+", "an empty column name: the list has a comma too many"},
      {"", "LINK,", "an empty column name: the list has a comma too many"},
      {"all", "LINK", "--output chooses the columns of one view, not of --all"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refused_columns(choice(c.choice), parse_column_list(c.list)),
              c.refusal)
        << c.choice << " -o " << c.list;
}

// Names are read from pci.ids only for a view that shows NAME.
TEST(ViewKinds, ShowsColumn) {
  const struct {
    const char* choice = nullptr;
    column_list list;
    const char* column = nullptr;
    bool shown = false;
    bool json = false;
  } cases[] = {
      {"devices", {}, "NAME", true},
      {"devices", {{"DEVICE", "IRQ"}, false}, "NAME", false},
      {"devices", {{"name"}, false}, "NAME", true},
      {"all", {}, "NAME", true},
      {"", {}, "NAME", false},
      {"check", {}, "NAME", false},
      {"acpi", {}, "PIC_SIGNAL", false},
      {"acpi", {{"pic_signal"}, true}, "PIC_SIGNAL", true},
      // A finding's typed subject is shown by default in JSON only.
      {"check", {}, "LINK", false},
      {"check", {}, "LINK", true, true},
      {"check", {}, "WHERE", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shows_column(choice(c.choice), c.list, c.json, c.column), c.shown)
        << c.choice << " " << c.column;
}

analysis small_analysis(bool with_acpi) {
  analysis_input input;
  input.table.entries = {entry_at(0, 3, 3, {0x60, 0x61, 0x62, 0x63})};
  input.functions = {function_at({.bus = 0, .device = 3}, 1, 10)};
  input.source = device_source::dump;
  if (with_acpi) input.acpi = acpi_answers{{}, {{0x00, {}}}};
  return analyse(std::move(input));
}

names view_names(const std::vector<view>& views) {
  names found;
  for (const view& shown : views) found.emplace_back(shown.name);
  return found;
}

// --all writes the ACPI view only where there was a comparison; so does
// --acpi, whose driver always compares.
TEST(ViewKinds, ChosenViews) {
  const struct {
    const char* choice;
    bool with_acpi;
    names views;
  } cases[] = {
      {"", false, {"links"}},
      {"devices", false, {"devices"}},
      {"check", true, {"findings"}},
      {"all", false, {"links", "devices", "findings"}},
      {"all", true, {"links", "devices", "acpi", "findings"}},
      {"acpi", true, {"acpi"}},
      {"acpi", false, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        view_names(chosen_views(choice(c.choice), small_analysis(c.with_acpi))),
        c.views)
        << c.choice << (c.with_acpi ? " with ACPI" : "");
}

// Each view of `choice` by its name, with its note as "routing: TEXT" or
// empty without one.
using notes = std::vector<std::pair<std::string, std::string>>;
notes notes_of(const view_choice& choice, const analysis& run) {
  notes found;
  for (const view& shown : chosen_views(choice, run))
    found.emplace_back(shown.name, shown.note ? std::string(shown.note->name) +
                                                    ": " + shown.note->text
                                              : "");
  return found;
}

// The live kernel's routing heads the functions view, in --devices and
// in --all.
TEST(ViewKinds, RoutingNoteOnTheFunctionsView) {
  analysis run = small_analysis(false);
  EXPECT_EQ(notes_of(choice("devices"), run), (notes{{"devices", ""}}));
  EXPECT_EQ(notes_of(choice("all"), run),
            (notes{{"links", ""}, {"devices", ""}, {"findings", ""}}));
  run.kernel = kernel_routing{.acpi_tables = true, .acpi_routes = true};
  const std::string note = "routing: " + describe_routing(*run.kernel);
  EXPECT_EQ(notes_of(choice("devices"), run), (notes{{"devices", note}}));
  EXPECT_EQ(notes_of(choice("all"), run),
            (notes{{"links", ""}, {"devices", note}, {"findings", ""}}));
}

}  // namespace
