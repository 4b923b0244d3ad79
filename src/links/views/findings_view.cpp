// SPDX-License-Identifier: MIT
// The findings view: a row for each finding, what it is about in words
// and typed, and its message.
#include <string>
#include <utility>

#include "view_cells.h"
#include "views.h"

namespace {

// WHERE says what a finding is about for a person; the columns after it,
// shown by default in JSON, say it in the types of the views' own.
constexpr auto findings_table = in_enum_order<findings_column>({{
    {findings_column::severity,
     {"SEVERITY", "error, warning or note", column_type::text, true}},
    {findings_column::code,
     {"CODE", "what kind of finding it is", column_type::text, true}},
    {findings_column::where,
     {"WHERE", "the function, entry, link or table it is about",
      column_type::text, true}},
    {findings_column::about,
     {"ABOUT", "function, entry, slot, link, pin, acpi-object, table or kernel",
      column_type::text, true, column_fit::whole, default_form::json}},
    {findings_column::device,
     {"DEVICE", "the function's address, or the bus:device of the pin",
      column_type::text, true, column_fit::whole, default_form::json}},
    {findings_column::entry,
     {"ENTRY", "bus:device of the table entry", column_type::text, true,
      column_fit::whole, default_form::json}},
    {findings_column::slot,
     {"SLOT", "the slot number", column_type::number, true, column_fit::whole,
      default_form::json}},
    {findings_column::link,
     {"LINK", "the line's link value", column_type::link, true,
      column_fit::whole, default_form::json}},
    {findings_column::pin,
     {"PIN", "the pin, A-D, of DEVICE in ACPI's routing", column_type::text,
      true, column_fit::whole, default_form::json}},
    {findings_column::object,
     {"OBJECT", "the ACPI object's path", column_type::text, true,
      column_fit::whole, default_form::json}},
    {findings_column::message,
     {"MESSAGE", "what is wrong, and what it leads to", column_type::text, true,
      column_fit::wrap}},
}});

cell optional_letter(const std::optional<char>& letter) {
  if (!letter) return {};
  return std::string(1, *letter);
}

// What the finding is about, typed: each member of its subject that it
// has, in the column of that name.
void fill_subject(view_row<findings_column>& row,
                  const finding_subject& about) {
  row[findings_column::about] = std::string(subject_kind_name(about.kind));
  row[findings_column::device] = text_or_nothing(about.device);
  row[findings_column::entry] = text_or_nothing(about.entry);
  row[findings_column::slot] = optional_number(about.slot);
  row[findings_column::link] = optional_number(about.link);
  row[findings_column::pin] = optional_letter(about.pin);
  row[findings_column::object] = text_or_nothing(about.object);
}

std::vector<cell> finding_row(const finding& found) {
  view_row<findings_column> row;
  row[findings_column::severity] = std::string(severity_name(found.level));
  row[findings_column::code] = std::string(finding_code_name(found.code));
  row[findings_column::where] = subject_words(found.about);
  fill_subject(row, found.about);
  row[findings_column::message] = found.message;
  return std::move(row).take();
}

}  // namespace

std::span<const column> findings_columns() { return findings_table; }

view findings_view(std::span<const finding> findings) {
  view shown{"findings", "Findings", findings_table, {}};
  for (const finding& found : findings)
    shown.rows.push_back(finding_row(found));
  return shown;
}
