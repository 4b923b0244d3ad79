// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "help_text.h"
#include "printable_name.h"
#include "program_exit.h"

namespace {

// Long options without a short one; a view choice's is
// first_choice_option plus its index.
constexpr int no_devices_option = 0x100;
constexpr int acpi_tables_option = 0x101;
constexpr int dmesg_option = 0x102;
constexpr int interrupts_option = 0x103;
constexpr int cmdline_option = 0x104;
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
  for (const output_form& form : output_forms()) letters += form.short_option;
  return letters + "o:hV";
}

const std::array<option, 6> options_before_views = {{
    {"file", required_argument, nullptr, 'f'},
    {"dump", required_argument, nullptr, 'F'},
    {"no-devices", no_argument, nullptr, no_devices_option},
    {"dmesg", required_argument, nullptr, dmesg_option},
    {"interrupts", required_argument, nullptr, interrupts_option},
    {"cmdline", required_argument, nullptr, cmdline_option},
}};
const std::array<option, 4> options_after_forms = {{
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
  options.push_back(
      {"acpi-tables", required_argument, nullptr, acpi_tables_option});
  for (const output_form& form : output_forms())
    options.push_back({form.long_option, no_argument, nullptr,
                       static_cast<unsigned char>(form.short_option)});
  options.insert(options.end(), options_after_forms.begin(),
                 options_after_forms.end());
  return options;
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

// Sets the flag of the output form an option names, if it names one.
bool choose_form(command_line& line, int option) {
  const std::span<const output_form> forms = output_forms();
  const auto form =
      std::ranges::find(forms, option, &output_form::short_option);
  if (form == forms.end()) return false;
  line.output.*form->flag = true;
  return true;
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
    case dmesg_option:
      line.kernel.dmesg = optarg;
      return;
    case interrupts_option:
      line.kernel.interrupts = optarg;
      return;
    case cmdline_option:
      line.kernel.cmdline = optarg;
      return;
    case acpi_tables_option:
      line.acpi_tables = optarg;
      return;
    case 'o':
      line.columns = optarg;
      return;
    case 'h':
      help();
    case 'V':
      version();
    default:
      if (!choose_form(line, option)) choose_view(line, option, view_chosen);
  }
}

command_line parse_options(int argc, char** argv) {
  const std::string letters = short_options();
  const std::vector<option> options = long_options();
  // getopt's messages begin with argv[0], whatever path ran the program;
  // ours begin with its name, and so do they.
  std::string name = program;
  char*& name_in_argv = *argv;
  char* const given_name = name_in_argv;
  name_in_argv = name.data();
  command_line line;
  bool view_chosen = false;
  int option = 0;
  while ((option = getopt_long(argc, argv, letters.c_str(), options.data(),
                               nullptr)) != -1)
    take_option(line, option, view_chosen);
  name_in_argv = given_name;
  if (optind < argc) {
    // argv holds argc pointers, and optind is below argc.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    const std::string operand = argv[optind];
    wrong_command_line("unexpected argument '" + printable_name(operand) + "'");
  }
  return line;
}

}  // namespace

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
