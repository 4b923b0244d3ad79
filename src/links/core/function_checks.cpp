// SPDX-License-Identifier: MIT
#include "function_checks.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "finding_subject.h"
#include "finding_words.h"
#include "severity_policy.h"
#include "text_format.h"

namespace {

// Checks the functions present against the table and their routes in use, and appends findings
// without sorting them. check_functions runs the checks in order: those that compare with entries
// and lines only where a table was found, the others in any case, from the routes, their use and
// the kernel's log. `uses` runs parallel to `routes` under one index, while a route's `function`
// is an index into `functions`; the helpers turn these indices into names, consequences and
// severities.
constexpr const char* dump_caveat =
    " (from a dump, an IRQ is the interrupt line register, which only"
    " routing through the table keeps current; under ACPI it may still hold"
    " the firmware's value)";

std::string caveat(const wiring& input) {
  // Empty for any source but a dump, so a message can append it without a test.
  return input.source == device_source::dump ? dump_caveat : "";
}

// The route in use of routes[index], or an unknown one where none was
// decided (no kernel's facts at all).
route_use use_of(const wiring& input, std::size_t index) {
  if (index < input.uses.size()) return input.uses[index];
  return {};
}

// Takes the index of a route, not of a function. Where no use was decided, the answer is that of a
// default route_use.
table_use route_table_use(const wiring& input, std::size_t index) {
  return table_use_of(use_of(input, index).kind);
}

// Whether the kernel's log was read and holds `pick` of the function.
bool logged(const wiring& input, const pci_address& address,
            bool logged_function::*pick) {
  // No kernel and no log both give false, so false means "not seen in a log", not "did not
  // happen". `pick` names the flag to read, so one lookup serves any message kept for a function.
  if (input.kernel == nullptr || !input.kernel->log) return false;
  auto found = input.kernel->log->functions.find(address);
  return found != input.kernel->log->functions.end() && found->second.*pick;
}

// IRQ 0 and numbers from legacy_irq_count up count as no IRQ, the same as an absent value.
bool usable_irq(std::optional<unsigned> irq) {
  return irq && *irq != 0 && *irq < legacy_irq_count;
}

// "IRQ 11", or "none (255)" for a line value that names no IRQ.
std::string line_value_words(std::optional<unsigned> irq) {
  // An absent value is kept apart from one that names no IRQ: the first reads "unknown", a 0 reads
  // "none (0)".
  if (!irq) return "unknown";
  if (!usable_irq(irq)) return "none (" + std::to_string(*irq) + ")";
  return "IRQ " + std::to_string(*irq);
}

// `index` counts in `input.functions`. Callers that walk the routes must pass `route.function`,
// not the route's own index.
std::string function_name(const wiring& input, std::size_t index) {
  return format_address(input.functions[index].address);
}

finding_subject about_function_at(const wiring& input, std::size_t index) {
  return about_function(input.functions[index].address);
}

// ", nor have the bridges above it (0000:00:09.0)", or nothing where
// the route passed no bridge.
std::string bridges_above(const function_route& route) {
  if (route.via.empty()) return {};
  std::vector<std::string> bridges;
  bridges.reserve(route.via.size());
  for (const pci_address& bridge : route.via)
    bridges.push_back(format_address(bridge));
  return ", nor have the bridges above it (" + joined(bridges) + ")";
}

// What routing through the table does with a pin it has no line for,
// and who meets it: Linux keeps the line register's value.
std::string without_line_consequence(const wiring& input, std::size_t index,
                                     const std::string& linux_line) {
  const pci_function& function = input.functions[input.routes[index].function];
  const std::string kept = line_value_words(interrupt_line_register(function));
  const table_use use = route_table_use(input, index);
  // With the table in use the text can speak of this boot: "logged" where the kernel's log holds
  // the message for this function, "would log" otherwise. An empty `linux_line` means Linux has no
  // message for the case; the log is then not consulted and the words come out as "would log
  // nothing of it".
  if (use == table_use::in_use)
    return "Linux, routing through the table on this boot, " +
           logs(!linux_line.empty() && logged(input, function.address,
                                              &logged_function::not_in_table)) +
           (linux_line.empty() ? std::string(" nothing of it")
                               : " " + linux_line) +
           " and keeps the firmware's line value, " + kept +
           "; DOS and Windows 9x give it no IRQ";
  // Otherwise the fault is told for those who do route through the table, and what this boot does
  // with the pin is added after it where that is known.
  std::string text = std::string(table_users) +
                     " gives it no IRQ, or, Linux, keeps the firmware's line "
                     "value (" +
                     kept + ")";
  if (!linux_line.empty()) text += " and logs " + linux_line;
  // The order matters: a pin not in use and MSI get their own words before the general case, which
  // adds the boot options that bring the table into use. A use that fits none of the three adds
  // nothing.
  const route_use in_use = use_of(input, index);
  if (in_use.kind == route_kind::none)
    text += "; its pin is not in use on this boot";
  else if (in_use.kind == route_kind::msi)
    text += "; on this boot it uses MSI, and its pin is silent";
  else if (use == table_use::not_in_use)
    text += "; this boot routes it otherwise (" + route_name(in_use) +
            "): boot with acpi=off noapic to see it";
  return text;
}

// Passes on whether the firmware's line value is a usable IRQ, because that is the value Linux
// keeps when the table gives the pin no line.
severity without_line_severity(const wiring& input, std::size_t index) {
  const pci_function& function = input.functions[input.routes[index].function];
  return table_fault_severity(table_fault::pin_without_line,
                              route_table_use(input, index),
                              usable_irq(interrupt_line_register(function)));
}

void add_no_entry(const wiring& input, std::size_t index,
                  std::vector<finding>& found) {
  const function_route& route = input.routes[index];
  std::string name = function_name(input, route.function);
  char pin = route.pin.value_or('?');
  // Quoted in the message, and by not being empty it also makes without_line_consequence look for
  // the function's not_in_table flag in the log.
  const std::string linux_line =
      std::string("\"PCI INT ") + pin + " not found in routing table\"";
  found.push_back({without_line_severity(input, index), finding_code::no_entry,
                   about_function_at(input, route.function),
                   name + " pin " + pin + " has no entry in the table" +
                       bridges_above(route) + ": " +
                       without_line_consequence(input, index, linux_line)});
}

// "pin B of entry 00:03": the table pin a function's pin reaches.
std::string reached_pin(const wiring& input, const function_route& route) {
  // value() and at() throw on a route without an entry, so this is only for routes that reached
  // one. check_routes sends no_entry routes to add_no_entry, which does not call it.
  const table_entry& entry = input.table.entries.at(route.entry.value());
  // The letter is the entry's pin, which can differ from the function's own pin when the route
  // passed a bridge; the messages therefore name the function's pin separately where it matters.
  return std::string("pin ") + route.entry_pin + " of " + entry_name(entry);
}

void add_not_connected(const wiring& input, std::size_t index,
                       std::vector<finding>& found) {
  const function_route& route = input.routes[index];
  std::string name = function_name(input, route.function);
  // The empty string at the end tells without_line_consequence that Linux logs nothing for a link
  // of 0, so no message is quoted or looked up.
  found.push_back({without_line_severity(input, index),
                   finding_code::not_connected,
                   about_function_at(input, route.function),
                   name + " pin " + route.pin.value_or('?') + " reaches " +
                       reached_pin(input, route) +
                       ", whose link is 0: the pin is on no line; " +
                       without_line_consequence(input, index, "")});
}

void add_outside_bitmap(const wiring& input, std::size_t index,
                        std::vector<finding>& found) {
  const function_route& route = input.routes[index];
  std::string name = function_name(input, route.function);
  const unsigned irq = route.irq.value_or(0);
  const table_use use = route_table_use(input, index);
  std::string whom;
  // Left empty when this boot routes through the table, since the fault then concerns the running
  // system itself and not only others.
  if (use != table_use::in_use)
    whom = std::string("; it matters to ") + table_users;
  found.push_back(
      {table_fault_severity(table_fault::outside_bitmap, use, true),
       finding_code::outside_bitmap, about_function_at(input, route.function),
       name + " has IRQ " + std::to_string(irq) + ", which " +
           reached_pin(input, route) + " (" + link_name(route.link) +
           ") does not allow: it allows " + irq_list(route.bitmap) +
           "; Linux says \"doesn't match PIRQ mask\", and pci=usepirqmask"
           " makes it keep to the bitmap" +
           whom + caveat(input)});
}

void check_routes(const wiring& input, std::vector<finding>& found) {
  for (std::size_t index = 0; index < input.routes.size(); ++index) {
    const function_route& route = input.routes[index];
    // The first match wins, so a route gives at most one of these findings. The table's own
    // verdict comes first: a pin with no entry or no link has no bitmap its IRQ could fall
    // outside. Only the last test reads `result`, the verdict that takes the IRQ into account.
    if (route.table_result == verdict::no_entry)
      add_no_entry(input, index, found);
    else if (route.table_result == verdict::not_connected)
      add_not_connected(input, index, found);
    else if (route.result == verdict::outside_bitmap)
      add_outside_bitmap(input, index, found);
  }
}

bool has_function_at(const wiring& input, const table_entry& entry) {
  return std::ranges::any_of(input.functions, [&](const auto& function) {
    // An entry carries a bus and device but no domain, so only functions in domain 0 can match.
    // The function number is not compared: any function of the device makes the entry occupied.
    return function.address.domain == 0 && function.address.bus == entry.bus &&
           function.address.device == entry.device;
  });
}

// One note for each bus and device, however many entries it has: the
// repeats are duplicate-entry's business.
void check_empty_entries(const wiring& input, std::vector<finding>& found) {
  for (const auto& group : entries_by_device(input.table)) {
    // A group is created only together with its first index, so group[0] exists. The first entry
    // speaks for its repeats, and the slot in the message is that entry's.
    const table_entry& entry = input.table.entries[group[0]];
    if (has_function_at(input, entry)) continue;
    std::string slot = entry.slot == 0 ? std::string("built into the board")
                                       : "slot " + std::to_string(entry.slot);
    found.push_back(
        {severity::note, finding_code::empty_entry, about_entry(entry),
         entry_name(entry) + " (" + slot +
             ") has no function present: an empty slot, or an entry for a "
             "device that is not there"});
  }
}

// The functions on `line` whose interrupts go through the table on this
// boot, each as "0000:00:03.0 IRQ 11", and their distinct IRQs.
struct line_irqs {
  std::vector<std::string> functions;
  std::vector<unsigned> irqs;
};

// Lists each function but each IRQ once: functions on IRQs 11, 11 and 10 give three names and the
// IRQs {11, 10}. With no uses decided both lists stay empty.
line_irqs table_irqs(const wiring& input, const interrupt_line& line) {
  line_irqs found;
  for (std::size_t index = 0; index < input.uses.size(); ++index) {
    const route_use& use = input.uses[index];
    const function_route& route = input.routes[index];
    // Also drops functions with no known listening IRQ, so `*use.listens` below has a value.
    if (use.kind != route_kind::table || use.link != line.link || !use.listens)
      continue;
    found.functions.push_back(function_name(input, route.function) + " IRQ " +
                              std::to_string(*use.listens));
    if (std::ranges::find(found.irqs, *use.listens) == found.irqs.end())
      found.irqs.push_back(*use.listens);
  }
  return found;
}

// Only the functions whose interrupts go through the table on this boot
// count: another route's IRQs, and a dump's stale line registers, say
// nothing of the table's lines.
void check_line_irqs(const wiring& input, std::vector<finding>& found) {
  for (const interrupt_line& line : input.lines) {
    line_irqs on_line = table_irqs(input, line);
    // Counts distinct IRQs, not functions: two functions both on IRQ 11 agree and give no finding,
    // while 11 and 10 do.
    if (on_line.irqs.size() < 2) continue;
    // The use is given as in_use outright, because table_irqs kept only functions routed through
    // the table on this boot.
    found.push_back(
        {table_fault_severity(table_fault::irqs_differ, table_use::in_use,
                              true),
         finding_code::irqs_differ, about_link(line.link),
         "the functions on " + link_name(line.link) +
             ", which this boot routes through the table, have different "
             "IRQs, " +
             joined(on_line.functions) +
             ", though one line reaches one IRQ: Linux says \"IRQ routing "
             "conflict\", and all but one of them go unheard"});
  }
}

// "IRQ 10 (the MP table's I/O APIC input 10, from the kernel's log)".
std::string listening_words(const route_use& use) {
  return "IRQ " + std::to_string(use.listens.value_or(0)) + " (" +
         route_name(use) +
         (use.listens_logged ? ", from the kernel's log)" : ", from sysfs)");
}

std::string unheard_consequence(const wiring& input, const route_use& use) {
  // Only a delivery to a known IRQ can be tied to a "nobody cared" line; for interrupts that reach
  // no IRQ nothing is added.
  if (use.arrives.what != delivery::kind::irq) return "";
  const unsigned irq = use.arrives.irq;
  const std::string target = "IRQ " + std::to_string(irq);
  // The log's record is looked up by IRQ number alone. Without a match the text turns conditional
  // and says what follows once the pin is raised.
  const bool read = input.kernel != nullptr && input.kernel->log &&
                    input.kernel->log->nobody_cared.contains(irq);
  if (read)
    return "; Linux logged \"irq " + std::to_string(irq) +
           ": nobody cared\" and disabled " + target;
  return "; once the function raises its pin, Linux logs \"irq " +
         std::to_string(irq) + ": nobody cared\" and disables " + target +
         " unless a driver there claims it";
}

// Any delivery but unrouted is worded as arriving on `arrives.irq`, so the caller must pass a use
// whose delivery is known. check_lost passes only uses that interrupts_lost accepts.
void add_lost(const wiring& input, const function_route& route,
              const route_use& use, std::vector<finding>& found) {
  const std::string name = function_name(input, route.function);
  const std::string arrives = use.arrives.what == delivery::kind::unrouted
                                  ? "reach no IRQ (" + use.arrives.because + ")"
                                  : "arrive on IRQ " +
                                        std::to_string(use.arrives.irq) + " (" +
                                        use.arrives.because + ")";
  found.push_back({severity::error, finding_code::lost_interrupt,
                   about_function_at(input, route.function),
                   name + "'s interrupts " + arrives +
                       ", but the kernel listens for them on " +
                       listening_words(use) + ": they go unheard" +
                       unheard_consequence(input, use)});
}

void check_lost(const wiring& input, std::vector<finding>& found) {
  for (std::size_t index = 0; index < input.uses.size(); ++index)
    if (interrupts_lost(input.uses[index]))
      add_lost(input, input.routes[index], input.uses[index], found);
}

// Whether a lost-interrupt finding already explains `irq`: a function's
// interrupts are known to arrive there unheard.
bool explained_storm(const wiring& input, unsigned irq) {
  // Uses the same predicate as check_lost, and the two must stay alike, or an IRQ could be left
  // out here with no finding that explains it. If a function's interrupts arrive on IRQ 10 while
  // the kernel listens on 11, "irq 10: nobody cared" is already covered.
  return std::ranges::any_of(input.uses, [irq](const route_use& use) {
    return interrupts_lost(use) && use.arrives.what == delivery::kind::irq &&
           use.arrives.irq == irq;
  });
}

// The functions whose pin is in use on a route whose delivery the tool
// cannot follow: those whose interrupts may arrive anywhere.
std::vector<std::string> unknown_deliveries(const wiring& input) {
  std::vector<std::string> names;
  for (std::size_t index = 0; index < input.uses.size(); ++index) {
    const route_use& use = input.uses[index];
    // A function whose pin is not in use, or that uses MSI, does not signal by its pin and so is
    // no candidate for a stray interrupt.
    if (use.kind != route_kind::none && use.kind != route_kind::msi &&
        use.arrives.what == delivery::kind::unknown)
      names.push_back(function_name(input, input.routes[index].function));
  }
  return names;
}

std::string unheard_message(unsigned irq,
                            const std::vector<std::string>& candidates) {
  const std::string number = std::to_string(irq);
  std::string text = "the kernel logged \"irq " + number +
                     ": nobody cared\" and disabled IRQ " + number +
                     ": interrupts arrive there that no driver hears; ";
  if (candidates.empty())
    return text +
           "no function read here has a pin in use whose delivery is unknown";
  return text + "the functions whose interrupts may arrive there: " +
         joined(candidates);
}

// Each IRQ the kernel gave up on ("irq 10: nobody cared") that no
// lost-interrupt finding explains: where the tool cannot follow a route
// to its IRQ (the table's router is not the router, no table), the
// kernel's own account still names the broken IRQ.
void check_unheard(const wiring& input, std::vector<finding>& found) {
  if (input.kernel == nullptr || !input.kernel->log) return;
  // Built once for all IRQs: an unknown delivery cannot be tied to one of them, so each finding
  // names the same candidates.
  const std::vector<std::string> candidates = unknown_deliveries(input);
  for (unsigned irq : input.kernel->log->nobody_cared) {
    if (explained_storm(input, irq)) continue;
    found.push_back({severity::error, finding_code::unheard_irq, about_kernel(),
                     unheard_message(irq, candidates)});
  }
}

// Reads `result` and needs no table, so a function that is gone is reported on a machine without
// one too.
void check_gone(const wiring& input, std::vector<finding>& found) {
  for (const function_route& route : input.routes) {
    if (route.result != verdict::gone) continue;
    const std::string name = function_name(input, route.function);
    found.push_back(
        {severity::warning, finding_code::function_gone,
         about_function_at(input, route.function),
         name + "'s configuration space reads all ones: the function is gone "
                "(removed behind a hotplug port) or powered off, and its pin "
                "and IRQ as read are not its own"});
  }
}

}  // namespace

void check_functions(const wiring& input, std::vector<finding>& found) {
  // Without a table there are no entries, links or bitmaps to hold the functions against, so these
  // three would have nothing to compare.
  if (input.table.found) {
    check_routes(input, found);
    check_empty_entries(input, found);
    check_line_irqs(input, found);
  }
  // These rest on the routes in use and the kernel's log. check_unheard works out from `uses` what
  // check_lost reported, not from `found`, so their order decides only the order of findings,
  // which most_severe_first keeps in one severity.
  check_lost(input, found);
  check_unheard(input, found);
  check_gone(input, found);
}
