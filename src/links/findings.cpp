// SPDX-License-Identifier: MIT
#include "findings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <utility>

namespace {

constexpr std::uint16_t bridge_base_class = 0x06;
constexpr unsigned class_shift = 8;

// IRQs that the board's own devices hold on every PC.
struct system_irq {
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

constexpr const char* dump_caveat =
    " (from a dump, an IRQ is the interrupt line register, which only"
    " routing through the table keeps current; under ACPI it may still hold"
    " the firmware's value)";

std::string entry_location(const table_entry& entry) {
  return bus_device(entry.bus, entry.device);
}

std::string entry_name(const table_entry& entry) {
  return "entry " + entry_location(entry);
}

std::string pin_name(const routing_table& table, const entry_pin& pin) {
  return entry_location(table.entries[pin.entry]) + " " + pin.pin;
}

std::string id_of(std::uint16_t vendor, std::uint16_t device) {
  return hex(vendor, 4) + ":" + hex(device, 4);
}

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) text += index + 1 == items.size() ? " and " : ", ";
    text += items[index];
  }
  return text;
}

class checker {
 public:
  explicit checker(const wiring& input) : w_(input) {}

  std::vector<finding> run() &&;

 private:
  void add(severity level, const char* code, std::string where,
           std::string message) {
    found_.push_back({level, code, std::move(where), std::move(message)});
  }
  // A dump's IRQs may be stale: what is an error live is a warning there.
  severity by_source(severity live) const {
    return w_.source == device_source::dump ? severity::warning : live;
  }
  std::string caveat() const {
    return w_.source == device_source::dump ? dump_caveat : "";
  }
  std::string function_name(std::size_t index) const {
    return format_address(w_.functions[index].address);
  }

  void check_checksum();
  void check_size();
  void check_version();
  void check_line_bitmaps();
  void check_system_irqs();
  void check_bitmaps_without_link();
  void check_duplicate_entries();
  void check_duplicate_slots();
  void check_exclusive_irqs();
  void check_router();
  void check_routes();
  void check_route(const function_route& route);
  void add_no_entry(const function_route& route);
  void add_not_connected(const function_route& route);
  void add_outside_bitmap(const function_route& route);
  void check_empty_entries();
  void check_line_irqs();
  void check_routed_lines();
  void check_routed_line(const interrupt_line& line);
  void add_routing_note();

  const wiring& w_;
  std::vector<finding> found_;
};

std::vector<finding> checker::run() && {
  check_checksum();
  check_size();
  check_version();
  check_line_bitmaps();
  check_system_irqs();
  check_bitmaps_without_link();
  check_duplicate_entries();
  check_duplicate_slots();
  check_exclusive_irqs();
  if (w_.source != device_source::none) {
    check_router();
    check_routes();
    check_empty_entries();
    check_line_irqs();
    check_routed_lines();
  }
  if (w_.source == device_source::live && w_.kernel != nullptr)
    add_routing_note();
  std::ranges::stable_sort(found_, {}, &finding::level);
  return std::move(found_);
}

void checker::check_checksum() {
  if (w_.table.checksum != checksum_state::invalid) return;
  add(severity::error, "checksum", "table",
      "the table's " + std::to_string(w_.table.table_size) +
          " bytes do not add up to 0 modulo 256: an OS may refuse the table");
}

// A size is wrong when it cannot hold the header, when it is not the
// header and a whole number of entries, or when it runs past the BIOS
// area: each is a table an OS may refuse, and the last one also leaves
// entries out of what is shown here.
void checker::check_size() {
  const routing_table& table = w_.table;
  std::string size = std::to_string(table.table_size) + " bytes";
  constexpr unsigned header_size = 32;
  constexpr unsigned entry_size = 16;
  if (table.table_size < header_size)
    add(severity::error, "size", "table",
        "the table claims " + size + ", less than its 32-byte header");
  else if (table.checksum == checksum_state::past_window)
    add(severity::error, "size", "table",
        "the table claims " + size +
            ", which run past the end of the BIOS area: only the " +
            std::to_string(table.entries.size()) +
            " entries inside it are used");
  else if (table.table_size % entry_size != 0)
    add(severity::error, "size", "table",
        "the table claims " + size +
            ", not a 32-byte header and whole 16-byte entries: its checksum"
            " is not tested");
}

void checker::check_version() {
  const routing_table& table = w_.table;
  if (table.version_major == 1 && table.version_minor == 0) return;
  add(severity::warning, "version", "table",
      "the table's version is " + std::to_string(table.version_major) + "." +
          std::to_string(table.version_minor) +
          ", not 1.0: its checksum is not tested and an OS may not read it");
}

// "3 4 5 at 00:01 A and 00:02 D; 9 10 at 00:03 C": a line's pins grouped
// by bitmap, in order of first appearance.
std::string bitmap_groups(const routing_table& table,
                          const interrupt_line& line) {
  std::vector<std::pair<std::uint16_t, std::vector<std::string>>> groups;
  for (const entry_pin& pin : line.pins) {
    std::uint16_t bitmap = pin_bitmap(table, pin);
    auto group =
        std::ranges::find(groups, bitmap, &decltype(groups)::value_type::first);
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

void checker::check_line_bitmaps() {
  for (const interrupt_line& line : w_.lines)
    if (line.bitmaps_differ)
      add(severity::warning, "link-bitmaps-differ", link_name(line.link),
          "the pins of " + link_name(line.link) +
              ", one line, allow different IRQs: " +
              bitmap_groups(w_.table, line));
}

void checker::check_system_irqs() {
  for (const interrupt_line& line : w_.lines) {
    std::vector<std::string> held;
    unsigned held_bits = 0;
    for (const system_irq& system : system_irqs)
      if (((line.irqs >> system.irq) & 1U) != 0) {
        held.push_back(std::to_string(system.irq) + " (" + system.holder + ")");
        held_bits |= 1U << system.irq;
      }
    if (held.empty()) continue;
    constexpr unsigned all_irqs = 0xffff;
    add(severity::warning, "system-irq-in-bitmap", link_name(line.link),
        link_name(line.link) + " allows " +
            (held.size() == 1 ? "IRQ " : "IRQs ") + joined(held) +
            ", which the board's own devices hold: a PCI device routed "
            "there would share its interrupts with them; Linux booted with "
            "pci=irqmask=0x" +
            hex(all_irqs & ~held_bits, 4) + " leaves them out");
  }
}

void checker::check_bitmaps_without_link() {
  for (const table_entry& entry : w_.table.entries) {
    std::vector<std::string> pins;
    for (std::size_t pin = 0; pin < entry.pins.size(); ++pin) {
      const table_pin& fields = entry.pins.at(pin);
      if (fields.link == 0 && fields.bitmap != 0)
        pins.push_back(std::string("pin ") + static_cast<char>('A' + pin) +
                       " (IRQs " + irq_list(fields.bitmap) + ")");
    }
    if (pins.empty()) continue;
    add(severity::warning, "bitmap-without-link", entry_name(entry),
        entry_name(entry) +
            " allows IRQs at pins on no line (link 0): " + joined(pins));
  }
}

// The entries of the table grouped by `key`, groups in order of first
// appearance, where the key is not none.
template <typename Key>
std::vector<std::vector<std::size_t>> entries_by(
    const routing_table& table, std::optional<Key> (*key)(const table_entry&)) {
  std::map<Key, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    auto value = key(table.entries[index]);
    if (!value) continue;
    auto [place, added] = group_of.try_emplace(*value, groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(index);
  }
  return groups;
}

std::optional<unsigned> bus_and_device(const table_entry& entry) {
  constexpr unsigned bus_shift = 8;
  return (unsigned{entry.bus} << bus_shift) | entry.device;
}

std::optional<unsigned> slot_number(const table_entry& entry) {
  if (entry.slot == 0) return std::nullopt;
  return entry.slot;
}

// "1 and 4", or for a long run of repeats (a table that claims far more
// bytes than it has, say), "0, 1, 2, 3, 4, 5, 6, 7 and 3992 more".
std::string entry_numbers(const std::vector<std::size_t>& group) {
  constexpr std::size_t listed = 8;
  std::vector<std::string> numbers;
  numbers.reserve(listed + 1);
  for (std::size_t index :
       std::span(group).first(std::min(group.size(), listed)))
    numbers.push_back(std::to_string(index));
  if (group.size() > listed)
    numbers.push_back(std::to_string(group.size() - listed) + " more");
  return joined(numbers);
}

void checker::check_duplicate_entries() {
  for (const auto& group : entries_by(w_.table, &bus_and_device)) {
    if (group.size() < 2) continue;
    const table_entry& first = w_.table.entries[group[0]];
    add(severity::warning, "duplicate-entry", entry_name(first),
        "entries " + entry_numbers(group) +
            " (counted from 0, as quelbar numbers them) are for " +
            entry_location(first) +
            ": its functions are matched to the first; another OS may take "
            "another");
  }
}

void checker::check_duplicate_slots() {
  for (const auto& group : entries_by(w_.table, &slot_number)) {
    if (group.size() < 2) continue;
    std::vector<std::string> entries;
    entries.reserve(group.size());
    for (std::size_t index : group)
      entries.push_back(entry_location(w_.table.entries[index]));
    std::string slot =
        "slot " + std::to_string(w_.table.entries[group[0]].slot);
    add(severity::warning, "duplicate-slot", slot,
        "entries " + joined(entries) + " all name " + slot +
            ": at most one of them is that slot");
  }
}

void checker::check_exclusive_irqs() {
  std::uint16_t allowed = 0;
  for (const interrupt_line& line : w_.lines) allowed |= line.irqs;
  auto unallowed =
      static_cast<std::uint16_t>(w_.table.exclusive_irqs & ~allowed);
  if (unallowed == 0) return;
  add(severity::warning, "exclusive-irq-not-allowed", "table",
      "the table sets IRQs " + irq_list(w_.table.exclusive_irqs) +
          " aside for PCI alone, but no connected pin allows " +
          irq_list(unallowed));
}

std::string router_address(const routing_table& table) {
  constexpr unsigned function_bits = 3;
  return format_address(
      {.bus = table.router_bus,
       .device = static_cast<std::uint8_t>(table.router_devfn >> function_bits),
       .function = static_cast<std::uint8_t>(table.router_devfn &
                                             ((1U << function_bits) - 1))});
}

void checker::check_router() {
  const pci_function* router = find_router(w_.table, w_.functions);
  std::string where = router_address(w_.table);
  if (router == nullptr) {
    add(severity::error, "router-missing", where,
        "no function is at " + where +
            ", the table's router: an OS that routes through the table has "
            "no router to set the lines with");
    return;
  }
  std::string ids = id_of(router->vendor_id, router->device_id);
  if ((router->class_id >> class_shift) != bridge_base_class)
    add(severity::error, "router-not-bridge", where,
        "the table's router " + where + " (" + ids + ") is of class " +
            hex(router->class_id, 4) +
            ", not a bridge: an OS that routes through the table takes it for "
            "the router and writes the lines' IRQs into its configuration "
            "space (Linux: \"PIIX/ICH IRQ router [" +
            ids +
            "]\"); booted without acpi=off or pci=noacpi, Linux routes "
            "through ACPI instead");
  constexpr unsigned device_shift = 16;
  std::uint32_t router_id =
      (std::uint32_t{router->device_id} << device_shift) | router->vendor_id;
  // A compatible ID of 0 names no router: nothing to compare.
  std::uint32_t compatible = w_.table.compatible_router;
  if (compatible != 0 && compatible != router_id)
    add(severity::note, "router-id", where,
        "the router " + where + " is " + ids + ", the table names " +
            id_of(static_cast<std::uint16_t>(compatible),
                  static_cast<std::uint16_t>(compatible >> device_shift)) +
            " as compatible");
}

void checker::check_routes() {
  for (const function_route& route : w_.routes) check_route(route);
}

void checker::check_route(const function_route& route) {
  if (route.result == verdict::no_entry)
    add_no_entry(route);
  else if (route.result == verdict::not_connected)
    add_not_connected(route);
  else if (route.result == verdict::outside_bitmap)
    add_outside_bitmap(route);
}

void checker::add_no_entry(const function_route& route) {
  std::string name = function_name(route.function);
  char pin = route.pin.value_or('?');
  std::vector<std::string> bridges;
  bridges.reserve(route.via.size());
  for (const pci_address& bridge : route.via)
    bridges.push_back(format_address(bridge));
  std::string above = bridges.empty() ? std::string()
                                      : ", nor have the bridges above it (" +
                                            joined(bridges) + ")";
  add(severity::error, "no-entry", name,
      name + " pin " + pin + " has no entry in the table" + above +
          ", so an OS that routes through the table gives it no IRQ"
          " (Linux: \"PCI INT " +
          pin +
          " not found in routing table\"); ACPI's routing, which acpi=off"
          " and pci=noacpi turn off, does not use the table");
}

void checker::add_not_connected(const function_route& route) {
  std::string name = function_name(route.function);
  const table_entry& entry = w_.table.entries.at(route.entry.value());
  add(severity::error, "not-connected", name,
      name + " pin " + route.pin.value_or('?') + " reaches pin " +
          route.entry_pin + " of " + entry_name(entry) +
          ", whose link is 0: the pin is on no line, and an OS that routes"
          " through the table gives it no IRQ");
}

void checker::add_outside_bitmap(const function_route& route) {
  std::string name = function_name(route.function);
  const table_entry& entry = w_.table.entries.at(route.entry.value());
  unsigned irq = w_.functions[route.function].irq.value_or(0);
  add(by_source(severity::error), "outside-bitmap", name,
      name + " has IRQ " + std::to_string(irq) + ", which pin " +
          route.entry_pin + " of " + entry_name(entry) + " (" +
          link_name(route.link) + ") does not allow: it allows " +
          irq_list(route.bitmap) +
          "; Linux says \"doesn't match PIRQ mask\", and pci=usepirqmask"
          " makes it keep to the bitmap" +
          caveat());
}

// One note for each bus and device, however many entries it has: the
// repeats are duplicate-entry's business.
void checker::check_empty_entries() {
  for (const auto& group : entries_by(w_.table, &bus_and_device)) {
    const table_entry& entry = w_.table.entries[group[0]];
    bool present = std::ranges::any_of(w_.functions, [&](const auto& function) {
      return function.address.domain == 0 &&
             function.address.bus == entry.bus &&
             function.address.device == entry.device;
    });
    if (present) continue;
    std::string slot = entry.slot == 0 ? std::string("built into the board")
                                       : "slot " + std::to_string(entry.slot);
    add(severity::note, "empty-entry", entry_name(entry),
        entry_name(entry) + " (" + slot +
            ") has no function present: an empty slot, or an entry for a "
            "device that is not there");
  }
}

void checker::check_line_irqs() {
  for (const interrupt_line& line : w_.lines) {
    if (line.kernel_irqs.size() < 2) continue;
    std::vector<std::string> functions;
    for (std::size_t index : line.functions) {
      if (auto irq = legacy_irq(w_.functions[index]))
        functions.push_back(function_name(index) + " IRQ " +
                            std::to_string(*irq));
    }
    add(severity::warning, "irqs-differ", link_name(line.link),
        "the functions on " + link_name(line.link) + " have different IRQs, " +
            joined(functions) +
            ", though one line reaches one IRQ: Linux says \"IRQ routing "
            "conflict\"" +
            caveat());
  }
}

void checker::check_routed_lines() {
  for (const interrupt_line& line : w_.lines)
    if (line.routed.known && line.routed.routed) check_routed_line(line);
}

std::string routed_differs_message(std::uint8_t link, unsigned routed,
                                   const std::string& function, unsigned irq) {
  std::string target = "IRQ " + std::to_string(routed);
  return "the router sends " + link_name(link) + " to " + target + ", but " +
         function + " on it has IRQ " + std::to_string(irq) +
         ": its interrupts arrive on " + target +
         ", where its driver does not listen, and Linux says \"irq " +
         std::to_string(routed) + ": nobody cared\" and disables " + target +
         "; routing through the table (acpi=off noapic) sets the router "
         "itself";
}

// Each function on the line whose legacy IRQ is not where the router sends
// the line.  A line the router does not route is left alone: then its pins
// reach only an I/O APIC, if anything, and IRQs below 16 say nothing.
void checker::check_routed_line(const interrupt_line& line) {
  for (std::size_t index : line.functions) {
    auto irq = legacy_irq(w_.functions[index]);
    if (!irq || *irq == line.routed.irq) continue;
    std::string name = function_name(index);
    add(by_source(severity::error), "routed-differs", name,
        routed_differs_message(line.link, line.routed.irq, name, *irq)
            .append(caveat()));
  }
}

void checker::add_routing_note() {
  add(severity::note, "routing", "kernel", describe_routing(*w_.kernel));
}

}  // namespace

const char* severity_name(severity level) {
  switch (level) {
    case severity::error:
      return "error";
    case severity::warning:
      return "warning";
    case severity::note:
      return "note";
  }
  return "?";
}

std::vector<finding> check_wiring(const wiring& input) {
  return checker(input).run();
}
