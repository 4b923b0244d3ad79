// SPDX-License-Identifier: MIT
#include "help_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "output_forms.h"
#include "view_choices.h"

namespace {

constexpr const char* heading =
    "Usage:\n"
    " quelbar-links [options]\n"
    "\n"
    "Join the PCI IRQ routing table of the BIOS to the PCI functions\n"
    "present, show the interrupt lines they share, and say what is wrong.\n"
    "\n"
    "Options:\n";

// An option that no table of views or forms holds: its short name or
// none (0), its long name with its argument, and its help.
struct fixed_option {
  char short_option;
  const char* long_option;  // "file FILE"
  const char* help;         // may hold '\n'
};

constexpr std::array<fixed_option, 6> options_before_views = {{
    {'f', "file FILE",
     "read the table from a saved BIOS area\n"
     "(- for standard input) instead of /dev/mem"},
    {'F', "dump DUMP",
     "read the PCI functions from an lspci -x, -xxx\n"
     "or -xxxx dump instead of the machine"},
    {0, "no-devices", "use the table alone"},
    {0, "dmesg FILE", "read the kernel's log from FILE (dmesg, journalctl -k)"},
    {0, "interrupts FILE", "read /proc/interrupts from FILE"},
    {0, "cmdline FILE", "read /proc/cmdline from FILE"},
}};

constexpr const char* exit_status =
    "\n"
    "Exit status: 0 nothing wrong (with --check: no error found), 1 with\n"
    "--check an error found, 2 trouble, 3 no routing table found.\n";

constexpr fixed_option acpi_tables_option = {
    0, "acpi-tables PATH",
    "read ACPI's tables from a directory of table\n"
    "files, a DSDT's file or an acpidump text file\n"
    "instead of /sys/firmware/acpi/tables"};

constexpr std::array<fixed_option, 3> options_after_forms = {{
    {'o', "output LIST",
     "output columns of the view (+LIST adds them\n"
     "to the default ones)"},
    {'h', "help", "display this help"},
    {'V', "version", "display version"},
}};

// An option's names fill this many characters after the first blank, room
// for the longest ("    --acpi-tables PATH") and two blanks; the lines of
// its text after the first are indented two further.
constexpr std::size_t names_width = 24;
constexpr std::string_view continued = "\n                           ";

// " -d, --devices           show the functions view": an option with a
// short name or none (0), its long name, and its help.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): name, then help
std::string option_lines(char short_option, const char* long_option,
                         const char* help) {
  std::string names = short_option == 0
                          ? std::string("    ")
                          : std::string("-") + short_option + ", ";
  names += std::string("--") + long_option;
  names.resize(std::max(names.size(), names_width), ' ');
  std::string text = " " + names;
  for (const char letter : std::string_view(help)) {
    if (letter == '\n')
      text += continued;
    else
      text += letter;
  }
  return text + "\n";
}

std::string option_lines(const fixed_option& fixed) {
  return option_lines(fixed.short_option, fixed.long_option, fixed.help);
}

// The choices of one view, whose columns --help lists.
std::vector<const view_choice*> single_views() {
  std::vector<const view_choice*> singles;
  for (const view_choice& choice : view_choices())
    if (choice.views.size() == 1) singles.push_back(&choice);
  return singles;
}

std::size_t name_width(std::span<const view_choice* const> choices) {
  std::size_t width = 0;
  for (const view_choice* choice : choices)
    for (const column& shown : choice->views.front().columns)
      width = std::max(width, std::strlen(shown.name));
  return width;
}

// "Columns of the functions view (--devices):", then each column's name,
// aligned to the right in `width`, and description.
std::string column_lines(const view_choice& choice, std::size_t width) {
  const view_kind& kind = choice.views.front();
  const bool is_default = *choice.long_option == '\0';
  std::string text = std::string("\nColumns of the ") + kind.label + " (" +
                     (is_default ? "the default" : long_option_name(choice)) +
                     "):\n";
  for (const column& shown : kind.columns) {
    const std::string padding(width - std::strlen(shown.name), ' ');
    text += " " + padding + shown.name + "  " + shown.description + "\n";
  }
  return text;
}

}  // namespace

std::string help_text() {
  std::string text = heading;
  for (const fixed_option& fixed : options_before_views)
    text += option_lines(fixed);
  for (const view_choice& choice : view_choices().subspan(1))
    text += option_lines(choice.short_option, choice.long_option, choice.help);
  text += option_lines(acpi_tables_option);
  for (const output_form& form : output_forms())
    text += option_lines(form.short_option, form.long_option, form.help);
  for (const fixed_option& fixed : options_after_forms)
    text += option_lines(fixed);
  text += exit_status;
  const std::vector<const view_choice*> singles = single_views();
  const std::size_t width = name_width(singles);
  for (const view_choice* choice : singles)
    text += column_lines(*choice, width);
  return text;
}
