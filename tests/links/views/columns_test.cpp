// SPDX-License-Identifier: MIT
// -o's list and the columns it chooses: names in any case, "+LIST" after
// the defaults, unknown names found or passed over.
#include "columns.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using names = std::vector<std::string>;
using indices = std::vector<std::size_t>;

// Two shown by default, two not, and one by default in JSON only.
const column columns[] = {
    {"LINK", "link value", column_type::link, true},
    {"IRQS", "IRQs allowed", column_type::numbers, true},
    {"MSI", "uses MSI", column_type::boolean, false},
    {"PIC_IRQS", "a name with an underscore", column_type::numbers, false},
    {"OBJECT", "typed for scripts", column_type::text, true, column_fit::whole,
     default_form::json},
};

// Names come back as typed: "link,Msi" keeps its case, and matching in any case is left to the
// lookups tested below. Each comma parts two names, so "LINK,,IRQS" with two commas gives three
// names, the middle one empty.
TEST(Columns, ParseColumnList) {
  const struct {
    const char* list;
    names want;
    bool add_to_defaults;
  } cases[] = {
      {"LINK", {"LINK"}, false},
      {"link,Msi", {"link", "Msi"}, false},
      {"+MSI", {"MSI"}, true},
      {"+a,+b", {"a", "+b"}, true},  // only a leading '+' adds
      // Every piece is a name, an empty one too, for the driver to refuse.
      {"", {""}, false},
      {"+", {""}, true},
      {"LINK,,IRQS", {"LINK", "", "IRQS"}, false},
      {"LINK,", {"LINK", ""}, false},
  };
  for (const auto& c : cases) {
    const column_list parsed = parse_column_list(c.list);
    EXPECT_EQ(parsed.names, c.want) << c.list;
    EXPECT_EQ(parsed.add_to_defaults, c.add_to_defaults) << c.list;
  }
}

// The whole name has to match: "LIN" and "LINKS" do not find LINK, and a hyphen does not stand for
// the underscore of PIC_IRQS. The result is the position in `columns`, so moving a column there
// changes the numbers here.
TEST(Columns, ColumnIndexInAnyCase) {
  const struct {
    const char* name = nullptr;
    std::optional<std::size_t> want;
  } cases[] = {
      {"LINK", 0},
      {"link", 0},
      {"Irqs", 1},
      {"pic_irqs", 3},
      {"LINKS", std::nullopt},
      {"LIN", std::nullopt},
      {"", std::nullopt},
      {"PIC-IRQS", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(column_index(columns, c.name), c.want) << c.name;
}

// The answer repeats the name as asked, taken from the left: DEVICE is reported before BOGUS. An
// empty name gives an empty string, which differs from nullopt, the answer when there is nothing
// unknown.
TEST(Columns, UnknownColumnIsTheFirstNoneHas) {
  const struct {
    names asked;
    std::optional<std::string> want;
  } cases[] = {
      {{}, std::nullopt},
      {{"link", "MSI", "Pic_Irqs"}, std::nullopt},
      {{"LINK", "DEVICE", "MSI", "BOGUS"}, "DEVICE"},
      {{"LINKS"}, "LINKS"},
      {{""}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unknown_column(columns, {c.asked, false}), c.want)
        << ::testing::PrintToString(c.asked);
}

// Names are compared by the column they find, and the answer is the later spelling. In the fourth
// case column 1 comes up again at "Irqs" before column 0 does at "link". BOGUS finds no column, so
// naming it twice is no repetition here.
TEST(Columns, TwiceNamedColumnIsTheFirstNamedAgain) {
  const struct {
    names asked;
    std::optional<std::string> want;
  } cases[] = {
      {{}, std::nullopt},
      {{"link", "MSI", "Pic_Irqs"}, std::nullopt},
      {{"MSI", "msi"}, "msi"},
      {{"LINK", "irqs", "BOGUS", "Irqs", "link"}, "Irqs"},
      {{"BOGUS", "BOGUS"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(twice_named_column(columns, {c.asked, false}), c.want)
        << ::testing::PrintToString(c.asked);
}

TEST(Columns, ShownColumns) {
  // Lets a case end in the word `json` instead of a bare true; cases without it take the member's
  // default, false.
  constexpr bool json = true;
  const struct {
    const char* what;
    column_list list;
    indices want;
    bool json = false;
  } cases[] = {
      {"none named: the defaults", {}, {0, 1}},
      {"none named, in JSON: its defaults too", {}, {0, 1, 4}, json},
      {"in the order named, any case", {{"msi", "Link"}, false}, {2, 0}},
      {"named twice, shown twice", {{"MSI", "msi"}, false}, {2, 2}},
      {"unknown names passed over", {{"BOGUS", "IRQS"}, false}, {1}},
      {"none known: nothing", {{"BOGUS"}, false}, {}},
      {"+LIST: after the defaults", {{"PIC_IRQS", "MSI"}, true}, {0, 1, 3, 2}},
      {"+LIST: a default not again",
       {{"irqs", "MSI", "LINK"}, true},
       {0, 1, 2}},
      {"+LIST in text: JSON's default after the others",
       {{"object"}, true},
       {0, 1, 4}},
      {"+LIST in JSON: JSON's default not again",
       {{"OBJECT", "MSI"}, true},
       {0, 1, 4, 2},
       json},
      {"named, a JSON default is shown in text", {{"OBJECT"}, false}, {4}},
  };
  // For "+irqs,MSI,LINK" the defaults {0, 1} come first, then just MSI's 2 is added, since IRQS
  // and LINK are there already.
  for (const auto& c : cases)
    EXPECT_EQ(shown_columns(columns, c.list, c.json), c.want) << c.what;
}

TEST(Columns, JsonKeyIsTheNameInLowerCase) {
  EXPECT_EQ(json_key(columns[0]), "link");
  EXPECT_EQ(json_key(columns[3]), "pic_irqs");
}

}  // namespace
