// SPDX-License-Identifier: MIT
#include "session_answers.h"

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "helper_table_asl.h"
#include "text_format.h"
#include "text_scan.h"

// Turns the records printed by the helper's runs into typed answers for one plan. merge_runs lays
// the runs over each other into one outcome a query, at the query's number, and read_answers walks
// the plan's queries beside those outcomes, filing each under the scope or link its subject points
// at. name_nodes has to come before the merge, as it turns a link reference's address into the
// path that read_entry insists on. A failed query becomes error text beside its own answer, and
// the rest are still read.
std::vector<query_outcome> merge_runs(const session_plan& plan,
                                      const std::vector<helper_run>& runs) {
  std::vector<query_outcome> outcomes(plan.queries.size(),
                                      {{}, "acpiexec gave no answer"});
  // Later runs win: a query answered twice keeps the last records. Within a run the stop is
  // applied after the answers, so a query the method stopped in loses whatever records it had
  // written.
  for (const helper_run& run : runs) {
    for (const auto& [number, records] : run.answered)
      if (number < outcomes.size()) outcomes[number] = {records, ""};
    if (run.stopped && *run.stopped < outcomes.size())
      outcomes[*run.stopped] = {{}, run.why};
  }
  return outcomes;
}

namespace {

// The nodes of the listing by address; an address listed twice (a
// firmware's string can hold a line that looks like a node's) names none.
std::map<std::string, std::string> paths_by_address(
    const std::vector<namespace_node>& listing) {
  std::map<std::string, std::string> paths;
  std::set<std::string> twice;
  for (const namespace_node& node : listing)
    if (!paths.emplace(node.address, node.path).second)
      twice.insert(node.address);
  // Erased only after the whole listing is seen: dropping an address at its second sighting would
  // let a third one enter it again as new.
  for (const std::string& address : twice) paths.erase(address);
  return paths;
}

// None both for a value that is not there and for text that hex_number does not read, so callers
// need a single test.
std::optional<std::uint64_t> value_at(const helper_record& record,
                                      std::size_t index) {
  if (index >= record.values.size()) return std::nullopt;
  return hex_number(record.values[index]);
}

// One entry from its record, "e" with the values of its four elements
// (the source "ref" for a link device, then named by the record's node);
// empty, or why it is not an entry.
std::string read_entry(const helper_record& record, prt_entry& entry) {
  if (record.kind != 'e' || record.values.size() != 4)
    return "is not a package of four elements of the right types";
  const bool linked = record.values[2] == "ref";
  const std::optional<std::uint64_t> address = value_at(record, 0);
  const std::optional<std::uint64_t> pin = value_at(record, 1);
  const std::optional<std::uint64_t> index = value_at(record, 3);
  // The source may be the word "ref" instead of a number, so it is tested as a number only for an
  // unlinked entry.
  if (!address || !pin || !index || (!linked && !value_at(record, 2)))
    return "holds an element of the wrong type";
  // The shift drops the function word: 0x0003FFFF gives device 3. The range is tested on the full
  // 64 bits, before the casts below, as 0x100000003FFFF would otherwise narrow to device 3 as
  // well.
  const std::uint64_t device = *address >> adr_device_shift;
  if (device >= pci_device_count || *pin >= pin_count)
    return "names no PCI device pin";
  entry.device = static_cast<std::uint32_t>(device);
  entry.pin = static_cast<std::uint32_t>(*pin);
  entry.index = *index;
  if (!linked) {
    if (value_at(record, 2) != 0)
      return "has a source that is neither a name nor 0";
    return "";
  }
  // The node is empty here when name_nodes found its address missing from the listing or there
  // twice, and such an entry is refused.
  if (!plain_acpi_path(record.node)) return "refers to a node not listed";
  entry.link = record.node;
  return "";
}

// The entries of a _PRT's records: "p COUNT", then COUNT entries.
std::string read_entries(const std::vector<helper_record>& records,
                         std::vector<prt_entry>& entries) {
  if (records.empty()) return "the helper wrote nothing for it";
  if (records.front().kind == 't') return "_PRT returned no package";
  const std::optional<std::uint64_t> count = value_at(records.front(), 0);
  // With "p 4" there must be five records in all. A count that cannot be read is none, which
  // equals no size, so it fails here too.
  if (records.front().kind != 'p' || count != records.size() - 1)
    return "its entries do not match their count";
  for (std::size_t number = 1; number < records.size(); ++number) {
    prt_entry entry;
    const std::string error = read_entry(records[number], entry);
    // Numbered from 0, so records[1] is reported as entry 0. The entries read before the bad one
    // stay in the vector, and take_routing clears them.
    if (!error.empty())
      return "entry " + std::to_string(number - 1) + " " + error;
    entries.push_back(std::move(entry));
  }
  return "";
}

// The one value record of an integer or buffer query, of `kind`.
const helper_record* value_record(const std::vector<helper_record>& records,
                                  char kind) {
  if (records.size() != 1 || records.front().kind != kind) return nullptr;
  return &records.front();
}

// "0x89,0x0E,0x00": a buffer as ToHexString writes it.
std::optional<std::vector<std::uint8_t>> buffer_bytes(
    const helper_record& record) {
  std::vector<std::uint8_t> bytes;
  // A record without values is an empty buffer, not a failure.
  if (record.values.empty()) return bytes;
  if (record.values.size() != 1) return std::nullopt;
  std::string_view text = record.values[0];
  constexpr unsigned most_byte = 0xFF;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    // After the last comma substr runs to the end of the text, so the final byte needs no case of
    // its own.
    const std::optional<std::uint64_t> byte = hex_number(text.substr(0, comma));
    if (!byte || *byte > most_byte) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*byte));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return bytes;
}

class answer_reader {
 public:
  explicit answer_reader(const session_plan& plan) : plan_(plan) {}

  session_answers read(const std::vector<query_outcome>& outcomes) {
    session_answers answers;
    answers.scopes.resize(plan_.scopes.size());
    // Each scope and link gets its slot before any outcome is read, because take looks them up
    // with at(), which throws for a missing one.
    prepare(answers.pic);
    prepare(answers.apic);
    for (std::size_t number = 0; number < plan_.queries.size(); ++number)
      take(plan_.queries[number],
           number < outcomes.size() ? outcomes[number]
                                    : query_outcome{{}, "no answer"},
           answers);
    // Without \_PIC the plan asks in the PIC model alone, so the APIC side holds only unfilled
    // slots until this copy.
    if (!plan_.has_pic) answers.apic = answers.pic;
    return answers;
  }

 private:
  // The slots follow the plan's order, since a query's subject is used as the index into them. A
  // link with no _STA gets no status query and keeps both its status and its status_error empty.
  void prepare(model_answers& model) {
    for (const routing_scope& scope : plan_.scopes)
      model.routings.push_back({scope.device + "._PRT", {}, {}});
    for (const std::string& link : plan_.links)
      model.links.push_back({link, {}, {}, {}, {}});
  }

  static void take(const acpi_query& query, const query_outcome& outcome,
                   session_answers& answers) {
    model_answers& model =
        query.model == acpi_model::pic ? answers.pic : answers.apic;
    switch (query.kind) {
      case query_kind::routing:
        take_routing(outcome, model.routings.at(query.subject));
        return;
      case query_kind::status:
        take_status(outcome, model.links.at(query.subject));
        return;
      case query_kind::resources:
        take_resources(outcome, model.links.at(query.subject));
        return;
      case query_kind::address:
      case query_kind::bus_number:
      case query_kind::segment:
        take_placement(query, outcome, answers.scopes.at(query.subject));
        return;
    }
  }

  // All or nothing: one bad entry discards the whole _PRT, so entries are never left beside an
  // error.
  static void take_routing(const query_outcome& outcome,
                           routing_answer& routing) {
    std::string error = outcome.error;
    if (error.empty()) error = read_entries(outcome.records, routing.entries);
    if (!error.empty()) routing.entries.clear();
    routing.error = error;
  }

  static void take_status(const query_outcome& outcome, link_answer& link) {
    std::string error = outcome.error;
    const helper_record* record = value_record(outcome.records, 'n');
    const std::optional<std::uint64_t> value =
        record != nullptr ? value_at(*record, 0) : std::nullopt;
    if (error.empty() && !value) error = "_STA returned no integer";
    link.status_error = error;
    if (error.empty()) link.status = value;
  }

  static void take_resources(const query_outcome& outcome, link_answer& link) {
    std::string error = outcome.error;
    const helper_record* record = value_record(outcome.records, 'b');
    const std::optional<std::vector<std::uint8_t>> bytes =
        record != nullptr ? buffer_bytes(*record) : std::nullopt;
    if (error.empty() && !bytes) error = "_PRS returned no buffer";
    if (error.empty()) {
      resource_decoding decoded = decode_interrupts(*bytes);
      error = decoded.error;
      // Whatever the decoder returned is kept even when it also reports an error, so
      // resources_error has to be looked at along with the list.
      link.interrupts = std::move(decoded.interrupts);
    }
    link.resources_error = error;
  }

  // A _PRT device's _ADR, or a host bridge's _BBN or _SEG.
  static void take_placement(const acpi_query& query,
                             const query_outcome& outcome,
                             scope_answer& scope) {
    std::string error = outcome.error;
    const helper_record* record = value_record(outcome.records, 'n');
    const std::optional<std::uint64_t> value =
        record != nullptr ? value_at(*record, 0) : std::nullopt;
    if (error.empty() && !value) error = "returned no integer";
    if (!error.empty()) {
      // Up to three queries share this one error, and the first failure in query order is kept, as
      // in "\_SB.PCI0._BBN: returned no integer". The failed value itself stays none.
      if (scope.error.empty()) scope.error = query.target + ": " + error;
      return;
    }
    switch (query.kind) {
      case query_kind::address:
        scope.address = value;
        return;
      case query_kind::bus_number:
        scope.bus_number = value;
        return;
      // Only segment is left here, as take passes on no other kinds.
      default:
        scope.segment = value;
        return;
    }
  }

  const session_plan& plan_;
};

}  // namespace

const model_answers& answers_in(const session_answers& answers,
                                acpi_model model) {
  return model == acpi_model::pic ? answers.pic : answers.apic;
}

// To be called once for a run: a second call would look up the paths as if they were addresses and
// blank them.
void name_nodes(helper_run& run, const std::vector<namespace_node>& listing) {
  const std::map<std::string, std::string> paths = paths_by_address(listing);
  for (auto& [number, records] : run.answered)
    for (helper_record& record : records) {
      if (record.kind != 'e' || record.node.empty()) continue;
      auto path = paths.find(record.node);
      record.node = path == paths.end() ? "" : path->second;
    }
}

session_answers read_answers(const session_plan& plan,
                             const std::vector<query_outcome>& outcomes) {
  return answer_reader(plan).read(outcomes);
}
