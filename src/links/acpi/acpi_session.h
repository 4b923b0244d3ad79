// SPDX-License-Identifier: MIT
// One acpiexec session over the firmware's ACPI tables: what to ask (the
// routing of every _PRT, the status and possible resources of every link
// device, in each interrupt model), the helper table that walks a _PRT's
// package, and what the answers were.
//
// acpiexec's own evaluate cannot print a 128-entry _PRT (its result
// buffer overflows) and writes a link reference by its last name segment
// only.  So each _PRT is walked by a small method loaded beside the
// firmware's tables, which prints every entry through Debug, and the node
// address in each reference is looked up in the session's own `find`
// listing, which gives every node's full path.
#ifndef QUELBAR_LINKS_ACPI_SESSION_H_
#define QUELBAR_LINKS_ACPI_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acpi_resources.h"
#include "acpiexec_output.h"

// The OS tells the firmware which interrupt controller it uses through
// \_PIC: 0 for the 8259 PICs, 1 for the I/O APICs.
enum class acpi_model { pic, apic };

// " in the PIC model", or nothing where the firmware has one model only.
std::string model_words(bool has_pic, acpi_model model);

// A PCI device's _ADR, and a _PRT entry's address: the device number in
// bits 31-16, the function in the low word (0xFFFF in a _PRT: any).
inline constexpr unsigned adr_device_shift = 16;
inline constexpr unsigned pci_device_count = 32;  // on one bus

// A _PRT's device, and how it sits on PCI: a host bridge (its bus number
// from _BBN, 0 without) or a bridge below one (its _ADR on the bus of the
// nearest such device above it).
struct routing_scope {
  std::string device;  // "\_SB.PCI0"
  bool host_bridge = false;
  std::string parent;  // the device above a bridge; empty for a host bridge
  bool has_address = false;     // a _ADR to ask for
  bool has_bus_number = false;  // a _BBN to ask for
};

enum class query_kind {
  set_model,
  routing,
  status,
  resources,
  address,
  bus_number
};

struct acpi_query {
  query_kind kind = query_kind::routing;
  acpi_model model = acpi_model::pic;  // the model in force when it runs
  // The scope (set_model aside, routing, address, bus_number) or the link
  // (status, resources) asked about, by its place in the plan.
  std::size_t subject = 0;
  std::string target;    // the method or object evaluated
  std::string argument;  // for set_model: "0" or "1"
};

struct session_plan {
  bool has_pic = false;
  std::vector<routing_scope> scopes;  // one for each _PRT, in listing order
  std::vector<std::string> links;     // devices that have a _PRS
  // The helper table's ASL, for iasl; empty where there is no _PRT.
  std::string helper_source;
  std::vector<acpi_query> queries;
  // Names the plan could not use, with why ("\_SB.PCI0.S**._PRT: ...").
  std::vector<std::string> refused;
};

// The models a plan asks in: both where the firmware has \_PIC, else the
// PIC model alone.
std::vector<acpi_model> plan_models(const session_plan& plan);

// What to ask, from the `find ????` listing of the tables alone.
session_plan plan_session(const std::vector<namespace_node>& nodes);

// The debugger commands of a plan, one a line, "quit" last.
std::string session_script(const session_plan& plan);

// One entry of a _PRT: device `device`'s pin `pin` (0-3, INTA#-INTD#) is
// on resource `index` of link device `link`, or, with no link, on global
// system interrupt `index`.
struct prt_entry {
  std::uint32_t device = 0;
  std::uint32_t pin = 0;
  std::optional<std::string> link;
  std::uint64_t index = 0;
  bool operator==(const prt_entry&) const = default;
};

struct routing_answer {
  std::string prt;    // "\_SB.PCI0._PRT"
  std::string error;  // empty, or why it could not be read
  std::vector<prt_entry> entries;
  bool operator==(const routing_answer&) const = default;
};

struct link_answer {
  std::string device;
  std::optional<std::uint64_t> status;  // _STA; none without one
  std::string status_error;
  std::vector<interrupt_descriptor> interrupts;  // from _PRS
  std::string resources_error;
  bool operator==(const link_answer&) const = default;
};

struct model_answers {
  std::vector<routing_answer> routings;  // in the plan's scope order
  std::vector<link_answer> links;        // in the plan's link order
  std::string model_error;  // \_PIC failed: every answer is suspect
  bool operator==(const model_answers&) const = default;
};

struct scope_answer {
  std::optional<std::uint64_t> address;     // _ADR
  std::optional<std::uint64_t> bus_number;  // _BBN
  std::string error;
  bool operator==(const scope_answer&) const = default;
};

struct session_answers {
  model_answers pic;
  model_answers apic;                // without \_PIC, the same as pic
  std::vector<scope_answer> scopes;  // in the plan's scope order
  bool operator==(const session_answers&) const = default;
};

// The answers of one model.
const model_answers& answers_in(const session_answers& answers,
                                acpi_model model);

// The answers in `output`, the text of a session that ran
// session_script(plan) with the helper table loaded.
session_answers read_answers(const session_plan& plan,
                             const session_output& output);

#endif  // QUELBAR_LINKS_ACPI_SESSION_H_
