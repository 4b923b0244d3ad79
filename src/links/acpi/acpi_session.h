// SPDX-License-Identifier: MIT
// One acpiexec session over the firmware's ACPI tables: what to ask (the
// routing of every _PRT, the status and possible resources of every link
// device, in each interrupt model), the helper table that walks a _PRT's
// package, and what the answers were.
//
// acpiexec's own evaluate cannot print a 128-entry _PRT (its result
// buffer overflows) and writes a link reference by its last name segment
// only; and each debugger command costs acpiexec an idle wait.  So one
// method of a small helper table loaded beside the firmware's asks
// everything in turn, printing each answer through Debug as records that
// carry the run's secret (helper_records.h), and the node address in each
// link reference is looked up in the `find` listing, which gives every
// node's full path.  Where the method stops in a query (an AML error, a
// BreakPoint), it is run again from the next one.
#ifndef QUELBAR_LINKS_ACPI_SESSION_H_
#define QUELBAR_LINKS_ACPI_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acpi_resources.h"
#include "acpiexec_output.h"
#include "helper_records.h"

// The OS tells the firmware which interrupt controller it uses through
// \_PIC: 0 for the 8259 PICs, 1 for the I/O APICs.
enum class acpi_model { pic, apic };

// " in the PIC model", or nothing where the firmware has one model only.
std::string model_words(bool has_pic, acpi_model model);

// A PCI device's _ADR, and a _PRT entry's address: the device number in
// bits 31-16, the function in the low word (0xFFFF in a _PRT: any).
inline constexpr unsigned adr_device_shift = 16;
inline constexpr unsigned pci_device_count = 32;  // on one bus

// A _PRT's device, and how it sits on PCI: a host bridge (its segment
// from _SEG and bus number from _BBN, 0 without) or a bridge below one
// (its _ADR on the bus of the nearest such device above it).
struct routing_scope {
  std::string device;  // "\_SB.PCI0"
  bool host_bridge = false;
  std::string parent;  // the device above a bridge; empty for a host bridge
  bool has_address = false;     // a _ADR to ask for
  bool has_bus_number = false;  // a _BBN to ask for
  bool has_segment = false;     // a _SEG to ask for
};

enum class query_kind {
  routing,
  status,
  resources,
  address,
  bus_number,
  segment
};

// One query of the helper's method: `target` evaluated, after \_PIC is
// called with the model's number where the firmware has \_PIC.
struct acpi_query {
  query_kind kind = query_kind::routing;
  acpi_model model = acpi_model::pic;  // the model in force when it runs
  // The scope (routing, address, bus_number, segment) or the link (status,
  // resources) asked about, by its place in the plan.
  std::size_t subject = 0;
  std::string target;  // the method or object evaluated
};

struct session_plan {
  bool has_pic = false;
  std::vector<routing_scope> scopes;  // one for each _PRT, in listing order
  std::vector<std::string> links;     // devices that have a _PRS
  // The helper table's ASL, for iasl; empty where there is no _PRT.
  std::string helper_source;
  std::string helper_method;  // "\\QK3F", a name the firmware does not use
  std::string secret;         // the records' tag
  std::vector<acpi_query> queries;
  // Names the plan could not use, with why ("\_SB.PCI0.S**._PRT: ...").
  std::vector<std::string> refused;
};

// The models a plan asks in: both where the firmware has \_PIC, else the
// PIC model alone.
std::vector<acpi_model> plan_models(const session_plan& plan);

// What to ask, from the `find ????` listing of the tables alone, with a
// secret of this run (letters and digits) for the helper's records.
session_plan plan_session(const std::vector<namespace_node>& nodes,
                          std::string_view secret);

// The debugger commands of a session that lists the namespace
// (listing_commands) and runs the helper's method from query `first` on,
// one a line, "quit" last.
std::string session_script(const session_plan& plan, std::size_t first);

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
  bool operator==(const model_answers&) const = default;
};

struct scope_answer {
  std::optional<std::uint64_t> address;     // _ADR
  std::optional<std::uint64_t> bus_number;  // _BBN
  std::optional<std::uint64_t> segment;     // _SEG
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

// Names the link device of each entry record in `run` by its path in
// `listing`, the same session's: the record's node becomes the path, or
// empty where the listing does not name the address once.
void name_nodes(helper_run& run, const std::vector<namespace_node>& listing);

// What came back for each of the plan's queries: the helper's records,
// or why there are none.
struct query_outcome {
  std::vector<helper_record> records;
  std::string error;  // empty where the records are the answer
};

// The runs of one fill's sessions, in order, merged: each query's records,
// or the reason the method stopped in it; a query no run reached answers
// "acpiexec gave no answer".
std::vector<query_outcome> merge_runs(const session_plan& plan,
                                      const std::vector<helper_run>& runs);

// The answers of one fill, from its outcomes (one a query), their link
// devices named (name_nodes).
session_answers read_answers(const session_plan& plan,
                             const std::vector<query_outcome>& outcomes);

#endif  // QUELBAR_LINKS_ACPI_SESSION_H_
