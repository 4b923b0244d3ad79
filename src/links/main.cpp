// SPDX-License-Identifier: MIT
// quelbar-links: joins the BIOS's PCI IRQ routing table to the machine's
// PCI functions, shows the interrupt lines they share, and says what is
// wrong.  This file is the driver: it reads the command line and the
// inputs, runs the join and the checks, writes the chosen views and
// decides the exit status.
#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acpi_comparison.h"
#include "acpi_findings.h"
#include "acpi_source.h"
#include "bios_source.h"
#include "findings.h"
#include "join.h"
#include "kernel_routing.h"
#include "lines.h"
#include "pci_source.h"
#include "pir_table.h"
#include "printable_name.h"
#include "routing_note.h"
#include "routing_table.h"
#include "table_output.h"
#include "views.h"

namespace {

constexpr const char* program = "quelbar-links";
// No table, or with --check an error among the findings.
constexpr int status_no_table = 1;
constexpr int status_error_found = 1;
// Input that cannot be read, a wrong command line, output that cannot be
// written.
constexpr int status_trouble = 2;

enum class view_choice { lines, devices, findings, acpi, all };

struct command_line {
  std::optional<std::string> file;         // -f: a saved BIOS area
  std::optional<std::string> dump;         // -F: an lspci -x dump
  std::optional<std::string> acpi_tables;  // a directory or acpidump text
  bool no_devices = false;
  view_choice views = view_choice::lines;
  std::optional<std::string> columns;  // -o, as given
  output_options output;
};

// Long options without a short one.
constexpr int no_devices_option = 0x100;
constexpr int acpi_option = 0x101;
constexpr int acpi_tables_option = 0x102;

constexpr const char* short_options = "f:F:dcaJrno:hV";
const std::array<option, 15> long_options = {{
    {"file", required_argument, nullptr, 'f'},
    {"dump", required_argument, nullptr, 'F'},
    {"no-devices", no_argument, nullptr, no_devices_option},
    {"devices", no_argument, nullptr, 'd'},
    {"check", no_argument, nullptr, 'c'},
    {"all", no_argument, nullptr, 'a'},
    {"acpi", no_argument, nullptr, acpi_option},
    {"acpi-tables", required_argument, nullptr, acpi_tables_option},
    {"json", no_argument, nullptr, 'J'},
    {"raw", no_argument, nullptr, 'r'},
    {"noheadings", no_argument, nullptr, 'n'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

constexpr const char* usage_text =
    "Usage:\n"
    " quelbar-links [options]\n"
    "\n"
    "Join the PCI IRQ routing table of the BIOS to the PCI functions\n"
    "present, show the interrupt lines they share, and say what is wrong.\n"
    "\n"
    "Options:\n"
    " -f, --file FILE     read the table from a saved BIOS area\n"
    "                       (- for standard input) instead of /dev/mem\n"
    " -F, --dump DUMP     read the PCI functions from an lspci -x, -xxx\n"
    "                       or -xxxx dump instead of the machine\n"
    "     --no-devices    use the table alone\n"
    " -d, --devices       show the functions view\n"
    " -c, --check         show the findings view; status 1 on an error\n"
    " -a, --all           show the lines, functions and findings views,\n"
    "                       and the ACPI view where ACPI tables are at hand\n"
    "     --acpi          show the ACPI view: the table beside ACPI's _PRT\n"
    "     --acpi-tables PATH  read ACPI's tables from a directory of table\n"
    "                       files or an acpidump text file instead of\n"
    "                       /sys/firmware/acpi/tables\n"
    " -J, --json          use JSON output format\n"
    " -r, --raw           use raw output format\n"
    " -n, --noheadings    don't print headings\n"
    " -o, --output LIST   output columns of the view (+LIST adds them\n"
    "                       to the default ones)\n"
    " -h, --help          display this help\n"
    " -V, --version       display version\n";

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

// The widest column name of `columns`.
std::size_t name_width(std::span<const column> columns) {
  std::size_t width = 0;
  for (const column& shown : columns)
    width = std::max(width, std::strlen(shown.name));
  return width;
}

void print_columns(const char* heading, std::span<const column> columns,
                   std::size_t width) {
  std::printf("\n%s\n", heading);
  for (const column& shown : columns)
    std::printf(" %*s  %s\n", static_cast<int>(width), shown.name,
                shown.description);
}

[[noreturn]] void help() {
  std::fputs(usage_text, stdout);
  const std::size_t width =
      std::max({name_width(lines_columns()), name_width(devices_columns()),
                name_width(findings_columns()), name_width(acpi_columns())});
  print_columns("Columns of the lines view (the default):", lines_columns(),
                width);
  print_columns("Columns of the functions view (--devices):", devices_columns(),
                width);
  print_columns("Columns of the findings view (--check):", findings_columns(),
                width);
  print_columns("Columns of the ACPI view (--acpi):", acpi_columns(), width);
  finish_stdout(true);
  std::exit(EXIT_SUCCESS);
}

[[noreturn]] void version() {
  std::printf("%s from quelbar %s\n", program, QUELBAR_VERSION);
  finish_stdout(true);
  std::exit(EXIT_SUCCESS);
}

// Sets the one view an option chooses; a second choice is a wrong command
// line.
void choose_view(command_line& line, view_choice choice, bool& chosen) {
  if (chosen)
    wrong_command_line(
        "--devices, --check, --all and --acpi are mutually exclusive");
  line.views = choice;
  chosen = true;
}

command_line parse_options(int argc, char** argv) {
  command_line line;
  bool view_chosen = false;
  int option = 0;
  while ((option = getopt_long(argc, argv, short_options, long_options.data(),
                               nullptr)) != -1) {
    switch (option) {
      case 'f':
        line.file = optarg;
        break;
      case 'F':
        line.dump = optarg;
        break;
      case no_devices_option:
        line.no_devices = true;
        break;
      case 'd':
        choose_view(line, view_choice::devices, view_chosen);
        break;
      case 'c':
        choose_view(line, view_choice::findings, view_chosen);
        break;
      case 'a':
        choose_view(line, view_choice::all, view_chosen);
        break;
      case acpi_option:
        choose_view(line, view_choice::acpi, view_chosen);
        break;
      case acpi_tables_option:
        line.acpi_tables = optarg;
        break;
      case 'J':
        line.output.json = true;
        break;
      case 'r':
        line.output.raw = true;
        break;
      case 'n':
        line.output.no_headings = true;
        break;
      case 'o':
        line.columns = optarg;
        break;
      case 'h':
        help();
      case 'V':
        version();
      default:
        try_help();  // getopt has said what is wrong
    }
  }
  if (optind < argc) {
    // argv holds argc pointers, and optind is below argc.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    const std::string operand = argv[optind];
    wrong_command_line("unexpected argument '" + printable_name(operand) + "'");
  }
  return line;
}

bool same_name(std::string_view name, std::string_view column_name) {
  return std::equal(name.begin(), name.end(), column_name.begin(),
                    column_name.end(), [](char given, char known) {
                      return std::toupper(static_cast<unsigned char>(given)) ==
                             std::toupper(static_cast<unsigned char>(known));
                    });
}

// The column of `columns` called `name` (in any case), by its own name.
std::string column_named(std::string_view name,
                         std::span<const column> columns) {
  for (const column& known : columns)
    if (same_name(name, known.name)) return known.name;
  wrong_command_line("unknown column: " + printable_name(name));
}

// The columns `list` names ("+LIST": the default ones and those of LIST
// that are not among them, so that no column, and no JSON key, comes
// twice).
std::vector<std::string> resolve_columns(std::string_view list,
                                         std::span<const column> columns) {
  std::vector<std::string> names;
  std::size_t defaults = 0;
  if (!list.empty() && list.front() == '+') {
    list.remove_prefix(1);
    for (const column& known : columns)
      if (known.shown_by_default) names.emplace_back(known.name);
    defaults = names.size();
  }
  for (;;) {
    const std::size_t comma = list.find(',');
    std::string name = column_named(list.substr(0, comma), columns);
    const auto shown_by_default =
        names.begin() + static_cast<std::ptrdiff_t>(defaults);
    if (std::find(names.begin(), shown_by_default, name) == shown_by_default)
      names.push_back(std::move(name));
    if (comma == std::string_view::npos) return names;
    list.remove_prefix(comma + 1);
  }
}

std::span<const column> columns_of(view_choice choice) {
  switch (choice) {
    case view_choice::devices:
      return devices_columns();
    case view_choice::findings:
      return findings_columns();
    case view_choice::acpi:
      return acpi_columns();
    default:
      return lines_columns();
  }
}

command_line parse_command_line(int argc, char** argv) {
  command_line line = parse_options(argc, argv);
  if (line.dump && line.no_devices)
    wrong_command_line("--dump and --no-devices are mutually exclusive");
  if (line.output.json && line.output.raw)
    wrong_command_line("--json and --raw are mutually exclusive");
  // A saved area is usually another machine's: its ACPI tables must come
  // with it.
  if (line.file && line.views == view_choice::acpi && !line.acpi_tables)
    wrong_command_line("--acpi with --file needs --acpi-tables");
  if (line.columns && line.views == view_choice::all)
    wrong_command_line(
        "--output chooses the columns of one view, not of --all");
  if (line.columns)
    line.output.columns =
        resolve_columns(*line.columns, columns_of(line.views));
  return line;
}

// Where the functions come from: with a saved area, only from a dump, as
// a saved area is usually another machine's.
device_source source_of(const command_line& line) {
  if (line.dump) return device_source::dump;
  if (line.no_devices || line.file) return device_source::none;
  return device_source::live;
}

// Whether the views chosen show the NAME column: the functions view, with
// its default columns or with NAME among those chosen.
bool shows_names(const command_line& line) {
  if (line.views != view_choice::devices && line.views != view_choice::all)
    return false;
  if (line.output.columns.empty())
    return std::ranges::any_of(devices_columns(), [](const column& known) {
      return known.shown_by_default && std::string_view(known.name) == "NAME";
    });
  return std::ranges::find(line.output.columns, "NAME") !=
         line.output.columns.end();
}

std::vector<pci_function> read_functions(const command_line& line,
                                         device_source source) {
  if (source == device_source::none) return {};
  const name_lookup names =
      shows_names(line) ? name_lookup::look_up : name_lookup::skip;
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

// Whether ACPI is asked: for its view, for the findings when its tables
// are named, and for --all where they are at hand (the machine's, unless
// the table came from a saved area).
bool compares_with_acpi(const command_line& line) {
  switch (line.views) {
    case view_choice::acpi:
      return true;
    case view_choice::findings:
      return line.acpi_tables.has_value();
    case view_choice::all:
      return (line.acpi_tables || !line.file) && acpi_at_hand(line.acpi_tables);
    default:
      return false;
  }
}

struct analysis {
  routing_table table;
  std::vector<pci_function> functions;
  std::vector<function_route> routes;
  std::vector<interrupt_line> lines;
  std::optional<kernel_routing> kernel;
  std::optional<acpi_comparison> acpi;
  std::vector<finding> findings;
};

std::optional<acpi_comparison> read_acpi_comparison(
    const command_line& line, const routing_table& table,
    std::span<const pci_function> functions) {
  if (!compares_with_acpi(line)) return std::nullopt;
  const acpi_reading reading = read_acpi(line.acpi_tables);
  if (!reading.error.empty()) fail(status_trouble, reading.error);
  return compare_with_acpi(table, functions, reading.plan, reading.fills);
}

analysis analyse(const command_line& line, const routing_table& table,
                 std::vector<pci_function> functions, device_source source) {
  analysis result{table, std::move(functions), {}, {}, {}, {}, {}};
  result.routes = route_functions(result.table, result.functions);
  result.lines = collect_lines(result.table, result.functions, result.routes);
  if (source == device_source::live) result.kernel = read_kernel_routing();
  result.findings =
      check_wiring({result.table, result.functions, result.routes, result.lines,
                    source, result.kernel ? &*result.kernel : nullptr});
  result.acpi = read_acpi_comparison(line, result.table, result.functions);
  if (result.acpi) {
    std::vector<finding> acpi_findings = check_acpi(
        result.functions, *result.acpi, source != device_source::none);
    result.findings.insert(result.findings.end(), acpi_findings.begin(),
                           acpi_findings.end());
    std::ranges::stable_sort(result.findings, {}, &finding::level);
  }
  return result;
}

std::vector<view> chosen_views(const analysis& run, view_choice choice) {
  std::vector<view> views;
  const bool all = choice == view_choice::all;
  if (all || choice == view_choice::lines)
    views.push_back(lines_view(run.table, run.functions, run.lines));
  if (all || choice == view_choice::devices)
    views.push_back(devices_view(run.table, run.functions, run.routes));
  if (run.acpi && (all || choice == view_choice::acpi))
    views.push_back(acpi_view(run.table, run.functions, *run.acpi));
  if (all || choice == view_choice::findings)
    views.push_back(findings_view(run.findings));
  return views;
}

// The views written to a string, for the routing note to go into them.
std::optional<std::string> written_views(std::span<const view> views,
                                         const output_options& options) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* stream =
      open_memstream(&text, &length);  // NOLINT(*-owning-memory)
  if (stream == nullptr) fail(status_trouble, std::strerror(errno));
  const bool written = write_views(views, options, stream);
  std::fclose(stream);  // NOLINT(*-owning-memory)
  std::string result(text, length);
  // NOLINTNEXTLINE(*-no-malloc,*-owning-memory): open_memstream's buffer
  std::free(text);
  if (!written) return std::nullopt;
  return result;
}

std::string devices_title(std::span<const view> views) {
  for (const view& shown : views)
    if (std::string_view(shown.name) == "devices") return shown.title;
  return "";
}

// Writes the views, the live kernel's routing note at the head of the
// functions view where there is one: in aligned text and JSON, not in the
// forms scripts read by column (raw, no headings).
bool write_output(std::span<const view> views, const output_options& options,
                  const analysis& run, view_choice choice) {
  const bool has_devices =
      choice == view_choice::devices || choice == view_choice::all;
  const bool by_column = !options.json && (options.raw || options.no_headings);
  if (!run.kernel || !has_devices || by_column)
    return write_views(views, options, stdout);
  std::optional<std::string> written = written_views(views, options);
  if (!written) return false;
  const std::string title = views.size() > 1 ? devices_title(views) : "";
  const std::string out = place_routing_note(
      *written, describe_routing(*run.kernel), options.json, title);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
}

bool has_error(std::span<const finding> findings) {
  return std::any_of(
      findings.begin(), findings.end(),
      [](const finding& found) { return found.level == severity::error; });
}

}  // namespace

int main(int argc, char** argv) {
  const command_line line = parse_command_line(argc, argv);
  const device_source source = source_of(line);
  const std::vector<std::uint8_t> bytes = read_window(line);
  std::vector<pci_function> functions = read_functions(line, source);
  const bios_window window(bytes.data(), bios_window_size);
  const pir_header header = locate_table(window);

  const analysis run = analyse(line, read_routing_table(header, window),
                               std::move(functions), source);
  const std::vector<view> views = chosen_views(run, line.views);
  errno = 0;  // a write error's errno, if there is one, says what it was
  finish_stdout(write_output(views, line.output, run, line.views));
  const bool checked = line.views == view_choice::findings;
  return checked && has_error(run.findings) ? status_error_found : EXIT_SUCCESS;
}
