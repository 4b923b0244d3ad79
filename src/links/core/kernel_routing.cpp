// SPDX-License-Identifier: MIT
#include "kernel_routing.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "text_scan.h"

namespace {

constexpr std::string_view blanks = " \t\n";

// The blank-separated words of `text`.
std::vector<std::string_view> blank_separated_words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = text.find_first_not_of(blanks);
  while (start != std::string_view::npos) {
    std::size_t end = std::min(text.find_first_of(blanks, start), text.size());
    found.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(blanks, end);
  }
  return found;
}

// Whether the comma-separated list `values` holds `value`, as pci= takes
// several options at once ("pci=noacpi,usepirqmask").
bool list_holds(std::string_view values, std::string_view value) {
  while (true) {
    std::size_t comma = values.find(',');
    if (values.substr(0, comma) == value) return true;
    if (comma == std::string_view::npos) return false;
    values.remove_prefix(comma + 1);
  }
}

bool is_count(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char digit) {
    return digit >= '0' && digit <= '9';
  });
}

// The words of one line of /proc/interrupts after its IRQ's number and
// per-CPU counts: "  9:   0   3   XT-PIC   acpi" gives IRQ 9 and
// {"XT-PIC", "acpi"}; a line of a named interrupt ("NMI:", "LOC:"), or one
// cut short before its chip, gives nothing.
struct interrupt_row {
  unsigned irq = 0;
  std::vector<std::string_view> rest;  // the chip first
};

std::optional<interrupt_row> parse_interrupt_line(std::string_view line) {
  auto all = blank_separated_words(line);
  if (all.empty() || all[0].size() < 2 || all[0].back() != ':')
    return std::nullopt;
  auto irq = whole_number(all[0].substr(0, all[0].size() - 1));
  if (!irq) return std::nullopt;
  auto chip = std::find_if_not(all.begin() + 1, all.end(), is_count);
  if (chip == all.end()) return std::nullopt;
  return interrupt_row{*irq, std::vector<std::string_view>(chip, all.end())};
}

// Each row of the text of /proc/interrupts, in order.
std::vector<interrupt_row> interrupt_rows(std::string_view text) {
  std::vector<interrupt_row> rows;
  for (std::string_view line : split_lines(text))
    if (auto row = parse_interrupt_line(line)) rows.push_back(std::move(*row));
  return rows;
}

bool is_io_apic(std::string_view chip) {
  return chip.find("IO-APIC") != std::string_view::npos;
}

// "11-fasteoi": the controller's own number for the IRQ, before the dash.
std::optional<unsigned> hardware_number(std::string_view word) {
  return whole_number(word.substr(0, word.find('-')));
}

// The GSI of IRQ `irq` on pin `pin` of an I/O APIC (apic_pin): the
// IRQ's number at or above 16, where the chip's base it gives is no
// less than 0; below 16, the pin where it is the IRQ, on the chip based
// at 0; else none.
std::optional<unsigned> gsi_of(unsigned irq, unsigned pin) {
  constexpr unsigned isa_irqs = 16;
  if (irq >= isa_irqs ? irq >= pin : irq == pin) return irq;
  return std::nullopt;
}

// The chip without the function that newer kernels append to the name of
// a message domain ("PCI-MSIX-0000:00:01.0"), so that one line can say
// which IRQs are messages.
std::string_view chip_kind(std::string_view chip) {
  constexpr std::string_view address_shape = "-0000:00:00.0";
  if (chip.size() <= address_shape.size()) return chip;
  std::string_view tail = chip.substr(chip.size() - address_shape.size());
  for (std::size_t index = 0; index < tail.size(); ++index) {
    bool is_digit = std::isxdigit(static_cast<unsigned char>(tail[index])) != 0;
    bool matches = address_shape[index] == '0'
                       ? is_digit
                       : tail[index] == address_shape[index];
    if (!matches) return chip;
  }
  return chip.substr(0, chip.size() - address_shape.size());
}

struct chip_irqs {
  std::string chip;
  std::vector<unsigned> irqs;
};

// "IRQs 0 1 8 on IO-APIC, IRQ 24 on PCI-MSI": chips in the order of their
// lowest IRQ.
std::string describe_chips(const std::map<unsigned, std::string>& chips) {
  std::vector<chip_irqs> groups;
  for (const auto& [irq, chip] : chips) {
    std::string kind(chip_kind(chip));
    auto group = std::ranges::find(groups, kind, &chip_irqs::chip);
    if (group == groups.end()) group = groups.insert(group, {kind, {}});
    group->irqs.push_back(irq);
  }
  std::string text;
  for (const chip_irqs& group : groups) {
    if (!text.empty()) text += ", ";
    text += group.irqs.size() == 1 ? "IRQ" : "IRQs";
    for (unsigned irq : group.irqs) text += ' ' + std::to_string(irq);
    text += " on " + group.chip;
  }
  return text;
}

// Who routes when ACPI does not: the MP table where an I/O APIC takes
// IRQs, else this routing table.
const char* legacy_router(const kernel_routing& routing) {
  bool apic = std::ranges::any_of(routing.irq_chips, [](const auto& irq) {
    return is_io_apic(irq.second);
  });
  if (routing.irq_chips.empty()) return "the MP table or this routing table";
  return apic ? "the MP table (an I/O APIC takes IRQs)"
              : "this routing table (no I/O APIC takes IRQs)";
}

// Whether an I/O APIC takes any IRQ; unknown where no chip was read.
std::optional<bool> apic_takes_irqs(const kernel_routing& routing) {
  if (routing.irq_chips.empty()) return std::nullopt;
  return std::ranges::any_of(routing.irq_chips, [](const auto& irq) {
    return is_io_apic(irq.second);
  });
}

// Whether the kernel routed pins to an I/O APIC, from the chips of
// /proc/interrupts, else from the routing code's lines in its log.
std::optional<bool> apic_in_use(const kernel_routing& routing) {
  std::optional<bool> apic = apic_takes_irqs(routing);
  if (apic || !routing.log) return apic;
  if (routing.log->has_mp_lines) return true;
  if (routing.log->has_table_lines) return false;
  return std::nullopt;
}

// What the kernel was told, or what it found, that keeps ACPI out.
std::string why_not_acpi(const kernel_routing& routing) {
  std::string_view word = acpi_routing_switch(routing.cmdline);
  if (!word.empty()) return "the kernel command line has " + std::string(word);
  if (routing.acpi_tables) return "ACPI does not route PCI interrupts";
  if (!routing.live && !routing.log && routing.cmdline.empty())
    return "nothing read says whether ACPI routes";
  return "no ACPI tables";
}

}  // namespace

std::string_view acpi_routing_switch(std::string_view cmdline) {
  for (std::string_view word : blank_separated_words(cmdline)) {
    if (word == "acpi=off" || word == "acpi=noirq") return word;
    constexpr std::string_view pci = "pci=";
    if (word.starts_with(pci) && list_holds(word.substr(pci.size()), "noacpi"))
      return word;
  }
  return {};
}

bool cmdline_disables_acpi_routing(std::string_view cmdline) {
  return !acpi_routing_switch(cmdline).empty();
}

std::map<unsigned, std::string> parse_interrupt_chips(std::string_view text) {
  std::map<unsigned, std::string> chips;
  for (const interrupt_row& row : interrupt_rows(text))
    chips.emplace(row.irq, std::string(row.rest[0]));
  return chips;
}

std::map<unsigned, apic_pin> parse_apic_inputs(std::string_view text) {
  std::map<unsigned, apic_pin> inputs;
  for (const interrupt_row& row : interrupt_rows(text)) {
    if (!is_io_apic(row.rest[0]) || row.rest.size() < 2) continue;
    if (auto pin = hardware_number(row.rest[1]))
      inputs.emplace(row.irq, apic_pin{*pin, gsi_of(row.irq, *pin)});
  }
  return inputs;
}

// Live, sysfs and /proc say whether ACPI routes and which chips take
// IRQs, and the log adds to them, never overturns them: its lines may be
// gone from the buffer, and its text is not all the kernel's own choice.
// From a bug report's files the log says what no file shows.
void settle_routing(kernel_routing& routing) {
  const bool log_decides = routing.log && !routing.live;
  if (routing.log) {
    if (routing.cmdline.empty() && routing.log->cmdline)
      routing.cmdline = *routing.log->cmdline;
    if (log_decides && routing.log->acpi_enabled)
      routing.acpi_tables = *routing.log->acpi_enabled;
  }
  routing.acpi_routes =
      (log_decides && routing.log->acpi_routes) ||
      (routing.acpi_tables && !cmdline_disables_acpi_routing(routing.cmdline));
}

interrupt_model routing_model(const kernel_routing& routing) {
  std::optional<bool> apic = apic_in_use(routing);
  if (routing.acpi_routes) {
    if (routing.log && routing.log->acpi_apic &&
        (!routing.live || routing.irq_chips.empty()))
      apic = routing.log->acpi_apic;
    if (!apic) return interrupt_model::unknown;
    return *apic ? interrupt_model::acpi_apic : interrupt_model::acpi_pic;
  }
  if (!apic || (!routing.live && !routing.log && routing.cmdline.empty()))
    return interrupt_model::unknown;
  return *apic ? interrupt_model::mp_apic : interrupt_model::table_pic;
}

std::string describe_routing(const kernel_routing& routing) {
  std::string text;
  if (routing.acpi_routes)
    text = "ACPI routes PCI interrupts";
  else
    text = why_not_acpi(routing) + ": " + legacy_router(routing) +
           " routes PCI interrupts";
  if (!routing.irq_chips.empty())
    text += "; " + describe_chips(routing.irq_chips);
  return text;
}
