// SPDX-License-Identifier: MIT
#include "views.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <utility>

#include "words.h"

namespace {

constexpr std::array<column, 6> lines_table = {{
    {"LINK", "link value: the router's name for the line", column_type::link,
     true, column_fit::whole},
    {"ALLOWED", "IRQs the bitmaps of its pins allow (their union)",
     column_type::numbers, true, column_fit::whole},
    {"PINS", "table pins on the line: bus:device, pin, slot or embedded",
     column_type::texts, false, column_fit::wrap},
    {"DEVICES", "functions whose pins land on the line", column_type::addresses,
     true, column_fit::wrap},
    {"KERNEL_IRQS", "IRQs below 16 of those of them in use, not using MSI",
     column_type::numbers, true, column_fit::whole},
    {"ROUTED", "IRQ the router's register sends the line to",
     column_type::number, true, column_fit::whole},
}};

constexpr std::array<column, 14> devices_table = {{
    {"DEVICE", "function address: [domain:]bus:device.function",
     column_type::address, true, column_fit::whole},
    {"ID", "vendor and device ID", column_type::text, false, column_fit::whole},
    {"NAME", "vendor and device name from pci.ids", column_type::text, true,
     column_fit::truncate},
    {"PIN", "interrupt pin, A-D", column_type::text, true, column_fit::whole},
    {"ENTRY", "bus:device of the table entry that routes it", column_type::text,
     false, column_fit::whole},
    {"SLOT", "slot number of that entry, 0 for one built into the board",
     column_type::number, false, column_fit::whole},
    {"VIA", "bridges passed on the way to the entry, nearest first",
     column_type::addresses, false, column_fit::wrap},
    {"LINK", "link value of its pin at the entry", column_type::link, true,
     column_fit::whole},
    {"ALLOWED", "IRQs the bitmap of its pin at the entry allows",
     column_type::numbers, false, column_fit::whole},
    {"IRQ", "IRQ the kernel gave it; from a dump, its interrupt line register",
     column_type::number, true, column_fit::whole},
    {"MSI", "whether it uses MSI or MSI-X", column_type::boolean, false,
     column_fit::whole},
    {"ROUTE", "route in use: msi, acpi-apic/pic, mp-apic, table, none, unknown",
     column_type::text, true, column_fit::whole},
    {"DELIVERY", "IRQ or I/O APIC input its interrupts arrive on, or -",
     column_type::text, true, column_fit::whole},
    {"VERDICT", "what became of its pin", column_type::text, true,
     column_fit::whole},
}};

// WHERE says what a finding is about for a person; the columns after it,
// shown by default in JSON, say it in the types of the views' own.
constexpr std::array<column, 11> findings_table = {{
    {"SEVERITY", "error, warning or note", column_type::text, true},
    {"CODE", "what kind of finding it is", column_type::text, true},
    {"WHERE", "the function, entry, link or table it is about",
     column_type::text, true},
    {"ABOUT", "function, entry, slot, link, pin, acpi-object, table or kernel",
     column_type::text, true, column_fit::whole, default_form::json},
    {"DEVICE", "the function's address, or the bus:device of the pin",
     column_type::text, true, column_fit::whole, default_form::json},
    {"ENTRY", "bus:device of the table entry", column_type::text, true,
     column_fit::whole, default_form::json},
    {"SLOT", "the slot number", column_type::number, true, column_fit::whole,
     default_form::json},
    {"LINK", "the line's link value", column_type::link, true,
     column_fit::whole, default_form::json},
    {"PIN", "the pin, A-D, of DEVICE in ACPI's routing", column_type::text,
     true, column_fit::whole, default_form::json},
    {"OBJECT", "the ACPI object's path", column_type::text, true,
     column_fit::whole, default_form::json},
    {"MESSAGE", "what is wrong, and what it leads to", column_type::text, true,
     column_fit::wrap},
}};

constexpr std::array<column, 13> acpi_table = {{
    {"DEVICE", "bus:device of the pin, or the bridge/device behind a bridge",
     column_type::text, true, column_fit::whole},
    {"PIN", "interrupt pin, A-D", column_type::text, true, column_fit::whole},
    {"ENTRY", "bus:device of the table's entry for it", column_type::text,
     false, column_fit::whole},
    {"LINK", "the table's link value for the pin", column_type::link, true,
     column_fit::whole},
    {"ALLOWED", "IRQs the table's bitmap for the pin allows",
     column_type::numbers, false, column_fit::whole},
    {"PIC", "ACPI's link device[index] or GSI for it in the PIC model",
     column_type::text, true, column_fit::wrap},
    {"PIC_IRQS", "IRQs that link's _PRS offers in the PIC model",
     column_type::numbers, false, column_fit::whole},
    {"APIC", "ACPI's link device[index] or GSI for it in the APIC model",
     column_type::text, true, column_fit::wrap},
    {"APIC_IRQS", "IRQs or GSIs offered in the APIC model",
     column_type::numbers, false, column_fit::whole},
    {"DEVICES", "functions present whose pins land on it",
     column_type::addresses, true, column_fit::wrap},
    {"AGREE",
     "same-line, differs, table-only, acpi-only or depends-on-hardware",
     column_type::text, true, column_fit::whole},
    {"PIC_SIGNAL", "trigger, polarity and sharing of the PIC model's IRQs",
     column_type::text, false, column_fit::wrap},
    {"APIC_SIGNAL", "trigger, polarity and sharing of the APIC model's IRQs",
     column_type::text, false, column_fit::wrap},
}};

constexpr std::array<column, 8> tree_table = {{
    {"LINE", "the link value; under it its pins; under each the functions",
     column_type::text, true, column_fit::whole},
    {"ALLOWED", "IRQs the line's bitmaps allow, or the pin's bitmap",
     column_type::numbers, true, column_fit::whole},
    {"ROUTED", "IRQ the router's register sends the line to",
     column_type::number, true, column_fit::whole},
    {"IRQ", "IRQ the kernel gave the function; from a dump, its register",
     column_type::number, true, column_fit::whole},
    {"VERDICT", "what became of the function's pin", column_type::text, true,
     column_fit::whole},
    {"NAME", "vendor and device name from pci.ids", column_type::text, true,
     column_fit::truncate},
    {"ID", "vendor and device ID", column_type::text, false, column_fit::whole},
    {"MSI", "whether the function uses MSI or MSI-X", column_type::boolean,
     false, column_fit::whole},
}};

bool other_domains(std::span<const pci_function> functions) {
  return std::ranges::any_of(functions, [](const pci_function& function) {
    return function.address.domain != 0;
  });
}

std::string id_text(const pci_function& function) {
  std::array<char, sizeof "ffff:ffff"> text{};
  std::snprintf(text.data(), text.size(), "%04x:%04x",
                unsigned{function.vendor_id}, unsigned{function.device_id});
  return text.data();
}

// "00:03 A slot 3", "00:01 A embedded".
std::string pin_cell(const routing_table& table, const entry_pin& pin) {
  const table_entry& entry = table.entries.at(pin.entry);
  std::string location = entry.slot == 0 ? std::string("embedded")
                                         : "slot " + std::to_string(entry.slot);
  return bus_device(entry.bus, entry.device) + " " + pin.pin + " " + location;
}

cell optional_number(const std::optional<unsigned>& value) {
  if (!value) return {};
  return std::uint64_t{*value};
}

std::vector<cell> line_row(const routing_table& table,
                           std::span<const pci_function> functions,
                           const interrupt_line& line) {
  std::vector<std::string> pins;
  for (const entry_pin& pin : line.pins) pins.push_back(pin_cell(table, pin));
  std::vector<std::string> devices;
  for (std::size_t index : line.functions)
    devices.push_back(format_address(functions[index].address));
  // With no functions at all (the table alone), the kernel's IRQs are
  // unknown rather than none.
  cell irqs;
  if (!functions.empty())
    irqs = std::vector<std::uint64_t>(line.kernel_irqs.begin(),
                                      line.kernel_irqs.end());
  cell routed;
  if (line.routed.known && line.routed.routed)
    routed = std::uint64_t{line.routed.irq};
  return {std::uint64_t{line.link}, bitmap_irqs(line.irqs), std::move(pins),
          std::move(devices),       std::move(irqs),        std::move(routed)};
}

cell msi_cell(msi_use msi) {
  if (msi == msi_use::unknown) return {};
  return msi == msi_use::yes;
}

std::vector<cell> device_row(const routing_table& table,
                             const pci_function& function,
                             const function_route& route,
                             const route_use& use) {
  std::vector<std::string> via;
  for (const pci_address& bridge : route.via)
    via.push_back(format_address(bridge));
  cell pin;
  cell entry;
  cell slot;
  cell link;
  cell irqs;
  if (route.pin) pin = std::string(1, *route.pin);
  if (route.entry) {
    const table_entry& used = table.entries.at(*route.entry);
    entry = bus_device(used.bus, used.device);
    slot = std::uint64_t{used.slot};
  }
  if (route.link != 0) {
    link = std::uint64_t{route.link};
    irqs = bitmap_irqs(route.bitmap);
  }
  cell name;
  if (!function.name.empty()) name = function.name;
  return {format_address(function.address),
          id_text(function),
          std::move(name),
          std::move(pin),
          std::move(entry),
          std::move(slot),
          std::move(via),
          std::move(link),
          std::move(irqs),
          optional_number(route.irq),
          msi_cell(function.msi),
          route_name(use),
          delivery_name(use.arrives),
          std::string(verdict_name(route.result))};
}

// "\_SB.LNKA[0]" or "GSI 16"; nothing where ACPI does not route the pin
// or its answer is not known.
cell acpi_link_cell(const acpi_side& side) {
  if (side.what == acpi_side::kind::gsi)
    return "GSI " + std::to_string(side.index);
  if (side.what != acpi_side::kind::link) return {};
  return side.link + "[" + std::to_string(side.index) + "]";
}

cell acpi_irqs_cell(const acpi_side& side) {
  if (!side.irqs) return {};
  return std::vector<std::uint64_t>(side.irqs->begin(), side.irqs->end());
}

cell text_or_nothing(const std::string& text) {
  if (text.empty()) return {};
  return text;
}

std::vector<cell> acpi_row_cells(const routing_table& table,
                                 std::span<const pci_function> functions,
                                 const acpi_row& row) {
  cell entry;
  cell link;
  cell irqs;
  if (row.entry) {
    const table_entry& used = table.entries.at(*row.entry);
    entry = bus_device(used.bus, used.device);
  }
  if (row.link != 0) {
    link = std::uint64_t{row.link};
    irqs = bitmap_irqs(row.bitmap);
  }
  std::vector<std::string> devices;
  for (std::size_t index : row.functions)
    devices.push_back(format_address(functions[index].address));
  cell present;
  if (!functions.empty()) present = std::move(devices);
  cell agree;
  if (row.agree) agree = std::string(agreement_name(*row.agree));
  return {row.device,
          std::string(1, row.pin),
          std::move(entry),
          std::move(link),
          std::move(irqs),
          acpi_link_cell(row.pic),
          acpi_irqs_cell(row.pic),
          acpi_link_cell(row.apic),
          acpi_irqs_cell(row.apic),
          std::move(present),
          std::move(agree),
          text_or_nothing(row.pic.signalling),
          text_or_nothing(row.apic.signalling)};
}

cell optional_letter(const std::optional<char>& letter) {
  if (!letter) return {};
  return std::string(1, *letter);
}

std::vector<cell> finding_row(const finding& found) {
  const finding_subject& about = found.about;
  return {std::string(severity_name(found.level)),
          std::string(finding_code_name(found.code)),
          subject_words(about),
          std::string(subject_kind_name(about.kind)),
          text_or_nothing(about.device),
          text_or_nothing(about.entry),
          optional_number(about.slot),
          optional_number(about.link),
          optional_letter(about.pin),
          text_or_nothing(about.object),
          found.message};
}

// The address as lspci writes it: without the domain where all are in 0.
std::string shown_address(const pci_address& address, bool domains) {
  const std::string full = format_address(address);
  return domains ? full : full.substr(full.find(':') + 1);
}

// A tree being built: its rows and each one's parent.
struct tree_rows {
  std::vector<std::vector<cell>> rows;
  std::vector<std::optional<std::size_t>> parents;

  std::size_t add(std::vector<cell> row, std::optional<std::size_t> parent) {
    rows.push_back(std::move(row));
    parents.push_back(parent);
    return rows.size() - 1;
  }
};

std::vector<cell> tree_line_row(const interrupt_line& line) {
  cell routed;
  if (line.routed.known && line.routed.routed)
    routed = std::uint64_t{line.routed.irq};
  return {"0x" + hex(line.link, 2),
          bitmap_irqs(line.irqs),
          std::move(routed),
          {},
          {},
          {},
          {},
          {}};
}

std::vector<cell> tree_function_row(const pci_function& function,
                                    const function_route& route, bool domains) {
  cell name;
  if (!function.name.empty()) name = function.name;
  return {shown_address(function.address, domains),
          {},
          {},
          optional_number(route.irq),
          std::string(verdict_name(route.result)),
          std::move(name),
          id_text(function),
          msi_cell(function.msi)};
}

// Whether `route` reaches the table's pin `pin`.
bool reaches(const function_route& route, const entry_pin& pin) {
  return route.link != 0 && route.entry == pin.entry &&
         route.entry_pin == pin.pin;
}

}  // namespace

std::span<const column> acpi_columns() { return acpi_table; }
std::span<const column> tree_columns() { return tree_table; }

view tree_view(const routing_table& table,
               std::span<const pci_function> functions,
               std::span<const function_route> routes,
               std::span<const interrupt_line> lines) {
  const bool domains = other_domains(functions);
  tree_rows tree;
  std::vector<bool> placed(routes.size(), false);
  for (const interrupt_line& line : lines) {
    const std::size_t line_row = tree.add(tree_line_row(line), std::nullopt);
    for (const entry_pin& pin : line.pins) {
      const std::size_t pin_row = tree.add({pin_cell(table, pin),
                                            bitmap_irqs(pin_bitmap(table, pin)),
                                            {},
                                            {},
                                            {},
                                            {},
                                            {},
                                            {}},
                                           line_row);
      for (std::size_t i = 0; i < routes.size(); ++i) {
        if (!reaches(routes[i], pin)) continue;
        tree.add(tree_function_row(functions[routes[i].function], routes[i],
                                   domains),
                 pin_row);
        placed[i] = true;
      }
    }
  }
  for (std::size_t i = 0; i < routes.size(); ++i)
    if (!placed[i])
      tree.add(
          tree_function_row(functions[routes[i].function], routes[i], domains),
          std::nullopt);
  view shown{"tree", "Sharing", tree_table, std::move(tree.rows)};
  shown.parents = std::move(tree.parents);
  shown.other_domains = domains;
  return shown;
}

view acpi_view(const routing_table& table,
               std::span<const pci_function> functions,
               const acpi_comparison& comparison) {
  view shown{"acpi", "ACPI", acpi_table, {}};
  for (const acpi_row& row : comparison.rows)
    shown.rows.push_back(acpi_row_cells(table, functions, row));
  shown.other_domains = other_domains(functions);
  return shown;
}

std::span<const column> lines_columns() { return lines_table; }
std::span<const column> devices_columns() { return devices_table; }
std::span<const column> findings_columns() { return findings_table; }

view lines_view(const routing_table& table,
                std::span<const pci_function> functions,
                std::span<const interrupt_line> lines) {
  view shown{"links", "Interrupt lines", lines_table, {}};
  for (const interrupt_line& line : lines)
    shown.rows.push_back(line_row(table, functions, line));
  shown.other_domains = other_domains(functions);
  return shown;
}

view devices_view(const routing_table& table,
                  std::span<const pci_function> functions,
                  std::span<const function_route> routes,
                  std::span<const route_use> uses,
                  const kernel_routing* kernel) {
  std::vector<std::size_t> order(routes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, {}, [&](std::size_t index) {
    return functions[routes[index].function].address;
  });
  view shown{"devices", "Functions", devices_table, {}};
  for (std::size_t index : order)
    shown.rows.push_back(
        device_row(table, functions[routes[index].function], routes[index],
                   index < uses.size() ? uses[index] : route_use{}));
  if (kernel != nullptr)
    shown.note = view_note{"routing", describe_routing(*kernel)};
  shown.other_domains = other_domains(functions);
  return shown;
}

view findings_view(std::span<const finding> findings) {
  view shown{"findings", "Findings", findings_table, {}};
  for (const finding& found : findings)
    shown.rows.push_back(finding_row(found));
  return shown;
}
