// SPDX-License-Identifier: MIT
// What one fill's sessions answered to a plan's queries: the runs of the
// helper's method merged, one outcome a query, and read into the entries
// of each _PRT, the status and possible resources of each link device in
// each model, and where each _PRT's device sits.  A link reference in an
// entry is named by its node's full path in the session's own `find`
// listing, as acpiexec writes a reference by its last segment only.
#ifndef QUELBAR_LINKS_ACPI_SESSION_ANSWERS_H_
#define QUELBAR_LINKS_ACPI_SESSION_ANSWERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acpi_resources.h"
#include "acpiexec_output.h"
#include "helper_records.h"
#include "session_plan.h"

// A PCI device's _ADR, and a _PRT entry's address: the device number in
// bits 31-16, the function in the low word (0xFFFF in a _PRT: any).
inline constexpr unsigned adr_device_shift = 16;
inline constexpr unsigned pci_device_count = 32;  // on one bus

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

#endif  // QUELBAR_LINKS_ACPI_SESSION_ANSWERS_H_
