// SPDX-License-Identifier: MIT
#include "router_checks.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "finding_subject.h"
#include "finding_words.h"
#include "severity_policy.h"
#include "text_format.h"

namespace {

// Turns disagreements between the routing table, the function at its router address and that
// router's registers into findings. One entry point judges the named function itself, by class and
// IDs. The other searches the bus for a router where the named one has no chipset row, and
// otherwise compares links, register contents, layouts and on-chip functions; the helpers that
// take a chipset by reference rely on that split. They read a wiring that was joined beforehand
// and only append to the caller's vector, so findings come out in call order. Several severities
// and wordings depend on whether this boot routes through the table.
constexpr unsigned device_id_shift = 16;
constexpr std::uint16_t bridge_base_class = 0x06;
constexpr unsigned class_shift = 8;

// Takes an address rather than a function, since there is no function to describe. The use of the
// table is asked once and steers both halves of the finding: in_use makes it an error worded for
// this boot, while not_in_use and unknown both give a warning worded for whoever routes through
// the table.
void add_router_missing(const wiring& input, const pci_address& router,
                        std::vector<finding>& found) {
  const std::string where = format_address(router);
  const table_use use = boot_table_use(input);
  found.push_back(
      {table_fault_severity(table_fault::router, use, false),
       finding_code::router_missing, about_function(router),
       "no function is at " + where + ", the table's router: " +
           (use == table_use::in_use
                ? std::string("Linux, routing through the table on this "
                              "boot, has no router to set the lines with")
                : std::string(table_users) +
                      " has no router to set the lines with")});
}

// Whether the kernel's log was read and names `router` as the router.
bool router_logged(const wiring& input, const pci_function& router) {
  // Each test guards the next: the kernel pointer may be null and the log may be absent. False
  // therefore covers a log that was not read as well as one that names another router, and must
  // not be taken as proof that Linux chose differently.
  return input.kernel != nullptr && input.kernel->log &&
         input.kernel->log->table_router == router.address;
}

// What taking `router` for the router leads to, by whether this boot
// routes through the table.
std::string router_consequence(table_use use, const std::string& ids,
                               bool logged_line) {
  // The quoted text is what a maintainer can search the kernel log for; `ids` has to be in the
  // form id_of gives, such as 8086:7000.
  const std::string linux_line = "\"PIIX/ICH IRQ router [" + ids + "]\"";
  if (use == table_use::in_use)
    return "Linux, routing through the table on this boot, takes it for the "
           "router (it " +
           logs(logged_line) + " " + linux_line +
           ") and writes the lines' IRQs into its configuration space, so "
           "the real router is never set";
  std::string text = std::string(table_users) +
                     " takes it for the router (Linux logs " + linux_line +
                     ") and writes the lines' IRQs into its configuration "
                     "space";
  // Only a definite not_in_use adds this clause. With unknown the text stays general, because
  // nothing read says whether this boot is affected.
  if (use == table_use::not_in_use)
    text += "; this boot does not route through the table";
  return text;
}

void check_router_class(const wiring& input, const pci_function& router,
                        std::vector<finding>& found) {
  // The high byte of class_id is the base class and the low byte the subclass. 0x0601, an ISA
  // bridge, shifts to 0x06 and passes, as does a bridge of another subclass; 0x0200, an Ethernet
  // controller, shifts to 0x02 and is reported.
  if ((router.class_id >> class_shift) == bridge_base_class) return;
  const std::string where = format_address(router.address);
  std::string ids = id_of(router.vendor_id, router.device_id);
  const table_use use = boot_table_use(input);
  found.push_back(
      {table_fault_severity(table_fault::router, use, false),
       finding_code::router_not_bridge, about_function(router.address),
       "the table's router " + where + " (" + ids + ") is of class " +
           hex(router.class_id, 4) + ", not a bridge: " +
           router_consequence(use, ids, router_logged(input, router))});
}

// A compatible ID of 0 names no router: nothing to compare.
void check_router_id(const routing_table& table, const pci_function& router,
                     std::vector<finding>& found) {
  constexpr unsigned device_shift = 16;
  // Packs the IDs the way the table's field holds them, vendor in the low half and device in the
  // high half, so that one comparison covers both: 8086:7000 becomes 0x70008086. The widening
  // before the shift keeps the device ID from being shifted as a signed int.
  std::uint32_t router_id =
      (std::uint32_t{router.device_id} << device_shift) | router.vendor_id;
  std::uint32_t compatible = table.compatible_router;
  if (compatible == 0 || compatible == router_id) return;
  // Just a note, because differing IDs are what a compatible router may have. Whether the
  // difference matters is judged by check_compatible_layout, which warns when the link registers
  // are laid out differently. In the message the narrowing cast keeps the low half, the vendor,
  // and the shift brings down the device.
  found.push_back(
      {severity::note, finding_code::router_id, about_function(router.address),
       "the router " + format_address(router.address) + " is " +
           id_of(router.vendor_id, router.device_id) + ", the table names " +
           id_of(static_cast<std::uint16_t>(compatible),
                 static_cast<std::uint16_t>(compatible >> device_shift)) +
           " as compatible"});
}

// "0000:00:01.0 (Intel 82371SB (Natoma/Triton II/PIIX3), 8086:7000)".
std::string router_words(const pci_function& router,
                         const router_chipset& chipset) {
  return format_address(router.address) + " (" + chipset.name + ", " +
         id_of(router.vendor_id, router.device_id) + ")";
}

// "0x60 0x61 0x62 0x63": the link values a layout has.
std::string link_values(const router_layout& layout) {
  std::string text;
  for (const link_field& field : layout.links) {
    if (!text.empty()) text += ' ';
    text += "0x" + hex(field.link, 2);
  }
  return text;
}

// "00:03 A and 00:05 D": the table pins on a line.
std::string line_pins(const routing_table& table, const interrupt_line& line) {
  // Pins refer to entries by index, so `line` must have been built from this same table; at()
  // throws for an index the table does not have.
  std::vector<std::string> pins;
  pins.reserve(line.pins.size());
  for (const entry_pin& pin : line.pins)
    pins.push_back(entry_location(table.entries.at(pin.entry)) + " " + pin.pin);
  return joined(pins);
}

void check_unknown_links(const wiring& input, const pci_function& router,
                         const router_chipset& chipset,
                         std::vector<finding>& found) {
  for (const interrupt_line& line : input.lines) {
    // has_link may have no answer, and value_or(true) then counts the link as present, so that
    // only a definite no is reported. The message below dereferences chipset.layout, so a definite
    // no must come only from a chipset that has a layout.
    if (has_link(&chipset, line.link).value_or(true)) continue;
    found.push_back(
        {table_fault_severity(table_fault::router, boot_table_use(input),
                              false),
         finding_code::unknown_link, about_link(line.link),
         "the router " + router_words(router, chipset) +
             " has no register for " + link_name(line.link) +
             " (its links are " + link_values(*chipset.layout) +
             "): an OS that routes through the table cannot route " +
             line_pins(input.table, line) + " on it"});
  }
}

// The functions on `line` whose pin it carries: those not using MSI and
// not routed by a register of their own.
std::vector<std::string> pin_users(const wiring& input,
                                   const interrupt_line& line) {
  std::vector<std::string> users;
  for (std::size_t index : line.functions) {
    const pci_function& function = input.functions[index];
    // A function whose MSI state is unknown still counts as a user, since it may depend on the
    // pin. One with a routing register of its own is left out because the link's register does not
    // decide where its interrupts go.
    if (function.msi != msi_use::yes &&
        own_routing_of(function, input.router) == nullptr)
      users.push_back(format_address(function.address));
  }
  return users;
}

void check_disabled_link(const wiring& input, const interrupt_line& line,
                         std::vector<finding>& found) {
  std::vector<std::string> users = pin_users(input, line);
  // A link routed nowhere is normal when no function depends on it, so it is reported only with at
  // least one pin user to name.
  if (users.empty()) return;
  found.push_back(
      {severity::warning, finding_code::link_disabled, about_link(line.link),
       "the router's register for " + link_name(line.link) +
           " routes it to no IRQ, though " + joined(users) +
           (users.size() == 1 ? " uses" : " use") +
           " it: through the interrupt controllers (the table's routing, "
           "or ACPI's without an I/O APIC) their interrupts reach no IRQ; "
           "only an I/O APIC input still receives them"});
}

void check_outside_bitmap(const interrupt_line& line,
                          std::vector<finding>& found) {
  // Bit n of irqs stands for IRQ n. With irqs 0x0e00 (9, 10 and 11) a register holding IRQ 10
  // shifts to 0x3 and passes; one holding IRQ 5 shifts to 0x70, whose low bit is clear, and is
  // reported. Call this only for a line that is routed, as irq means nothing otherwise.
  if (((unsigned{line.irqs} >> line.routed.irq) & 1U) != 0) return;
  std::string target = "IRQ " + std::to_string(line.routed.irq);
  found.push_back(
      {severity::warning, finding_code::routed_outside_bitmap,
       about_link(line.link),
       "the router sends " + link_name(line.link) + " to " + target +
           ", which its pins do not allow (they allow " + irq_list(line.irqs) +
           "): the router was set against the table, and a function there "
           "that keeps to the table listens on another IRQ"});
}

void check_link_registers(const wiring& input, std::vector<finding>& found) {
  for (const interrupt_line& line : input.lines) {
    // Must come before the test of `routed`: a register that could not be read is not the same as
    // one that routes nowhere, and would otherwise be reported as a disabled link.
    if (!line.routed.known) continue;
    if (!line.routed.routed)
      check_disabled_link(input, line, found);
    else
      check_outside_bitmap(line, found);
  }
}

// The first function on the first PCI domain that the table of routers
// knows, with its row; none found where there is none.
table_router router_on_bus(const wiring& input) {
  for (const pci_function& function : input.functions) {
    // The table's addresses carry a bus and a devfn but no domain, so a router in another domain
    // cannot be the one it means.
    if (function.address.domain != 0) continue;
    // Both members are set together or not at all, so callers need to test only one. The pointer
    // leads into input.functions and lasts as long as that does.
    if (const router_chipset* chipset = router_chipset_of(function))
      return {.found = &function, .chipset = chipset};
  }
  return {};
}

void check_router_elsewhere(const wiring& input, const pci_function* named,
                            std::vector<finding>& found) {
  const table_router router = router_on_bus(input);
  // With no known router on the bus there is nothing to contrast the table's address with, so
  // nothing is said here; check_named_router reports an empty address by itself.
  if (router.found == nullptr) return;
  const pci_address named_at = router_address(input.table);
  const std::string where = format_address(named_at);
  // `named` is null when the address is empty, and otherwise a function without a row in the table
  // of routers; the wording tells the two apart.
  std::string there = named == nullptr
                          ? "where no function is"
                          : "which is " +
                                id_of(named->vendor_id, named->device_id) +
                                ", no router this tool knows";
  found.push_back({severity::warning, finding_code::router_differs,
                   about_function(named_at),
                   "the table puts its router at " + where + ", " + there +
                       "; the router on the bus is " +
                       router_words(*router.found, *router.chipset) +
                       ", whose registers set the lines"});
}

void check_compatible_layout(const wiring& input, const pci_function& router,
                             const router_chipset& chipset,
                             std::vector<finding>& found) {
  std::uint32_t field = input.table.compatible_router;
  const router_chipset* compatible = find_compatible_router(field);
  // The null tests have to precede same_layout, and an unknown layout on either side ends the
  // check, since nothing can be compared. IDs that differ but share a layout pass too: an OS
  // driving one as the other still reaches the right registers.
  if (compatible == nullptr || compatible->layout == nullptr ||
      chipset.layout == nullptr || same_layout(*compatible, chipset))
    return;
  found.push_back(
      {severity::warning, finding_code::router_differs,
       about_function(router.address),
       "the table names " +
           id_of(static_cast<std::uint16_t>(field),
                 static_cast<std::uint16_t>(field >> device_id_shift)) +
           " (" + compatible->name + ") as compatible with the router " +
           router_words(router, chipset) +
           ", but the two lay out their link registers differently: an OS "
           "that drives the router as the one the table names reads and "
           "sets registers this one does not route by"});
}

// The index of the function at `address` among the functions, if any.
std::optional<std::size_t> function_at(const wiring& input,
                                       pci_address address) {
  auto found =
      std::ranges::find(input.functions, address, &pci_function::address);
  if (found == input.functions.end()) return std::nullopt;
  // An index rather than a pointer, because routes refer to their function by its position in
  // input.functions.
  return static_cast<std::size_t>(found - input.functions.begin());
}

// The route of functions[function], if it has a pin.
const function_route* route_of(const wiring& input, std::size_t function) {
  auto found =
      std::ranges::find(input.routes, function, &function_route::function);
  return found == input.routes.end() ? nullptr : &*found;
}

const interrupt_line* line_of(const wiring& input, std::uint8_t link) {
  auto found = std::ranges::find(input.lines, link, &interrupt_line::link);
  return found == input.lines.end() ? nullptr : &*found;
}

std::string register_words(const router_register& read) {
  return read.routed ? "IRQ " + std::to_string(read.irq) : "no IRQ";
}

bool same_target(const router_register& one, const router_register& other) {
  // irq counts only when the line is routed. Two registers that route nowhere match whatever their
  // irq fields hold, IRQ 10 and IRQ 11 differ, and a routed register never matches an unrouted
  // one.
  return one.routed == other.routed && (!one.routed || one.irq == other.irq);
}

void check_own_function(const wiring& input, std::size_t index,
                        const char* kind, std::vector<finding>& found) {
  const pci_function& function = input.functions[index];
  const function_route* route = route_of(input, index);
  // Without a pin, or with link 0 (not connected), the table makes no claim about this function
  // that its own register could contradict.
  if (route == nullptr || route->link == 0) return;
  const interrupt_line* line = line_of(input, route->link);
  router_register own = read_own_register(function);
  // Both registers must have been read before their targets are compared; an unread one would look
  // like a difference. The null test of `line` comes first because the others go through it.
  if (line == nullptr || !line->routed.known || !own.known ||
      same_target(own, line->routed))
    return;
  std::string name = format_address(function.address);
  found.push_back(
      {severity::warning, finding_code::chipset_routing_differs,
       about_function(function.address),
       "the table sends " + name + " pin " + route->pin.value_or('?') + " to " +
           link_name(route->link) + " (" + register_words(line->routed) +
           "); the chipset's own " + kind + " routing register sends it to " +
           register_words(own) +
           ": its interrupts arrive there, and an OS that routes through "
           "the table listens on the link's IRQ"});
}

void check_own_functions(const wiring& input, const pci_function& router,
                         const router_chipset& chipset,
                         std::vector<finding>& found) {
  if (chipset.layout == nullptr) return;
  for (const own_routed_function& own : chipset.layout->own_functions) {
    // On-chip functions share the router's device, so only the function number is replaced: for a
    // router at 0000:00:07.0, own function 2 is looked up at 0000:00:07.2. One that is not among
    // the functions is skipped.
    pci_address address = router.address;
    address.function = own.function;
    if (const auto index = function_at(input, address))
      check_own_function(input, *index, own.kind, found);
  }
}

}  // namespace

void check_named_router(const wiring& input, std::vector<finding>& found) {
  const pci_function* router = input.router.found;
  if (router == nullptr) {
    add_router_missing(input, router_address(input.table), found);
    // The checks below take the router by reference, so a missing one has to end here.
    return;
  }
  check_router_class(input, *router, found);
  check_router_id(input.table, *router, found);
}

void check_router_state(const wiring& input, std::vector<finding>& found) {
  const pci_function* router = input.router.found;
  const router_chipset* chipset = input.router.chipset;
  // A chipset row is recorded only together with the function it was found for, so past this
  // return both pointers can be dereferenced. The four checks below rely on that.
  if (chipset == nullptr) {
    check_router_elsewhere(input, router, found);
    return;
  }
  check_unknown_links(input, *router, *chipset, found);
  check_link_registers(input, found);
  check_compatible_layout(input, *router, *chipset, found);
  check_own_functions(input, *router, *chipset, found);
}
