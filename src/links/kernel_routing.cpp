// SPDX-License-Identifier: MIT
#include "kernel_routing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr std::string_view blanks = " \t\n";

// The blank-separated words of `text`.
std::vector<std::string_view> words(std::string_view text) {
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

std::optional<unsigned> parse_number(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

bool is_count(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char digit) {
    return digit >= '0' && digit <= '9';
  });
}

// One line of /proc/interrupts: "  9:   0   3   XT-PIC   acpi" gives IRQ 9
// and its chip, the first word after the per-CPU counts; a line of a
// named interrupt ("NMI:", "LOC:") gives nothing.
std::optional<std::pair<unsigned, std::string>> parse_interrupt_line(
    std::string_view line) {
  auto all = words(line);
  if (all.empty() || all[0].size() < 2 || all[0].back() != ':')
    return std::nullopt;
  auto irq = parse_number(all[0].substr(0, all[0].size() - 1));
  if (!irq) return std::nullopt;
  auto chip = std::find_if_not(all.begin() + 1, all.end(), is_count);
  if (chip == all.end()) return std::nullopt;
  return std::pair{*irq, std::string(*chip)};
}

// The whole text of `path`, or empty where it cannot be read.
std::string read_text(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return std::move(text).str();
}

bool directory_has_entries(const char* path) {
  std::error_code error;
  std::filesystem::directory_iterator entries(path, error);
  return !error && entries != std::filesystem::directory_iterator();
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
    return irq.second.find("IO-APIC") != std::string::npos;
  });
  if (routing.irq_chips.empty()) return "the MP table or this routing table";
  return apic ? "the MP table (an I/O APIC takes IRQs)"
              : "this routing table (no I/O APIC takes IRQs)";
}

}  // namespace

bool cmdline_disables_acpi_routing(std::string_view cmdline) {
  return std::ranges::any_of(words(cmdline), [](std::string_view word) {
    if (word == "acpi=off" || word == "acpi=noirq") return true;
    constexpr std::string_view pci = "pci=";
    return word.starts_with(pci) &&
           list_holds(word.substr(pci.size()), "noacpi");
  });
}

std::map<unsigned, std::string> parse_interrupt_chips(std::string_view text) {
  std::map<unsigned, std::string> chips;
  while (!text.empty()) {
    std::size_t end = std::min(text.find('\n'), text.size());
    if (auto irq = parse_interrupt_line(text.substr(0, end)))
      chips.insert(std::move(*irq));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return chips;
}

std::string describe_routing(const kernel_routing& routing) {
  std::string text;
  if (routing.acpi_routes)
    text = "ACPI routes PCI interrupts";
  else if (routing.acpi_tables)
    text = std::string("the kernel command line turns ACPI's routing off: ") +
           legacy_router(routing) + " routes PCI interrupts";
  else
    text = std::string("no ACPI tables: ") + legacy_router(routing) +
           " routes PCI interrupts";
  if (!routing.irq_chips.empty())
    text += "; " + describe_chips(routing.irq_chips);
  return text;
}

kernel_routing read_kernel_routing() {
  kernel_routing routing;
  routing.acpi_tables = directory_has_entries("/sys/firmware/acpi/tables");
  routing.acpi_routes = routing.acpi_tables && !cmdline_disables_acpi_routing(
                                                   read_text("/proc/cmdline"));
  routing.irq_chips = parse_interrupt_chips(read_text("/proc/interrupts"));
  return routing;
}
