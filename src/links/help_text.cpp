// SPDX-License-Identifier: MIT
#include "help_text.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "output_forms.h"
#include "view_kinds.h"

namespace {

constexpr const char* options_before_views =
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
    "     --dmesg FILE    read the kernel's log from FILE (dmesg's text)\n"
    "     --interrupts FILE  read /proc/interrupts from FILE\n"
    "     --cmdline FILE  read /proc/cmdline from FILE\n";

constexpr const char* acpi_tables_option =
    "     --acpi-tables PATH  read ACPI's tables from a directory of table\n"
    "                       files or an acpidump text file instead of\n"
    "                       /sys/firmware/acpi/tables\n";

constexpr const char* options_after_forms =
    " -o, --output LIST   output columns of the view (+LIST adds them\n"
    "                       to the default ones)\n"
    " -h, --help          display this help\n"
    " -V, --version       display version\n"
    "\n"
    "Exit status: 0 nothing wrong (with --check: no error found), 1 with\n"
    "--check an error found, 2 trouble, 3 no routing table found.\n";

// An option's names fill this many characters after the first blank; the
// lines of its text after the first are indented further.
constexpr std::size_t names_width = 20;
constexpr std::string_view continued = "\n                       ";

// " -d, --devices       show the functions view": an option with a short
// name or none (0), its long name, and its help.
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
  std::string text = options_before_views;
  for (const view_choice& choice : view_choices().subspan(1))
    text += option_lines(choice.short_option, choice.long_option, choice.help);
  text += acpi_tables_option;
  for (const output_form& form : output_forms())
    text += option_lines(form.short_option, form.long_option, form.help);
  text += options_after_forms;
  const std::vector<const view_choice*> singles = single_views();
  const std::size_t width = name_width(singles);
  for (const view_choice* choice : singles)
    text += column_lines(*choice, width);
  return text;
}
