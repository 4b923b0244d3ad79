// SPDX-License-Identifier: MIT
#include "acpi_comparison.h"

#include "acpi_pairing.h"
#include "acpi_problems.h"
#include "acpi_rows.h"
#include "text_format.h"

namespace {

std::vector<unsigned> values_of(std::span<const acpi_fill> fills) {
  std::vector<unsigned> values;
  values.reserve(fills.size());
  for (const acpi_fill& fill : fills) values.push_back(fill.value);
  return values;
}

// Each side's verdict under its model's pairs, and the row's the worst.
void judge_rows(acpi_comparison& comparison) {
  for (acpi_row& row : comparison.rows) {
    if (!row.compared) continue;
    row.pic.agree = judge(row, row.pic, comparison.pic_pairing);
    row.apic.agree = judge(row, row.apic, comparison.apic_pairing);
    row.agree = worst(row.pic.agree, row.apic.agree);
  }
}

}  // namespace

const char* agreement_name(agreement value) {
  switch (value) {
    case agreement::same_line:
      return "same-line";
    case agreement::differs:
      return "differs";
    case agreement::table_only:
      return "table-only";
    case agreement::acpi_only:
      return "acpi-only";
    case agreement::depends_on_hardware:
      return "depends-on-hardware";
  }
  return "?";
}

acpi_comparison compare_with_acpi(const routing_table& table,
                                  std::span<const pci_function> functions,
                                  const session_plan& plan,
                                  std::span<const acpi_fill> fills) {
  const session_answers& shown = fills.front().answers;
  const answer_variation variation = find_variation(plan, fills);
  acpi_comparison comparison;
  comparison.has_pic = plan.has_pic;
  comparison.fill_values = values_of(fills);
  comparison.varying =
      varying_problems(plan, shown, variation, comparison.fill_values);
  comparison.unreadable = unreadable_problems(plan, shown);
  comparison.bus_out_of_range = bus_problems(plan, shown);
  comparison.gsi_out_of_range = gsi_problems(plan, shown);
  comparison.rows = build_rows({table, functions, plan, shown, variation});
  comparison.pic_pairing = pair_links(comparison.rows, acpi_model::pic);
  comparison.apic_pairing = pair_links(comparison.rows, acpi_model::apic);
  judge_rows(comparison);
  return comparison;
}

acpi_comparison unreadable_comparison(const routing_table& table,
                                      const std::string& why) {
  acpi_comparison comparison;
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    const table_entry& entry = table.entries[index];
    for (unsigned pin = 0; pin < pin_count; ++pin) {
      if (entry.pins.at(pin).link == 0) continue;
      acpi_row row;
      row.device = bus_device(entry.bus, entry.device);
      row.bus = entry.bus;
      row.device_number = entry.device;
      row.pin = pin_letter(pin);
      row.entry = index;
      row.link = entry.pins.at(pin).link;
      row.bitmap = entry.pins.at(pin).bitmap;
      row.pic.what = acpi_side::kind::unreadable;
      row.apic.what = acpi_side::kind::unreadable;
      comparison.rows.push_back(std::move(row));
    }
  }
  comparison.unreadable.push_back({"ACPI", why});
  return comparison;
}

const acpi_side& side_in(const acpi_row& row, acpi_model model) {
  return model == acpi_model::pic ? row.pic : row.apic;
}

const link_pairing& pairing_in(const acpi_comparison& comparison,
                               acpi_model model) {
  return model == acpi_model::pic ? comparison.pic_pairing
                                  : comparison.apic_pairing;
}
