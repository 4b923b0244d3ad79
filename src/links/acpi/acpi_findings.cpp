// SPDX-License-Identifier: MIT
#include "acpi_findings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "acpi_pairing.h"
#include "text_format.h"

namespace {

// A pairing key ("GSI 16" or a link device's path) for a person.
std::string key_words(const std::string& key) {
  if (key.starts_with("GSI "))
    return "global system interrupt " + key.substr(4);
  return key;
}

std::string pin_place(const acpi_row& row) {
  return row.device + " " + row.pin;
}

finding_subject about_row_pin(const acpi_row& row) {
  return about_pin(row.device, row.pin);
}

// Why a pin that differs does: either the table's link goes with another
// ACPI line, or the pin's ACPI line goes with another table link.
std::string differs_reason(const acpi_row& row, const std::string& key,
                           const link_pairing& pairs) {
  const std::string& partner = pairs.acpi_of.at(row.link);
  if (partner != key)
    return link_name(row.link) + " goes with " + key_words(partner);
  return key_words(key) + " goes with the table's " +
         link_name(pairs.table_of.at(key));
}

void add_differs(std::vector<finding>& found, const acpi_comparison& comparison,
                 const acpi_row& row, acpi_model model) {
  const acpi_side& side = side_in(row, model);
  if (side.agree != agreement::differs) return;
  const std::string key = pairing_key(side);
  found.push_back(
      {severity::warning, finding_code::acpi_differs, about_row_pin(row),
       "ACPI" + model_words(comparison.has_pic, model) + " puts the pin on " +
           key_words(key) + ", the table on " + link_name(row.link) + ", but " +
           differs_reason(row, key, pairing_in(comparison, model)) +
           ": an OS gets another line with ACPI than without"});
}

// The line ACPI puts an acpi-only pin on, in whichever model routes it.
std::string acpi_line_words(const acpi_row& row) {
  const acpi_side& side = routes(row.pic) ? row.pic : row.apic;
  return key_words(pairing_key(side));
}

// Each present function on a pin that only ACPI routes.
void add_acpi_only_functions(std::vector<finding>& found,
                             std::span<const pci_function> functions,
                             const acpi_comparison& comparison) {
  for (const acpi_row& row : comparison.rows) {
    if (row.agree != agreement::acpi_only) continue;
    for (std::size_t index : row.functions)
      found.push_back({severity::warning, finding_code::acpi_only,
                       about_function(functions[index].address),
                       "ACPI routes its pin (" + pin_place(row) + ", on " +
                           acpi_line_words(row) +
                           ") but the table has no link for it: it gets no "
                           "interrupt with acpi=off"});
  }
}

// Without the functions: one finding that lists the devices with pins
// only ACPI routes.
void add_acpi_only_devices(std::vector<finding>& found,
                           const acpi_comparison& comparison) {
  std::vector<std::string> devices;
  for (const acpi_row& row : comparison.rows)
    if (row.agree == agreement::acpi_only &&
        (devices.empty() || devices.back() != row.device))
      devices.push_back(row.device);
  if (devices.empty()) return;
  std::string list;
  for (const std::string& device : devices) {
    if (!list.empty()) list += ' ';
    list += device;
  }
  found.push_back({severity::warning, finding_code::acpi_only, about_table(),
                   "ACPI routes pins of devices the table has no link for (" +
                       list +
                       "): a function there gets no interrupt with acpi=off"});
}

void add_table_only(std::vector<finding>& found,
                    const acpi_comparison& comparison) {
  for (const acpi_row& row : comparison.rows)
    if (row.agree == agreement::table_only)
      found.push_back(
          {severity::note, finding_code::table_only, about_row_pin(row),
           "the table routes the pin on " + link_name(row.link) +
               ", ACPI does not: with ACPI an OS finds no interrupt for it"});
}

// The IRQs below 16 a row's ACPI link offers in the PIC model (the only
// one whose IRQs a bitmap describes) that the table's bitmap forbids.
std::uint16_t forbidden_irqs(const acpi_row& row) {
  if (row.link == 0 || row.pic.what != acpi_side::kind::link || !row.pic.irqs)
    return 0;
  std::uint16_t forbidden = 0;
  for (std::uint32_t irq : *row.pic.irqs)
    if (irq < legacy_irq_count && ((row.bitmap >> irq) & 1U) == 0)
      forbidden = static_cast<std::uint16_t>(forbidden | (1U << irq));
  return forbidden;
}

// The forbidden IRQs of one table link and ACPI link, over their pins.
struct bitmap_conflict {
  std::uint8_t link = 0;
  std::string acpi_link;
  std::uint16_t forbidden = 0;
  std::uint16_t bitmaps = 0;  // the table's bitmaps for those pins
};

bitmap_conflict& conflict_of(std::vector<bitmap_conflict>& conflicts,
                             const acpi_row& row) {
  auto found = std::find_if(
      conflicts.begin(), conflicts.end(), [&](const bitmap_conflict& each) {
        return each.link == row.link && each.acpi_link == row.pic.link;
      });
  if (found != conflicts.end()) return *found;
  conflicts.push_back({.link = row.link, .acpi_link = row.pic.link});
  return conflicts.back();
}

// The conflicts of each pair of table link and ACPI link, in the order
// the pairs are first seen.
std::vector<bitmap_conflict> bitmap_conflicts(std::span<const acpi_row> rows) {
  std::vector<bitmap_conflict> conflicts;
  for (const acpi_row& row : rows) {
    const std::uint16_t forbidden = forbidden_irqs(row);
    if (forbidden == 0) continue;
    bitmap_conflict& conflict = conflict_of(conflicts, row);
    conflict.forbidden =
        static_cast<std::uint16_t>(conflict.forbidden | forbidden);
    conflict.bitmaps =
        static_cast<std::uint16_t>(conflict.bitmaps | row.bitmap);
  }
  return conflicts;
}

void add_bitmap_conflicts(std::vector<finding>& found,
                          const acpi_comparison& comparison) {
  for (const bitmap_conflict& conflict : bitmap_conflicts(comparison.rows))
    found.push_back({severity::warning, finding_code::acpi_irqs_outside_bitmap,
                     about_link(conflict.link),
                     conflict.acpi_link + " allows IRQ " +
                         irq_list(conflict.forbidden) +
                         ", which the table's bitmap for its pins on " +
                         link_name(conflict.link) + " (" +
                         irq_list(conflict.bitmaps) + ") forbids"});
}

void add_problems(std::vector<finding>& found,
                  const acpi_comparison& comparison) {
  for (const acpi_problem& problem : comparison.varying)
    found.push_back({severity::note, finding_code::acpi_depends_on_hardware,
                     about_acpi_object(problem.where), problem.message});
  for (const acpi_problem& problem : comparison.bus_out_of_range)
    found.push_back({severity::warning, finding_code::acpi_bus_out_of_range,
                     about_acpi_object(problem.where), problem.message});
  for (const acpi_problem& problem : comparison.gsi_out_of_range)
    found.push_back({severity::warning, finding_code::acpi_gsi_out_of_range,
                     about_acpi_object(problem.where), problem.message});
  for (const acpi_problem& problem : comparison.unreadable)
    found.push_back({severity::warning, finding_code::acpi_unreadable,
                     about_acpi_object(problem.where),
                     "could not be evaluated: " + problem.message});
}

}  // namespace

std::vector<finding> check_acpi(std::span<const pci_function> functions,
                                const acpi_comparison& comparison,
                                bool devices_known) {
  std::vector<finding> found;
  for (const acpi_row& row : comparison.rows) {
    add_differs(found, comparison, row, acpi_model::pic);
    if (comparison.has_pic)
      add_differs(found, comparison, row, acpi_model::apic);
  }
  if (devices_known)
    add_acpi_only_functions(found, functions, comparison);
  else
    add_acpi_only_devices(found, comparison);
  add_table_only(found, comparison);
  add_bitmap_conflicts(found, comparison);
  add_problems(found, comparison);
  most_severe_first(found);
  return found;
}

std::vector<finding> check_acpi_alone(const acpi_comparison& comparison) {
  std::vector<finding> found;
  found.push_back(
      {severity::note, finding_code::acpi_only, about_table(),
       "the BIOS area holds no routing table: ACPI's routing is the only "
       "account of the wiring here, and an OS that routes through the table "
       "(DOS, Windows 9x, Linux with acpi=off noapic) finds none"});
  add_problems(found, comparison);
  most_severe_first(found);
  return found;
}
