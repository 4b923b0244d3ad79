// SPDX-License-Identifier: MIT
// libFuzzer target: quelbar-links' analysis (join, the router's registers
// read through the table of routers, lines, checks) and
// every choice of views over a table laid into a window as the locator's
// target lays one, and PCI functions made from the rest of the input.
//
// Input: two bytes choosing the paragraph (as in pir_fuzzer.cpp: low 12
// bits; the top bit set leaves the signature to the input); two bytes,
// little-endian, counting the table's bytes that follow; those bytes; then
// function records until the input ends.  A record is 14 bytes, then as
// many bytes of configuration space as its last byte says:
//   0 bus, 1 device << 3 | function, 2 interrupt pin, 3 IRQ,
//   4 flags: bit 0 IRQ known, bits 2-1 MSI (0 no, 1 yes, else unknown),
//     bit 3 a bridge, bit 4 in domain 1,
//   5 secondary bus, 6 subordinate bus, 7-8 vendor, 9-10 device, 11-12
//   class (little-endian), 13 bytes of configuration space.
// The same bytes also stand for /proc/interrupts and the kernel command
// line, so that the routing note varies too.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "cell_types.h"
#include "function_routes.h"
#include "guarded_window.h"
#include "little_endian.h"
#include "pir_table.h"
#include "text_format.h"
#include "view_choices.h"

namespace {

constexpr std::size_t paragraph_bits = 12;
constexpr unsigned no_planting = 0x8000;
constexpr std::array<std::uint8_t, 4> signature = {'$', 'P', 'I', 'R'};
constexpr std::size_t record_size = 14;
constexpr unsigned max_pin = 4;
constexpr std::size_t max_bridges_passed = 256;

namespace record {
constexpr std::size_t bus = 0, devfn = 1, pin = 2, irq = 3, flags = 4;
constexpr std::size_t secondary = 5, subordinate = 6, vendor = 7, device = 9;
constexpr std::size_t class_id = 11, config_size = 13;
constexpr unsigned irq_known = 1U, msi_shift = 1, msi_bits = 3U;
constexpr unsigned is_bridge = 8U, domain_one = 16U;
}  // namespace record

void require(bool holds) {
  if (!holds) std::abort();
}

// Takes `count` bytes off the front of `input`, or all that are left.
std::span<const std::uint8_t> take(std::span<const std::uint8_t>& input,
                                   std::size_t count) {
  auto taken = input.first(std::min(count, input.size()));
  input = input.subspan(taken.size());
  return taken;
}

msi_use msi_of(unsigned flags) {
  unsigned msi = (flags >> record::msi_shift) & record::msi_bits;
  if (msi == 0) return msi_use::no;
  return msi == 1 ? msi_use::yes : msi_use::unknown;
}

pci_function function_of(std::span<const std::uint8_t, record_size> fields,
                         std::span<const std::uint8_t> config) {
  constexpr unsigned function_bits = 3;
  pci_function function;
  unsigned flags = fields[record::flags];
  function.address = {
      .domain = (flags & record::domain_one) != 0 ? std::uint16_t{1}
                                                  : std::uint16_t{0},
      .bus = fields[record::bus],
      .device =
          static_cast<std::uint8_t>(fields[record::devfn] >> function_bits),
      .function = static_cast<std::uint8_t>(fields[record::devfn] &
                                            ((1U << function_bits) - 1))};
  function.vendor_id = load_le16(fields.subspan<record::vendor, 2>());
  function.device_id = load_le16(fields.subspan<record::device, 2>());
  function.class_id = load_le16(fields.subspan<record::class_id, 2>());
  function.interrupt_pin = fields[record::pin];
  if ((flags & record::irq_known) != 0) function.irq = fields[record::irq];
  function.msi = msi_of(flags);
  if ((flags & record::is_bridge) != 0)
    function.bridge =
        bus_range{fields[record::secondary], fields[record::subordinate]};
  function.config.assign(config.begin(), config.end());
  return function;
}

std::vector<pci_function> functions_of(std::span<const std::uint8_t> input) {
  std::vector<pci_function> functions;
  while (input.size() >= record_size) {
    auto fields = take(input, record_size).first<record_size>();
    functions.push_back(
        function_of(fields, take(input, fields[record::config_size])));
  }
  return functions;
}

// Every function with a pin has exactly one route, in the order given,
// and one verdict that fits what the route found.
void check_routes(const routing_table& table,
                  std::span<const pci_function> functions,
                  std::span<const function_route> routes) {
  std::size_t next = 0;
  for (std::size_t index = 0; index < functions.size(); ++index) {
    if (functions[index].interrupt_pin == 0) continue;
    require(next < routes.size() && routes[next].function == index);
    const function_route& route = routes[next++];
    // A function reading all ones is gone: nothing of it is the join's.
    if (route.result == verdict::gone) continue;
    // The join's own verdict: the route in use may judge it otherwise
    // (gone, unused, lost, unknown).
    const verdict by_join = route.table_result;
    bool bad = functions[index].interrupt_pin > max_pin;
    require((by_join == verdict::bad_pin) == bad);
    require(route.pin.has_value() == !bad);
    require(route.entry.has_value() ==
            (by_join != verdict::bad_pin && by_join != verdict::no_entry));
    if (route.entry) {
      require(*route.entry < table.entries.size());
      require(route.entry_pin >= 'A' && route.entry_pin <= 'D');
    }
    require((route.link == 0) ==
            (by_join == verdict::bad_pin || by_join == verdict::no_entry ||
             by_join == verdict::not_connected));
    require(route.via.size() <= max_bridges_passed);
  }
  require(next == routes.size());
}

// What the router's register says is an IRQ of the interrupt controllers,
// and is known only for a router whose layout the table of routers has.
void check_routed(const routing_table& table,
                  std::span<const pci_function> functions,
                  const interrupt_line& line) {
  const router_register& routed = line.routed;
  require(routed.routed ? routed.known && routed.irq < legacy_irq_count
                        : routed.irq == 0);
  if (!routed.known) return;
  const router_chipset* chipset = find_table_router(table, functions).chipset;
  require(chipset != nullptr && chipset->layout != nullptr);
  require(has_link(chipset, line.link).value_or(true));
}

void check_lines(const routing_table& table,
                 std::span<const pci_function> functions,
                 std::span<const function_route> routes,
                 std::span<const interrupt_line> lines) {
  std::size_t on_lines = 0;
  for (const interrupt_line& line : lines) {
    require(line.link != 0 && !line.pins.empty());
    check_routed(table, functions, line);
    for (std::size_t index : line.functions) require(index < functions.size());
    require(std::ranges::is_sorted(line.kernel_irqs));
    on_lines += line.functions.size();
  }
  auto connected = std::ranges::count_if(
      routes, [](const function_route& route) { return route.link != 0; });
  require(on_lines == static_cast<std::size_t>(connected));
}

// The rows each view has: one for each line, route, finding or ACPI row;
// in the tree one for each line, each pin on it and each route.
std::size_t row_count(const analysis& run, std::string_view name) {
  if (name == "links") return run.lines.size();
  if (name == "devices") return run.routes.size();
  if (name == "acpi") return run.acpi ? run.acpi->rows.size() : 0;
  if (name == "tree") {
    std::size_t rows = run.lines.size() + run.routes.size();
    for (const interrupt_line& line : run.lines) rows += line.pins.size();
    return rows;
  }
  return run.findings.size();
}

// A tree's every row has an earlier row for its parent, or none; a flat
// view has no parents.
bool parents_precede(const view& shown) {
  if (shown.parents.empty()) return true;
  if (shown.parents.size() != shown.rows.size()) return false;
  for (std::size_t i = 0; i < shown.parents.size(); ++i)
    if (shown.parents[i] && *shown.parents[i] >= i) return false;
  return true;
}

// Every view of every choice is well typed and has its rows, and only the
// functions view of a live run carries the routing note.
void check_views(const analysis& run) {
  for (const view_choice& choice : view_choices()) {
    for (const view& shown : chosen_views(choice, run)) {
      const std::string_view name = shown.name;
      require(view_is_well_typed(shown));
      require(shown.rows.size() == row_count(run, name));
      require(parents_precede(shown));
      require(shown.note.has_value() ==
              (name == "devices" && run.kernel.has_value()));
    }
  }
}

kernel_routing kernel_of(std::span<const std::uint8_t> input) {
  std::string text(input.begin(), input.end());
  kernel_routing kernel;
  kernel.acpi_tables = !text.empty() && (text[0] & 1) != 0;
  kernel.acpi_routes =
      kernel.acpi_tables && !cmdline_disables_acpi_routing(text);
  kernel.irq_chips = parse_interrupt_chips(text);
  return kernel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static guarded_window window;
  std::span<const std::uint8_t> input(data, size);
  if (input.size() < 4) return -1;  // not an input of this format
  unsigned chooser = load_le16(take(input, 2).first<2>());
  std::size_t offset =
      std::size_t{chooser & ((1U << paragraph_bits) - 1)} * pir_paragraph;
  auto table_bytes = take(input, load_le16(take(input, 2).first<2>()));

  std::vector<std::uint8_t> bytes(table_bytes.begin(), table_bytes.end());
  if ((chooser & no_planting) == 0) {
    bytes.resize(std::max(bytes.size(), signature.size()));
    std::copy(signature.begin(), signature.end(), bytes.begin());
  }
  window.load(offset, bytes);
  auto header = find_pir_table(window.view());
  if (!header) return 0;

  const routing_table table = read_routing_table(*header, window.view());
  const std::vector<pci_function> functions = functions_of(input);
  const kernel_routing kernel = kernel_of(input);
  for (device_source source :
       {device_source::none, device_source::live, device_source::dump}) {
    const analysis run =
        analyse({.table = table,
                 .functions = source == device_source::none
                                  ? std::vector<pci_function>{}
                                  : functions,
                 .source = source,
                 .kernel = source == device_source::live ? std::optional(kernel)
                                                         : std::nullopt,
                 .acpi = std::nullopt});
    check_routes(run.table, run.functions, run.routes);
    check_lines(run.table, run.functions, run.routes, run.lines);
    require(std::ranges::is_sorted(run.findings, {}, &finding::level));
    check_views(run);
  }
  return 0;
}
