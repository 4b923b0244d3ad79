// SPDX-License-Identifier: MIT
// Reads what ACPICA's acpiexec prints for the debugger commands it is fed
// on standard input: the nodes a `find` lists between two marker
// commands, and whether a session is whole (every table loaded, no crash,
// its last command reached).  The text is meant for people and changes
// between releases; the firmware's Debug output is mixed into it and may
// hold any text, so only what lies where the firmware's code cannot have
// written it is read.
#ifndef QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_
#define QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One line of `find ????`: "\_SB.PCI0._PRT Method 0x55c3... 001 Args 0 ...".
struct namespace_node {
  std::string path;     // "\_SB.PCI0._PRT", as find writes it
  std::string type;     // "Method", "Device", "Integer", ...
  std::string address;  // the node's address in that process, "0x55c3..."
  std::string detail;   // the rest of the line: a value, a length
};

// The lines of `text`, split at each line feed; a prefix acpiexec left
// alone on a line ("ACPI:", "ACPI Debug:", the prompt "-") joined to the
// line after it.
std::vector<std::string> text_lines(std::string_view text);

// A marker command made of `secret` ("QSECRETA"): acpiexec echoes it
// ("- QSECRETA", or "% QSECRETA" at a BreakPoint's prompt) when it reads
// it, that is when the commands before it have run, and the firmware
// cannot write the secret.  'A' and 'B' close in the listing, 'C' ends a
// session's commands.
std::string marker_command(std::string_view secret, char which);

// The debugger commands of a listing session: marker A, `find ????`,
// marker B, quit.  No firmware code runs between the markers, so the
// nodes between their echoes are the listing's.
std::string listing_script(std::string_view secret);

// The same commands but quit: a session that lists the namespace before
// its other commands (a node's address is that process's own).
std::string listing_commands(std::string_view secret);

// The nodes that `find ????` listed between the markers of
// listing_script(secret); none where either marker's echo is missing.
std::optional<std::vector<namespace_node>> listed_nodes(
    std::string_view text, std::string_view secret);

// A table given to acpiexec: its signature ("DSDT", "SSDT") and length.
struct table_image {
  std::string signature;
  std::uint64_t length = 0;
};

// Why a session's text is not whole, or empty where it is: every table
// in `tables` was installed ("ACPI: SSDT 0x... 000073 (...") and the
// count loaded is theirs, acpiexec did not report a crash, and its last
// command, `last` (a marker), was echoed.
std::string session_trouble(std::string_view text,
                            std::span<const table_image> tables,
                            std::string_view last);

// How many errors acpiexec went on past while it loaded the tables
// ("ACPI: Ignoring error and continuing table load").
std::size_t load_errors(std::string_view text);

#endif  // QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_
