// SPDX-License-Identifier: MIT
#include "table_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "finding_words.h"
#include "text_format.h"

namespace {

// IRQs that the board's own devices hold on every PC.
struct system_irq {
  // Also the bit number tested in a line's 16-bit mask, so an entry of 16 or more would never
  // match.
  unsigned irq;
  const char* holder;
};
constexpr std::array<system_irq, 5> system_irqs = {{
    {0, "the system timer"},
    {1, "the keyboard"},
    {2, "the cascade from the second interrupt controller"},
    {8, "the real-time clock"},
    {13, "the floating-point unit"},
}};

// pin.entry must index this very table, so the lines and the table passed to the checks have to
// belong together.
std::string pin_name(const routing_table& table, const entry_pin& pin) {
  return entry_location(table.entries[pin.entry]) + " " + pin.pin;
}

void check_checksum(const routing_table& table, std::vector<finding>& found) {
  // The untested and past_window states are left to check_size and check_version, which say why no
  // checksum was judged.
  if (table.checksum != checksum_state::invalid) return;
  found.push_back(
      {severity::error, finding_code::checksum, about_table(),
       "the table's " + std::to_string(table.table_size) +
           " bytes do not add up to 0 modulo 256: an OS may refuse the table"});
}

// A size is wrong when it cannot hold the header, when it is not the
// header and a whole number of entries, or when it runs past the BIOS
// area: each is a table an OS may refuse, and the last one also leaves
// entries out of what is shown here.
std::optional<std::string> size_problem(const routing_table& table) {
  constexpr unsigned header_size = 32;
  constexpr unsigned entry_size = 16;
  std::string claims =
      "the table claims " + std::to_string(table.table_size) + " bytes";
  // The first problem that applies is the only one returned, so a table gets at most one size
  // finding.
  if (table.table_size < header_size)
    return claims + ", less than its 32-byte header";
  // Tested before the remainder, so that a table which both overruns the area and has an odd size
  // is reported for the overrun, the fault that also drops entries.
  if (table.checksum == checksum_state::past_window)
    return claims + ", which run past the end of the BIOS area: only the " +
           std::to_string(table.entries.size()) + " entries inside it are used";
  // The 32-byte header is itself two entry sizes long, so the remainder of the whole size is
  // enough: 48 bytes (one entry) leave 0 and pass, 40 leave 8 and are reported. A bare header of
  // 32 bytes passes as well.
  if (table.table_size % entry_size != 0)
    return claims +
           ", not a 32-byte header and whole 16-byte entries: its checksum"
           " is not tested";
  return std::nullopt;
}

void check_size(const routing_table& table, std::vector<finding>& found) {
  if (auto problem = size_problem(table))
    found.push_back({severity::error, finding_code::size, about_table(),
                     std::move(*problem)});
}

void check_version(const routing_table& table, std::vector<finding>& found) {
  if (table.version_major == 1 && table.version_minor == 0) return;
  found.push_back(
      {severity::warning, finding_code::version, about_table(),
       "the table's version is " + std::to_string(table.version_major) + "." +
           std::to_string(table.version_minor) +
           ", not 1.0: its checksum is not tested and an OS may not read it"});
}

// "3 4 5 at 00:01 A and 00:02 D; 9 10 at 00:03 C": a line's pins grouped
// by bitmap, in order of first appearance.
std::string bitmap_groups(const routing_table& table,
                          const interrupt_line& line) {
  // A vector of pairs searched in order, not a map, because a map would sort the groups by bitmap
  // and lose the order of first appearance. Pins with bitmaps 0x0038, 0x0600 and 0x0038 give two
  // groups: 3 4 5 with the first and third pin, then 9 10 with the second.
  std::vector<std::pair<std::uint16_t, std::vector<std::string>>> groups;
  for (const entry_pin& pin : line.pins) {
    std::uint16_t bitmap = pin_bitmap(table, pin);
    auto group =
        std::ranges::find(groups, bitmap, &decltype(groups)::value_type::first);
    // Inserting may move the vector's storage, so the iterator is replaced by the one insert
    // returns, which points at the new group and makes the next line work in both cases.
    if (group == groups.end()) group = groups.insert(group, {bitmap, {}});
    group->second.push_back(pin_name(table, pin));
  }
  std::string text;
  for (const auto& [bitmap, pins] : groups) {
    if (!text.empty()) text += "; ";
    text += irq_list(bitmap) + " at " + joined(pins);
  }
  return text;
}

void check_line_bitmaps(const routing_table& table,
                        std::span<const interrupt_line> lines,
                        std::vector<finding>& found) {
  for (const interrupt_line& line : lines)
    if (line.bitmaps_differ)
      found.push_back({severity::warning, finding_code::link_bitmaps_differ,
                       about_link(line.link),
                       "the pins of " + link_name(line.link) +
                           ", one line, allow different IRQs: " +
                           bitmap_groups(table, line)});
}

// The system IRQs a line allows: "8 (the real-time clock)", and their bits.
struct held_irqs {
  std::vector<std::string> names;
  unsigned bits = 0;
};

// Names and bits are filled together, so one is empty exactly when the other is 0. A mask of
// 0x2100 yields the names for IRQs 8 and 13 and the bits 0x2100.
held_irqs system_irqs_in(std::uint16_t irqs) {
  held_irqs held;
  for (const system_irq& system : system_irqs)
    if (((irqs >> system.irq) & 1U) != 0) {
      held.names.push_back(std::to_string(system.irq) + " (" + system.holder +
                           ")");
      held.bits |= 1U << system.irq;
    }
  return held;
}

std::string system_irq_message(std::uint8_t link, const held_irqs& held) {
  // The kernel option takes the IRQs that may be used, so the held ones are cleared from a full
  // mask: held bits 0x2100 give 0xdeff. The AND also removes the upper bits that the complement
  // sets in a wider unsigned.
  constexpr unsigned all_irqs = 0xffff;
  return link_name(link) + " allows " +
         (held.names.size() == 1 ? "IRQ " : "IRQs ") + joined(held.names) +
         ", which the board's own devices hold: a PCI device routed there "
         "would share its interrupts with them; Linux booted with "
         "pci=irqmask=0x" +
         hex(all_irqs & ~held.bits, 4) + " leaves them out";
}

void check_system_irqs(std::span<const interrupt_line> lines,
                       std::vector<finding>& found) {
  for (const interrupt_line& line : lines) {
    held_irqs held = system_irqs_in(line.irqs);
    if (held.names.empty()) continue;
    found.push_back({severity::warning, finding_code::system_irq_in_bitmap,
                     about_link(line.link),
                     system_irq_message(line.link, held)});
  }
}

// "pin D (IRQs 9 10 11)" for each pin of `entry` that allows IRQs but is
// on no line.
std::vector<std::string> unlinked_pins_with_irqs(const table_entry& entry) {
  std::vector<std::string> pins;
  for (unsigned pin = 0; pin < entry.pins.size(); ++pin) {
    const table_pin& fields = entry.pins.at(pin);
    // Link 0 with an empty bitmap is an ordinary unconnected pin; only the contradiction of no
    // line but some IRQs is collected.
    if (fields.link == 0 && fields.bitmap != 0)
      pins.push_back(std::string("pin ") + pin_letter(pin) + " (IRQs " +
                     irq_list(fields.bitmap) + ")");
  }
  return pins;
}

void check_bitmaps_without_link(const routing_table& table,
                                std::vector<finding>& found) {
  // Gives one finding per entry however many of its pins are affected, and works from the entries
  // because pins with link 0 are on no line.
  for (const table_entry& entry : table.entries) {
    std::vector<std::string> pins = unlinked_pins_with_irqs(entry);
    if (pins.empty()) continue;
    found.push_back(
        {severity::warning, finding_code::bitmap_without_link,
         about_entry(entry),
         entry_name(entry) +
             " allows IRQs at pins on no line (link 0): " + joined(pins)});
  }
}

// "1 and 4", or for a long run of repeats (a table that claims far more
// bytes than it has, say), "0, 1, 2, 3, 4, 5, 6, 7 and 3992 more".
std::string entry_numbers(const std::vector<std::size_t>& group) {
  // Bounds the message for tables with thousands of repeats. A group of exactly 8 is listed in
  // full; one of 9 ends in "1 more".
  constexpr std::size_t listed = 8;
  std::vector<std::string> numbers;
  numbers.reserve(listed + 1);
  // The minimum is required: asking a span for more elements than it has is undefined behaviour.
  for (std::size_t index :
       std::span(group).first(std::min(group.size(), listed)))
    numbers.push_back(std::to_string(index));
  if (group.size() > listed)
    numbers.push_back(std::to_string(group.size() - listed) + " more");
  return joined(numbers);
}

void check_duplicate_entries(const routing_table& table,
                             std::vector<finding>& found) {
  for (const auto& group : entries_by_device(table)) {
    // A device with a single entry is the normal case. Past this test group[0] can be read.
    if (group.size() < 2) continue;
    const table_entry& first = table.entries[group[0]];
    found.push_back(
        {severity::warning, finding_code::duplicate_entry, about_entry(first),
         "entries " + entry_numbers(group) +
             " (counted from 0, as quelbar numbers them) are for " +
             entry_location(first) +
             ": its functions are matched to the first; another OS may take "
             "another"});
  }
}

void check_duplicate_slots(const routing_table& table,
                           std::vector<finding>& found) {
  for (const auto& group : entries_by_slot(table)) {
    if (group.size() < 2) continue;
    // Entries are named by location here, since they are different devices claiming one slot.
    // Repeated entries for one device share their location, so check_duplicate_entries has to
    // number them instead.
    std::vector<std::string> entries;
    entries.reserve(group.size());
    for (std::size_t index : group)
      entries.push_back(entry_location(table.entries[index]));
    std::string slot = "slot " + std::to_string(table.entries[group[0]].slot);
    found.push_back({severity::warning, finding_code::duplicate_slot,
                     about_slot(table.entries[group[0]].slot),
                     "entries " + joined(entries) + " all name " + slot +
                         ": at most one of them is that slot"});
  }
}

void check_exclusive_irqs(const routing_table& table,
                          std::span<const interrupt_line> lines,
                          std::vector<finding>& found) {
  // Collects the IRQs that at least one line allows. With no lines it stays 0, and each exclusive
  // IRQ is then reported.
  std::uint16_t allowed = 0;
  for (const interrupt_line& line : lines) allowed |= line.irqs;
  // Keeps the exclusive IRQs that no line allows: 0x0e00 (9, 10 and 11) against an allowed 0x0c00
  // leaves 0x0200, IRQ 9. The cast narrows the result, which the operators promote to int. A table
  // that sets no IRQs aside always gives 0.
  auto unallowed = static_cast<std::uint16_t>(table.exclusive_irqs & ~allowed);
  if (unallowed == 0) return;
  found.push_back({severity::warning, finding_code::exclusive_irq_not_allowed,
                   about_table(),
                   "the table sets IRQs " + irq_list(table.exclusive_irqs) +
                       " aside for PCI alone, but no connected pin allows " +
                       irq_list(unallowed)});
}

}  // namespace

void check_table(const routing_table& table,
                 std::span<const interrupt_line> lines,
                 std::vector<finding>& found) {
  // No check stops the ones after it, so a table with a bad checksum or size still has its lines
  // and entries examined. The call order is the order of the findings: the table as a whole, its
  // lines, its entries, then the exclusive IRQs.
  check_checksum(table, found);
  check_size(table, found);
  check_version(table, found);
  check_line_bitmaps(table, lines, found);
  check_system_irqs(lines, found);
  check_bitmaps_without_link(table, found);
  check_duplicate_entries(table, found);
  check_duplicate_slots(table, found);
  check_exclusive_irqs(table, lines, found);
}
