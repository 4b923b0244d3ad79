// SPDX-License-Identifier: MIT
// quelbar-links: joins the BIOS's PCI IRQ routing table to the machine's
// PCI functions, shows the interrupt lines they share, and says what is
// wrong.  This file is the driver: it reads the inputs the command line
// names, hands them to the analysis, writes the chosen views and decides
// the exit status.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acpi_source.h"
#include "analysis.h"
#include "bios_source.h"
#include "command_line.h"
#include "kernel_source.h"
#include "pci_source.h"
#include "pir_table.h"
#include "program_exit.h"
#include "table_output.h"
#include "view_choices.h"

namespace {

// Where the functions come from: with a saved area, only from a dump, as
// a saved area is usually another machine's.
device_source source_of(const command_line& line) {
  if (line.dump) return device_source::dump;
  if (line.no_devices || line.file) return device_source::none;
  return device_source::live;
}

std::vector<pci_function> read_functions(const command_line& line,
                                         device_source source) {
  if (source == device_source::none) return {};
  const name_lookup names =
      shows_column(*line.choice, line.output.columns, line.output.json, "NAME")
          ? name_lookup::look_up
          : name_lookup::skip;
  pci_reading reading = source == device_source::dump
                            ? read_dump_functions(*line.dump, names)
                            : read_live_functions(names);
  if (!reading.error.empty()) fail(status_trouble, reading.error);
  return std::move(reading.functions);
}

std::vector<std::uint8_t> read_window(const command_line& line) {
  bios_reading reading =
      line.file ? read_saved_window(*line.file) : read_live_window();
  if (!reading.error.empty()) fail(status_trouble, reading.error);
  return std::move(reading.bytes);
}

// The table, or an empty one marked not found, said once on standard
// error with where else the wiring is told: the checks that need no table
// still run.
routing_table table_in(bios_window window, bool with_acpi) {
  // quelbar's warning about a damaged table is not quelbar-links' words:
  // the checksum comes out among the findings.
  const std::optional<pir_header> header = find_pir_table(window);
  if (header) return read_routing_table(*header, window);
  std::fprintf(stderr, "%s: PIR table signature not found; %s\n", program,
               with_acpi ? "ACPI's routing is shown alone"
                         : "quelbar-links --acpi shows ACPI's routing");
  routing_table none;
  none.found = false;
  return none;
}

// The kernel's routing: from the bug report's files where they are named,
// else the running kernel's where the functions are the machine's.
std::optional<kernel_routing> read_kernel(const command_line& line,
                                          device_source source) {
  if (line.kernel.any()) {
    kernel_reading reading = read_kernel_files(line.kernel);
    if (!reading.error.empty()) fail(status_trouble, reading.error);
    for (const std::string& warning : reading.warnings)
      std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
    return std::move(reading.routing);
  }
  if (source == device_source::live) return read_live_kernel();
  return std::nullopt;
}

// Whether ACPI is asked: where the tables are at hand, the machine's only
// if the table is too (a saved area is usually another machine's).
bool compares_with_acpi(const command_line& line) {
  switch (line.choice->acpi) {
    case acpi_use::always:
      return true;
    case acpi_use::when_named:
      return line.acpi_tables.has_value();
    case acpi_use::when_at_hand:
      return (line.acpi_tables || !line.file) && acpi_at_hand(line.acpi_tables);
    case acpi_use::never:
      break;
  }
  return false;
}

std::optional<acpi_answers> read_acpi_answers(const command_line& line) {
  if (!compares_with_acpi(line)) return std::nullopt;
  acpi_reading reading = read_acpi(line.acpi_tables);
  if (!reading.error.empty()) fail(status_trouble, reading.error);
  // The ACPI view alone has nowhere to say it: a reading that cannot be
  // believed is a failure there, and a finding in the other views.
  if (!reading.unreadable.empty() && line.choice->acpi == acpi_use::always)
    fail(status_trouble, "acpi-unreadable: " + reading.unreadable);
  return acpi_answers{std::move(reading.plan), std::move(reading.fills),
                      std::move(reading.unreadable)};
}

analysis_input read_inputs(const command_line& line) {
  const device_source source = source_of(line);
  const std::vector<std::uint8_t> bytes = read_window(line);
  std::vector<pci_function> functions = read_functions(line, source);
  const bios_window window(bytes.data(), bios_window_size);
  return {.table = table_in(window, compares_with_acpi(line)),
          .functions = std::move(functions),
          .source = source,
          .kernel = read_kernel(line, source),
          .acpi = read_acpi_answers(line)};
}

// How to give the functions a run has none of.
std::string functions_remedy(const command_line& line) {
  const std::string give = "give them with -F DUMP, a capture of lspci -xxx";
  return line.no_devices ? "leave out --no-devices, or " + give : give;
}

// Without functions: where the view that needs them is the only one the
// choice shows, a failure; where the choice checks them, or shows their
// view among others, a line on standard error says what it left undone.
void say_what_lacks_functions(const command_line& line, const analysis& run) {
  if (!run.functions.empty()) return;
  if (const view_kind* kind = only_view_needing_functions(*line.choice))
    fail(status_trouble,
         std::string("the ") + kind->label +
             " needs the PCI functions: " + functions_remedy(line));
  if (std::optional<std::string> undone =
          without_functions_words(*line.choice, run.acpi.has_value()))
    say("no PCI functions, so " + *undone + "; " + functions_remedy(line));
}

int exit_status(const command_line& line, const analysis& run) {
  const bool error_found = std::ranges::any_of(
      run.findings,
      [](const finding& found) { return found.level == severity::error; });
  if (line.choice->status_from_findings && error_found)
    return status_error_found;
  return run.table.found ? EXIT_SUCCESS : status_no_table;
}

}  // namespace

// Memory that cannot be had anywhere on the way, reading an input or
// working on it, fails the run in one line: never a part taken for the
// whole, nor an abort.
int main(int argc, char** argv) try {
  const command_line line = parse_command_line(argc, argv);
  const analysis run = analyse(read_inputs(line));
  say_what_lacks_functions(line, run);
  const std::vector<view> views = chosen_views(*line.choice, run);
  errno = 0;  // a write error's errno, if there is one, says what it was
  finish_stdout(write_views(views, line.output, stdout));
  return exit_status(line, run);
} catch (const std::bad_alloc&) {
  fail(status_trouble, "out of memory");
}
