// SPDX-License-Identifier: MIT
// libFuzzer target: quelbar-links' reading of acpiexec's text and its
// comparison with the table, through the analysis the driver runs.  The
// input is taken as one session's text (its `find` listing between the
// markers gives the plan; its end is checked; the helper's tagged records
// are read from the first query and from the second, as a run after a
// stop would be) and, from its last 32 bytes, a _PRS buffer too; the
// answers, and a reading that cannot be believed, are held against a
// fixed table of four devices with and without functions.
// A row must be one the table or ACPI routes, and every cell must have
// its column's type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_findings.h"
#include "acpi_resources.h"
#include "acpi_session.h"
#include "acpiexec_output.h"
#include "analysis.h"
#include "cell_types.h"
#include "helper_records.h"
#include "views.h"

namespace {

constexpr std::size_t resource_bytes = 32;
// The secret of the recorded sessions the seeds come from, and the tables
// they loaded, for the check of a session's end.
constexpr std::string_view secret = "0123456789ABCDEF";

std::vector<table_image> recorded_tables() {
  constexpr std::uint64_t dsdt_length = 0x2D8B;
  constexpr std::uint64_t helper_length = 0x73;
  return {{"DSDT", dsdt_length}, {"SSDT", helper_length}};
}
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

// The analysis of the table with `answers`: the comparison's rows and its
// view, with the findings made on the way.
void check_comparison(const routing_table& table, bool with_functions,
                      acpi_answers answers) {
  const analysis run = analyse(
      {.table = table,
       .functions =
           with_functions ? functions_of(table) : std::vector<pci_function>{},
       .source = with_functions ? device_source::dump : device_source::none,
       .kernel = std::nullopt,
       .acpi = std::move(answers)});
  check_rows(*run.acpi);
  if (!view_is_well_typed(acpi_view(run.table, run.functions, *run.acpi)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  decode_interrupts(input.last(std::min(size, resource_bytes)));

  // NOLINTNEXTLINE(*-reinterpret-cast): the input's bytes read as text
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<namespace_node> nodes =
      listed_nodes(text, secret).value_or(std::vector<namespace_node>{});
  const session_plan plan = plan_session(nodes, secret, size);
  session_trouble(text, recorded_tables(), marker_command(secret, 'C'));
  std::vector<helper_run> runs;
  for (const std::size_t first : {std::size_t{0}, std::size_t{1}}) {
    runs.push_back(read_helper_run(text, secret, first));
    name_nodes(runs.back(), nodes);
  }
  const std::vector<acpi_fill> fills = {
      {0x00, read_answers(plan, merge_runs(plan, runs))},
      {0xFF, read_answers(plan, {})}};
  const routing_table table = four_devices();
  for (const bool with_functions : {false, true}) {
    std::vector<acpi_fill> given;
    for (const acpi_fill& fill : fills) {
      given.push_back(fill);
      check_comparison(table, with_functions, {plan, given});
    }
  }
  check_comparison(table, true,
                   {plan, {}, "acpiexec ran past its time limit of 1 s"});
  return 0;
}
