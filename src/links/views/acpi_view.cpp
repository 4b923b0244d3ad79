// SPDX-License-Identifier: MIT
// The ACPI view: a row for each pin of the comparison with ACPI, the
// table's link beside ACPI's in each interrupt model.
#include <string>
#include <utility>

#include "text_format.h"
#include "view_cells.h"
#include "views.h"

namespace {

// Puts the routing table's answer for each compared pin beside ACPI's answers for the PIC and APIC
// models. acpi_view walks comparison.rows in their given order and has acpi_row_cells build one
// row from each; fill_table_side writes the table's part, and acpi_link_cell and acpi_irqs_cell
// serve both models alike. Cells are addressed by acpi_column, not by position, and a cell is
// assigned only where the comparison has something to show. The same column table backs
// acpi_columns and the view, so the help and the data describe the same columns.
constexpr auto acpi_table = in_enum_order<acpi_column>({{
    {acpi_column::device,
     {"DEVICE", "bus:device of the pin, or the bridge/device behind a bridge",
      column_type::text, true, column_fit::whole}},
    {acpi_column::pin,
     {"PIN", "interrupt pin, A-D", column_type::text, true, column_fit::whole}},
    {acpi_column::entry,
     {"ENTRY", "bus:device of the table's entry for it", column_type::text,
      false, column_fit::whole}},
    {acpi_column::link,
     {"LINK", "the table's link value for the pin", column_type::link, true,
      column_fit::whole}},
    {acpi_column::allowed,
     {"ALLOWED", "IRQs the table's bitmap for the pin allows",
      column_type::numbers, false, column_fit::whole}},
    {acpi_column::pic,
     {"PIC", "ACPI's link device[index] or GSI for it in the PIC model",
      column_type::text, true, column_fit::wrap}},
    {acpi_column::pic_irqs,
     {"PIC_IRQS", "IRQs that link's _PRS offers in the PIC model",
      column_type::numbers, false, column_fit::whole}},
    {acpi_column::apic,
     {"APIC", "ACPI's link device[index] or GSI for it in the APIC model",
      column_type::text, true, column_fit::wrap}},
    {acpi_column::apic_irqs,
     {"APIC_IRQS", "IRQs or GSIs offered in the APIC model",
      column_type::numbers, false, column_fit::whole}},
    {acpi_column::devices,
     {"DEVICES", "functions present whose pins land on it",
      column_type::addresses, true, column_fit::wrap}},
    {acpi_column::agree,
     {"AGREE",
      "same-line, differs, table-only, acpi-only or depends-on-hardware",
      column_type::text, true, column_fit::whole}},
    {acpi_column::pic_signal,
     {"PIC_SIGNAL", "trigger, polarity and sharing of the PIC model's IRQs",
      column_type::text, false, column_fit::wrap}},
    {acpi_column::apic_signal,
     {"APIC_SIGNAL", "trigger, polarity and sharing of the APIC model's IRQs",
      column_type::text, false, column_fit::wrap}},
}});

// "\_SB.LNKA[0]" or "GSI 16"; nothing where ACPI does not route the pin
// or its answer is not known.
cell acpi_link_cell(const acpi_side& side) {
  // The kind must be tested before index is used, since index is the GSI number itself here but
  // the bracketed index after the link's path below.
  if (side.what == acpi_side::kind::gsi)
    return "GSI " + std::to_string(side.index);
  // Any remaining kind gives the monostate cell, empty in text and null in JSON.
  if (side.what != acpi_side::kind::link) return {};
  return side.link + "[" + std::to_string(side.index) + "]";
}

// Keeps an unknown list apart from an empty one: without irqs the cell is nothing (null in JSON),
// while a list that is present but empty stays a list ([] in JSON). The values are copied into
// std::uint64_t, the element type that numbers columns hold.
cell acpi_irqs_cell(const acpi_side& side) {
  if (!side.irqs) return {};
  return std::vector<std::uint64_t>(side.irqs->begin(), side.irqs->end());
}

// The table's side of the row: the entry, the link and its bitmap.
void fill_table_side(view_row<acpi_column>& row, const routing_table& table,
                     const acpi_row& compared) {
  // The entry is a key into table.entries, so table must be the one the comparison was made with;
  // at() throws std::out_of_range for an entry it does not have.
  if (compared.entry) {
    const table_entry& used = table.entries.at(*compared.entry);
    row[acpi_column::entry] = bus_device(used.bus, used.device);
  }
  // A link of 0 stands for no link, and the bitmap is then left out too, so ALLOWED never appears
  // without LINK.
  if (compared.link != 0) {
    row[acpi_column::link] = std::uint64_t{compared.link};
    row[acpi_column::allowed] = bitmap_irqs(compared.bitmap);
  }
}

std::vector<cell> acpi_row_cells(const routing_table& table,
                                 std::span<const pci_function> functions,
                                 const acpi_row& compared) {
  view_row<acpi_column> row;
  row[acpi_column::device] = compared.device;
  row[acpi_column::pin] = std::string(1, compared.pin);
  fill_table_side(row, table, compared);
  row[acpi_column::pic] = acpi_link_cell(compared.pic);
  row[acpi_column::pic_irqs] = acpi_irqs_cell(compared.pic);
  row[acpi_column::apic] = acpi_link_cell(compared.apic);
  row[acpi_column::apic_irqs] = acpi_irqs_cell(compared.apic);
  // Without a function list DEVICES stays unassigned, which a reader can tell from a list that was
  // looked up.
  if (!functions.empty())
    row[acpi_column::devices] =
        function_addresses(functions, compared.functions);
  if (compared.agree)
    row[acpi_column::agree] = std::string(agreement_name(*compared.agree));
  row[acpi_column::pic_signal] = text_or_nothing(compared.pic.signalling);
  row[acpi_column::apic_signal] = text_or_nothing(compared.apic.signalling);
  // take() is called on the row as an rvalue, so this has to be the last use of row.
  return std::move(row).take();
}

}  // namespace

std::span<const column> acpi_columns() { return acpi_table; }

view acpi_view(const routing_table& table,
               std::span<const pci_function> functions,
               const acpi_comparison& comparison) {
  view shown{"acpi", "ACPI", acpi_table, {}};
  for (const acpi_row& compared : comparison.rows)
    shown.rows.push_back(acpi_row_cells(table, functions, compared));
  // Taken from all the functions, not just those named in the rows; it decides whether aligned
  // text may drop a domain of 0 from the addresses.
  shown.other_domains = other_domains(functions);
  return shown;
}
