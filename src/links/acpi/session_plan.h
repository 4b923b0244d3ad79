// SPDX-License-Identifier: MIT
// What one acpiexec session asks, planned from the `find` listing of the
// tables alone: the routing of every _PRT, the status and possible
// resources of every link device in each interrupt model, and where each
// _PRT's device sits on PCI; the helper table that asks it all, and the
// debugger commands that run it.
#ifndef QUELBAR_LINKS_ACPI_SESSION_PLAN_H_
#define QUELBAR_LINKS_ACPI_SESSION_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acpiexec_output.h"

// The OS tells the firmware which interrupt controller it uses through
// \_PIC: 0 for the 8259 PICs, 1 for the I/O APICs.
enum class acpi_model { pic, apic };

// " in the PIC model", or nothing where the firmware has one model only.
std::string model_words(bool has_pic, acpi_model model);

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
  std::string secret;         // the records' tag, in the commands alone
  std::vector<acpi_query> queries;
  // Names the plan could not use, with why ("\_SB.PCI0.S**._PRT: ...").
  std::vector<std::string> refused;
};

// The models a plan asks in: both where the firmware has \_PIC, else the
// PIC model alone.
std::vector<acpi_model> plan_models(const session_plan& plan);

// What to ask, from the `find ????` listing of the tables alone, with a
// secret of this run (letters and digits) for the helper's records, and a
// random number, drawn apart from it, where the helper's names start.
session_plan plan_session(const std::vector<namespace_node>& nodes,
                          std::string_view secret, std::uint64_t name_start);

// The debugger commands of a session that lists the namespace
// (listing_commands) and runs the helper's method from query `first` on,
// with the secret as its second argument, one a line, "quit" last.  The
// secret is only ever in these commands, never in a table.
std::string session_script(const session_plan& plan, std::size_t first);

#endif  // QUELBAR_LINKS_ACPI_SESSION_PLAN_H_
