// SPDX-License-Identifier: MIT
// libFuzzer target: quelbar-links' reading of acpiexec's text and its
// comparison with the table.  The input is taken as one session's text
// (its `find` listing gives the plan) and, from its last 32 bytes, a _PRS
// buffer too; the answers are held against a fixed table of four devices
// with and without functions.  A row must be one the table or ACPI
// routes, and every cell must have its column's type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_findings.h"
#include "acpi_resources.h"
#include "acpi_session.h"
#include "acpiexec_output.h"
#include "cell_types.h"
#include "views.h"

namespace {

constexpr std::size_t resource_bytes = 32;
constexpr std::uint8_t first_link = 0x60;
constexpr unsigned link_count = 4;
constexpr std::uint16_t allows_5_9_10_11 = 0x0E20;

routing_table four_devices() {
  routing_table table;
  for (std::uint8_t device = 1; device <= 4; ++device) {
    table_entry entry{.bus = 0, .device = device, .slot = device};
    for (std::size_t pin = 0; pin < entry.pins.size(); ++pin)
      entry.pins.at(pin) = {
          static_cast<std::uint8_t>(first_link + (device + pin) % link_count),
          allows_5_9_10_11};
    table.entries.push_back(entry);
  }
  return table;
}

std::vector<pci_function> functions_of(const routing_table& table) {
  std::vector<pci_function> functions;
  for (const table_entry& entry : table.entries)
    functions.push_back({.address = {.bus = entry.bus, .device = entry.device},
                         .interrupt_pin = 1});
  return functions;
}

void check_rows(const acpi_comparison& comparison) {
  for (const acpi_row& row : comparison.rows) {
    const bool acpi_says = row.pic.what != acpi_side::kind::none ||
                           row.apic.what != acpi_side::kind::none;
    if (row.link == 0 && !acpi_says) std::abort();
  }
}

void check_view(const view& shown) {
  for (const std::vector<cell>& row : shown.rows) {
    if (row.size() != shown.columns.size()) std::abort();
    for (std::size_t index = 0; index < row.size(); ++index)
      if (!cell_fits(row[index], shown.columns[index].type)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  decode_interrupts(input.last(std::min(size, resource_bytes)));

  // NOLINTNEXTLINE(*-reinterpret-cast): the input's bytes read as text
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const session_output output = parse_session(text);
  const session_plan plan = plan_session(output.nodes);
  const std::vector<acpi_fill> fills = {{0x00, read_answers(plan, output)},
                                        {0xFF, read_answers(plan, {})}};
  const routing_table table = four_devices();
  const std::vector<pci_function> functions = functions_of(table);
  for (const bool with_functions : {false, true}) {
    const std::span<const pci_function> present =
        with_functions ? std::span<const pci_function>(functions)
                       : std::span<const pci_function>();
    for (std::size_t used = 1; used <= fills.size(); ++used) {
      const acpi_comparison comparison =
          compare_with_acpi(table, present, plan, std::span(fills).first(used));
      check_rows(comparison);
      check_view(acpi_view(table, present, comparison));
      check_acpi(present, comparison, with_functions);
    }
  }
  return 0;
}
