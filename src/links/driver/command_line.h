// SPDX-License-Identifier: MIT
// quelbar-links' command line: its options, their exclusivity, --help and
// --version.  A wrong command line ends the program with the option
// parser's message or ours, and where to look.
#ifndef QUELBAR_LINKS_COMMAND_LINE_H_
#define QUELBAR_LINKS_COMMAND_LINE_H_

#include <optional>
#include <string>

#include "kernel_source.h"
#include "table_output.h"
#include "view_choices.h"

struct command_line {
  std::optional<std::string> file;         // -f: a saved BIOS area
  std::optional<std::string> dump;         // -F: an lspci -x dump
  std::optional<std::string> acpi_tables;  // a directory or acpidump text
  kernel_files kernel;                     // --dmesg, --interrupts, --cmdline
  bool no_devices = false;
  const view_choice* choice = view_choices().data();  // the default
  std::optional<std::string> columns;                 // -o, as given
  output_options output;
};

// The command line of `argv`; --help and --version are answered here, and
// a wrong command line ends the program with status 2.
command_line parse_command_line(int argc, char** argv);

#endif  // QUELBAR_LINKS_COMMAND_LINE_H_
