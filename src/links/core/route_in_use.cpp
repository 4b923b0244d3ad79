// SPDX-License-Identifier: MIT
#include "route_in_use.h"

#include "text_format.h"

namespace {

// A route of `kind` on which the kernel listens on `listens`.
route_use route_of(route_kind kind, std::optional<unsigned> listens = {},
                   bool logged = false) {
  route_use use;
  use.kind = kind;
  use.listens = listens;
  use.listens_logged = logged && listens.has_value();
  return use;
}

// The function's I/O APIC pin as /proc/interrupts gives it, else the
// number `otherwise` that stands for it where the kernel shows no chip.
std::optional<unsigned> apic_pin_or(const route_facts& facts,
                                    std::optional<unsigned> otherwise) {
  return facts.apic_input ? facts.apic_input->pin : otherwise;
}

// Its GSI, as /proc/interrupts gives it (apic_pin), else the IRQ
// `otherwise`, which is its GSI on x86 (or, below 16, the ISA IRQ of that
// GSI).
std::optional<unsigned> apic_gsi_or(const route_facts& facts,
                                    std::optional<unsigned> otherwise) {
  return facts.apic_input ? facts.apic_input->gsi : otherwise;
}

// A route on an I/O APIC input, from the IRQ `irq` the kernel gave it.
route_use on_apic_input(route_kind kind, const route_facts& facts,
                        std::optional<unsigned> irq, bool logged) {
  route_use use = route_of(kind, irq, logged);
  use.gsi = apic_gsi_or(facts, irq);
  use.input = kind == route_kind::mp_apic ? apic_pin_or(facts, irq) : use.gsi;
  return use;
}

route_use none_because(std::string why) {
  route_use use = route_of(route_kind::none);
  use.arrives.what = delivery::kind::not_applicable;
  use.why = std::move(why);
  return use;
}

route_use from_acpi_line(const logged_function& logged, interrupt_model model) {
  route_use use =
      route_of(model == interrupt_model::acpi_pic ? route_kind::acpi_pic
                                                  : route_kind::acpi_apic,
               logged.acpi_irq, true);
  use.input = logged.acpi_gsi;
  use.gsi = logged.acpi_gsi;
  use.acpi_link = logged.acpi_link;
  return use;
}

// The route the log's lines for the function name (names_a_route).
route_use from_log(const route_facts& facts, const logged_function& logged) {
  if (logged.acpi_gsi) return from_acpi_line(logged, facts.model);
  if (logged.mp_irq)
    return on_apic_input(route_kind::mp_apic, facts, logged.mp_irq, true);
  // Linux keeps the line register's value, as an I/O APIC input.
  if (logged.not_in_mp_table)
    return on_apic_input(route_kind::mp_apic, facts, facts.line_register, true);
  if (logged.table_link || logged.table_irq) {
    route_use use = route_of(route_kind::table, logged.table_irq, true);
    use.link = logged.table_link.value_or(facts.table_link);
    return use;
  }
  // Linux keeps the line register's value for a pin the table lacks.
  return route_of(route_kind::table, facts.line_register, true);
}

route_use from_model(const route_facts& facts) {
  std::optional<unsigned> listens =
      facts.live ? facts.kernel_irq : std::nullopt;
  route_use use;
  switch (facts.model) {
    case interrupt_model::acpi_apic:
      return on_apic_input(route_kind::acpi_apic, facts, listens, false);
    case interrupt_model::acpi_pic:
      return route_of(route_kind::acpi_pic, listens);
    case interrupt_model::mp_apic:
      return on_apic_input(route_kind::mp_apic, facts, listens, false);
    case interrupt_model::table_pic:
      use = route_of(route_kind::table, listens);
      use.link = facts.table_link;
      return use;
    case interrupt_model::unknown:
      break;
  }
  use = route_of(route_kind::unknown);
  use.why = facts.live ? "nothing read says how the kernel routes it"
                       : "a dump alone does not say how the kernel routed it "
                         "(--dmesg, --interrupts and --cmdline do)";
  return use;
}

// The route: the log's lines where they name one; none where the log
// holds the routing code's lines but none for a function not known to be
// enabled; else what the boot's model gives.
route_use chosen_route(const route_facts& facts) {
  if (facts.logged && names_a_route(*facts.logged))
    return from_log(facts, *facts.logged);
  if (facts.logged && facts.log_has_model_lines && facts.enabled != true)
    return none_because(
        "the kernel's log has no routing line for it: its pin was never "
        "enabled");
  return from_model(facts);
}

delivery delivered(delivery::kind what, std::string because, unsigned irq = 0) {
  delivery arrives;
  arrives.what = what;
  arrives.irq = irq;
  arrives.because = std::move(because);
  return arrives;
}

delivery unknown_delivery(std::string because) {
  return delivered(delivery::kind::unknown, std::move(because));
}

// Where the chipset's own routing register for the function sends it.
delivery through_own_register(const route_facts& facts) {
  const std::string own = std::string("the chipset's own ") +
                          facts.own_register + " routing register";
  if (!facts.routed.known) return unknown_delivery(own + " cannot be read");
  if (!facts.routed.routed)
    return delivered(delivery::kind::unrouted, own + " routes it to no IRQ");
  return delivered(delivery::kind::irq, own + " sends it there",
                   facts.routed.irq);
}

// Where the router sends the line of link `link`.
delivery through_router(std::uint8_t link, const route_facts& facts,
                        bool unrouted_is_lost) {
  if (facts.own_register != nullptr) return through_own_register(facts);
  if (link == 0) return unknown_delivery("its pin has no link in the table");
  if (link != facts.table_link || !facts.routed.known)
    return unknown_delivery("the router's register for " + link_name(link) +
                            " cannot be read");
  if (!facts.routed.routed)
    return unrouted_is_lost
               ? delivered(
                     delivery::kind::unrouted,
                     "the router routes " + link_name(link) + " to no IRQ")
               : unknown_delivery("the router routes " + link_name(link) +
                                  " to no IRQ below 16");
  return delivered(delivery::kind::irq,
                   "the router sends " + link_name(link) + " there",
                   facts.routed.irq);
}

// A GSI of 16 or more is wired to the pin as ACPI or the MP table says;
// one below 16, on the I/O APIC based at 0, is an ISA IRQ, which the
// router drives from the line.  Where the GSI is not known, neither is
// which of those it is.
delivery on_apic(const route_use& use, const route_facts& facts) {
  if (!use.input) return unknown_delivery("its I/O APIC input is not known");
  if (!use.gsi)
    return unknown_delivery("the GSI base of its I/O APIC is not known");
  if (*use.gsi >= legacy_irq_count)
    return delivered(delivery::kind::irq,
                     use.kind == route_kind::mp_apic
                         ? "the MP table wires it to that I/O APIC input"
                         : "ACPI wires it to that I/O APIC input",
                     *use.gsi);
  return through_router(facts.table_link, facts, false);
}

delivery where_it_arrives(const route_use& use, const route_facts& facts) {
  switch (use.kind) {
    case route_kind::acpi_apic:
    case route_kind::mp_apic:
      return on_apic(use, facts);
    case route_kind::acpi_pic:
      return through_router(facts.table_link, facts, true);
    case route_kind::table:
      return through_router(use.link, facts, true);
    default:
      return delivered(delivery::kind::not_applicable, "");
  }
}

bool log_lines_of(const kernel_log& log, interrupt_model model) {
  switch (model) {
    case interrupt_model::acpi_apic:
    case interrupt_model::acpi_pic:
      return log.has_acpi_lines;
    case interrupt_model::mp_apic:
      return log.has_mp_lines;
    case interrupt_model::table_pic:
      return log.has_table_lines;
    case interrupt_model::unknown:
      break;
  }
  return false;
}

// The IRQ whose I/O APIC input /proc/interrupts may give.
std::optional<unsigned> irq_for_input(const route_facts& facts) {
  if (facts.live) return facts.kernel_irq;
  if (!facts.logged) return std::nullopt;
  if (facts.logged->not_in_mp_table) return facts.line_register;
  return facts.logged->mp_irq ? facts.logged->mp_irq : facts.logged->acpi_irq;
}

verdict updated_verdict(verdict table_verdict, const route_use& use) {
  if (table_verdict == verdict::gone || table_verdict == verdict::bad_pin)
    return table_verdict;
  if (use.kind == route_kind::none) return verdict::unused;
  if (use.kind == route_kind::msi) return verdict::msi;
  if (interrupts_lost(use)) return verdict::lost;
  if (table_verdict == verdict::no_entry ||
      table_verdict == verdict::not_connected)
    return table_verdict;
  if (use.kind != route_kind::unknown &&
      use.arrives.what == delivery::kind::unknown)
    return verdict::unknown;
  return table_verdict;
}

// The join judged the function by its own IRQ, which from a dump is its
// line register, and that keeps the firmware's value once ACPI or the MP
// table routes it; where the route in use says where the kernel listens,
// the function's IRQ is that one, and the verdict follows from it.
void judge_by_route_in_use(const pci_function& function, function_route& route,
                           const route_use& use) {
  if (use.listens) route.irq = use.listens;
  verdict judged = route.table_result;
  if (judged_by_irq(judged))
    judged = judge_irq(route.irq, function.msi, route.bitmap);
  route.result = updated_verdict(judged, use);
}

// The facts for `route`'s function, `function`.
route_facts gather_route_facts(const pci_function& function,
                               const function_route& route,
                               const table_router& router,
                               const kernel_routing* kernel) {
  route_facts facts;
  facts.gone = reads_all_ones(function);
  facts.enabled = function.enabled;
  facts.msi = function.msi;
  facts.line_register = interrupt_line_register(function);
  facts.table_link = route.link;
  if (const own_routed_function* own = own_routing_of(function, router)) {
    facts.own_register = own->kind;
    facts.routed = read_own_register(function);
  } else if (route.link != 0) {
    facts.routed = read_router_register(router, route.link);
  }
  if (kernel == nullptr) return facts;
  facts.model = routing_model(*kernel);
  facts.live = kernel->live;
  if (facts.live) facts.kernel_irq = function.irq;
  if (kernel->log) {
    auto logged = kernel->log->functions.find(function.address);
    facts.logged = logged != kernel->log->functions.end() ? logged->second
                                                          : logged_function{};
    facts.log_has_model_lines = log_lines_of(*kernel->log, facts.model);
  }
  if (auto irq = irq_for_input(facts)) {
    auto input = kernel->apic_inputs.find(*irq);
    if (input != kernel->apic_inputs.end()) facts.apic_input = input->second;
  }
  return facts;
}

}  // namespace

route_use decide_route(const route_facts& facts) {
  if (facts.gone) return none_because("its configuration space reads all ones");
  if (facts.enabled == false)
    return none_because("sysfs enable is 0: nothing has enabled it");
  if (facts.msi == msi_use::yes) {
    route_use use = route_of(route_kind::msi);
    use.arrives.what = delivery::kind::not_applicable;
    return use;
  }
  route_use use = chosen_route(facts);
  if (use.kind == route_kind::none || use.kind == route_kind::unknown)
    return use;
  if (facts.live && facts.kernel_irq) {
    use.listens = facts.kernel_irq;
    use.listens_logged = false;
  }
  use.arrives = where_it_arrives(use, facts);
  return use;
}

std::string route_name(const route_use& use) {
  switch (use.kind) {
    case route_kind::msi:
      return "msi";
    case route_kind::acpi_apic:
      return use.input ? "acpi-apic GSI " + std::to_string(*use.input)
                       : "acpi-apic";
    case route_kind::acpi_pic:
      return use.acpi_link.empty() ? "acpi-pic" : "acpi-pic " + use.acpi_link;
    case route_kind::mp_apic:
      return use.input ? "mp-apic pin " + std::to_string(*use.input)
                       : "mp-apic";
    case route_kind::table:
      return use.link != 0 ? "table 0x" + hex(use.link, 2) : "table";
    case route_kind::none:
      return "none";
    case route_kind::unknown:
      break;
  }
  return "unknown";
}

std::string delivery_name(const delivery& arrives) {
  switch (arrives.what) {
    case delivery::kind::not_applicable:
      return "-";
    case delivery::kind::irq:
      return std::to_string(arrives.irq);
    case delivery::kind::unrouted:
      return "unrouted";
    case delivery::kind::unknown:
      break;
  }
  return "unknown";
}

bool interrupts_lost(const route_use& use) {
  if (!use.listens) return false;
  if (use.arrives.what == delivery::kind::unrouted) return true;
  return use.arrives.what == delivery::kind::irq &&
         use.arrives.irq != *use.listens;
}

std::vector<route_use> decide_routes(std::span<const pci_function> functions,
                                     std::span<function_route> routes,
                                     const table_router& router,
                                     const kernel_routing* kernel) {
  std::vector<route_use> uses;
  uses.reserve(routes.size());
  for (function_route& route : routes) {
    const pci_function& function = functions[route.function];
    uses.push_back(
        decide_route(gather_route_facts(function, route, router, kernel)));
    judge_by_route_in_use(function, route, uses.back());
  }
  return uses;
}
