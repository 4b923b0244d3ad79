// SPDX-License-Identifier: MIT
// Reads what ACPICA's acpiexec prints for the debugger commands it is fed
// on standard input: the nodes a `find` lists, and for each `evaluate` the
// value returned or the reason it failed, with the method's Debug output.
// The text is meant for people and changes between releases, so every
// line that does not have the expected shape is passed over, and what is
// missing shows as missing rather than as a wrong value.
#ifndef QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_
#define QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_

#include <cstdint>
#include <optional>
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

enum class evaluation_status {
  returned,    // with an integer or a buffer, or a value of another type
  no_object,   // the method returned nothing
  failed,      // ACPICA's status in `error`
  unfinished,  // the output stops before the evaluation's end
};

struct evaluation {
  std::string path;  // as "Evaluating PATH" names it
  evaluation_status status = evaluation_status::unfinished;
  std::string error;  // "AE_NOT_FOUND"; with it, the first ACPI Error line
  std::optional<std::uint64_t> integer;
  std::optional<std::vector<std::uint8_t>> buffer;
  std::vector<std::string> debug;  // each "ACPI Debug:" line's text
};

struct session_output {
  std::vector<namespace_node> nodes;
  std::vector<evaluation> evaluations;  // in the order they ran
};

session_output parse_session(std::string_view text);

// One element of a package that a Debug store printed: an integer, a
// reference to a named node, or something else (kept as text).
struct debug_element {
  std::optional<std::uint64_t> integer;
  std::optional<std::string> node_address;  // a reference: its node
  std::string text;                         // the element as printed
};

// The packages in `debug`, the lines of one evaluation, in order: each
// "Package (Contains N Elements):" with the "(NN) value" lines after it.
// A package whose elements do not come as 0 to N-1 is given as read, so
// that its caller sees the wrong count.
std::vector<std::vector<debug_element>> debug_packages(
    const std::vector<std::string>& debug);

#endif  // QUELBAR_LINKS_ACPIEXEC_OUTPUT_H_
