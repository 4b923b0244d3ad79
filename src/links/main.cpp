// SPDX-License-Identifier: MIT
// quelbar-links: joins the BIOS's PCI IRQ routing table to the machine's
// PCI functions, shows the interrupt lines they share, and says what is
// wrong.  This file is the driver: it reads the command line and the
// inputs, hands them to the analysis, writes the chosen views and decides
// the exit status.
#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acpi_source.h"
#include "analysis.h"
#include "bios_source.h"
#include "help_text.h"
#include "pci_source.h"
#include "pir_table.h"
#include "printable_name.h"
#include "table_output.h"
#include "view_kinds.h"

namespace {

constexpr const char* program = "quelbar-links";
// No table, or with --check an error among the findings.
constexpr int status_no_table = 1;
constexpr int status_error_found = 1;
// Input that cannot be read, a wrong command line, output that cannot be
// written.
constexpr int status_trouble = 2;

struct command_line {
  std::optional<std::string> file;         // -f: a saved BIOS area
  std::optional<std::string> dump;         // -F: an lspci -x dump
  std::optional<std::string> acpi_tables;  // a directory or acpidump text
  bool no_devices = false;
  const view_choice* choice = view_choices().data();  // the default
  std::optional<std::string> columns;                 // -o, as given
  output_options output;
};

// Long options without a short one; a view choice's is
// first_choice_option plus its index.
constexpr int no_devices_option = 0x100;
constexpr int acpi_tables_option = 0x101;
constexpr int first_choice_option = 0x200;

int option_value(std::size_t choice_index) {
  const view_choice& choice = view_choices()[choice_index];
  if (choice.short_option != 0) return choice.short_option;
  return first_choice_option + static_cast<int>(choice_index);
}

std::string short_options() {
  std::string letters = "f:F:";
  for (const view_choice& choice : view_choices().subspan(1))
    if (choice.short_option != 0) letters += choice.short_option;
  return letters + "Jrno:hV";
}

const std::array<option, 3> options_before_views = {{
    {"file", required_argument, nullptr, 'f'},
    {"dump", required_argument, nullptr, 'F'},
    {"no-devices", no_argument, nullptr, no_devices_option},
}};
const std::array<option, 8> options_after_views = {{
    {"acpi-tables", required_argument, nullptr, acpi_tables_option},
    {"json", no_argument, nullptr, 'J'},
    {"raw", no_argument, nullptr, 'r'},
    {"noheadings", no_argument, nullptr, 'n'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

// In --help's order, as getopt lists them where an abbreviation is
// ambiguous.
std::vector<option> long_options() {
  std::vector<option> options(options_before_views.begin(),
                              options_before_views.end());
  for (std::size_t i = 1; i < view_choices().size(); ++i)
    options.push_back(
        {view_choices()[i].long_option, no_argument, nullptr, option_value(i)});
  options.insert(options.end(), options_after_views.begin(),
                 options_after_views.end());
  return options;
}

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(status);
}

// As util-linux's tools end a wrong command line: the reason (getopt's,
// which it has printed, or ours), then where to look.
[[noreturn]] void try_help() {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
  std::exit(status_trouble);
}

[[noreturn]] void wrong_command_line(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  try_help();
}

// Output lost on its way out (a full disk, a closed pipe) is a failure,
// said once.  The last writes may sit in the buffer until the flush.
void finish_stdout(bool written) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && written) return;
  const int error = errno;
  fail(status_trouble, error != 0
                           ? std::string("write error: ") + std::strerror(error)
                           : std::string("write error"));
}

[[noreturn]] void help() {
  std::fputs(help_text().c_str(), stdout);
  finish_stdout(true);
  std::exit(EXIT_SUCCESS);
}

[[noreturn]] void version() {
  std::printf("%s from quelbar %s\n", program, QUELBAR_VERSION);
  finish_stdout(true);
  std::exit(EXIT_SUCCESS);
}

// Sets the one view choice an option names; a second choice is a wrong
// command line.  Any other option is one getopt has refused.
void choose_view(command_line& line, int option, bool& chosen) {
  const std::span<const view_choice> choices = view_choices();
  std::size_t index = 1;
  while (index < choices.size() && option_value(index) != option) ++index;
  if (index == choices.size()) try_help();  // getopt has said what is wrong
  if (chosen) wrong_command_line(exclusive_choices_message());
  line.choice = &choices[index];
  chosen = true;
}

void take_option(command_line& line, int option, bool& view_chosen) {
  switch (option) {
    case 'f':
      line.file = optarg;
      return;
    case 'F':
      line.dump = optarg;
      return;
    case no_devices_option:
      line.no_devices = true;
      return;
    case acpi_tables_option:
      line.acpi_tables = optarg;
      return;
    case 'J':
      line.output.json = true;
      return;
    case 'r':
      line.output.raw = true;
      return;
    case 'n':
      line.output.no_headings = true;
      return;
    case 'o':
      line.columns = optarg;
      return;
    case 'h':
      help();
    case 'V':
      version();
    default:
      choose_view(line, option, view_chosen);
  }
}

command_line parse_options(int argc, char** argv) {
  const std::string letters = short_options();
  const std::vector<option> options = long_options();
  command_line line;
  bool view_chosen = false;
  int option = 0;
  while ((option = getopt_long(argc, argv, letters.c_str(), options.data(),
                               nullptr)) != -1)
    take_option(line, option, view_chosen);
  if (optind < argc) {
    // argv holds argc pointers, and optind is below argc.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    const std::string operand = argv[optind];
    wrong_command_line("unexpected argument '" + printable_name(operand) + "'");
  }
  return line;
}

command_line parse_command_line(int argc, char** argv) {
  command_line line = parse_options(argc, argv);
  if (line.dump && line.no_devices)
    wrong_command_line("--dump and --no-devices are mutually exclusive");
  if (line.output.json && line.output.raw)
    wrong_command_line("--json and --raw are mutually exclusive");
  // A saved area is usually another machine's: its ACPI tables must come
  // with it.
  if (line.file && line.choice->acpi == acpi_use::always && !line.acpi_tables)
    wrong_command_line(long_option_name(*line.choice) +
                       " with --file needs --acpi-tables");
  if (line.columns) {
    column_list list = parse_column_list(*line.columns);
    if (auto refused = refused_columns(*line.choice, list))
      wrong_command_line(*refused);
    line.output.columns = std::move(list);
  }
  return line;
}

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
      shows_column(*line.choice, line.output.columns, "NAME")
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

// The table in `window` by quelbar's rules.  Its warnings are not
// quelbar-links' words: the checksum comes out among the findings.
pir_header locate_table(bios_window window) {
  char* discarded = nullptr;
  std::size_t length = 0;
  std::FILE* sink =
      open_memstream(&discarded, &length);  // NOLINT(*-owning-memory)
  if (sink == nullptr) fail(status_trouble, std::strerror(errno));
  std::optional<pir_header> header = find_pir_table(window, sink);
  std::fclose(sink);  // NOLINT(*-owning-memory)
  // NOLINTNEXTLINE(*-no-malloc,*-owning-memory): open_memstream's buffer
  std::free(discarded);
  if (!header) fail(status_no_table, "PIR table signature not found");
  return *header;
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
  return acpi_answers{std::move(reading.plan), std::move(reading.fills)};
}

analysis_input read_inputs(const command_line& line) {
  const device_source source = source_of(line);
  const std::vector<std::uint8_t> bytes = read_window(line);
  std::vector<pci_function> functions = read_functions(line, source);
  const bios_window window(bytes.data(), bios_window_size);
  const pir_header header = locate_table(window);
  return {.table = read_routing_table(header, window),
          .functions = std::move(functions),
          .source = source,
          .kernel = source == device_source::live
                        ? std::optional(read_kernel_routing())
                        : std::nullopt,
          .acpi = read_acpi_answers(line)};
}

int exit_status(const command_line& line, const analysis& run) {
  const bool error_found = std::ranges::any_of(
      run.findings,
      [](const finding& found) { return found.level == severity::error; });
  return line.choice->status_from_findings && error_found ? status_error_found
                                                          : EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const command_line line = parse_command_line(argc, argv);
  const analysis run = analyse(read_inputs(line));
  const std::vector<view> views = chosen_views(*line.choice, run);
  errno = 0;  // a write error's errno, if there is one, says what it was
  finish_stdout(write_views(views, line.output, stdout));
  return exit_status(line, run);
}
