// SPDX-License-Identifier: MIT
#include "acpi_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "text_scan.h"
#include "words.h"

namespace {

constexpr std::string_view routing_method = "._PRT";
constexpr std::string_view resources_method = "._PRS";
constexpr std::size_t name_segment_size = 4;
// The most _PRT objects read: more than any machine has.
constexpr std::size_t most_routings = 256;

// The IDs of a PCI host bridge, as an EISA ID integer (what find prints
// for an integer _HID or _CID) and as a string.
constexpr std::array<std::string_view, 4> host_bridge_ids = {
    "080AD041", "030AD041", "\"PNP0A08\"", "\"PNP0A03\""};

// A path that ASL and the debugger's command line take as one name:
// "\" and segments of up to four of A-Z, 0-9 and "_", not led by a digit.
// Anything else (a repaired name, a blank, a line break) is refused, as it
// would go into the helper's source and into the session's commands.
bool plain_path(std::string_view path) {
  if (!path.starts_with('\\')) return false;
  path.remove_prefix(1);
  if (path.empty()) return true;
  for (;;) {
    const std::size_t dot = path.find('.');
    const std::string_view segment = path.substr(0, dot);
    if (segment.empty() || segment.size() > name_segment_size ||
        std::isdigit(static_cast<unsigned char>(segment.front())) != 0)
      return false;
    for (char letter : segment)
      if (!(std::isupper(static_cast<unsigned char>(letter)) != 0 ||
            std::isdigit(static_cast<unsigned char>(letter)) != 0 ||
            letter == '_'))
        return false;
    if (dot == std::string_view::npos) return true;
    path.remove_prefix(dot + 1);
  }
}

// acpiexec writes a path with each segment's trailing "_" padding left
// out, and may echo one as given: compare them without it.
std::string comparable(std::string_view path) {
  std::string result;
  std::string segment;
  auto flush = [&] {
    while (segment.size() > 1 && segment.back() == '_') segment.pop_back();
    result += segment;
    segment.clear();
  };
  for (char letter : path) {
    if (letter == '.') {
      flush();
      result += '.';
    } else {
      segment +=
          static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
  }
  flush();
  return result;
}

// "\_SB.PCI0" of "\_SB.PCI0._PRT"; "" for "\X" (the root's).
std::string parent_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  return std::string(path.substr(0, dot));
}

class node_index {
 public:
  explicit node_index(const std::vector<namespace_node>& nodes) {
    for (const namespace_node& node : nodes)
      by_path_.emplace(comparable(node.path), &node);
  }
  const namespace_node* find(std::string_view path) const {
    auto found = by_path_.find(comparable(path));
    return found == by_path_.end() ? nullptr : found->second;
  }
  bool has(std::string_view path) const { return find(path) != nullptr; }

 private:
  std::map<std::string, const namespace_node*> by_path_;
};

bool is_host_bridge(const node_index& index, const std::string& device) {
  for (const char* id_name : {"._HID", "._CID"}) {
    const namespace_node* given = index.find(device + id_name);
    if (given == nullptr) continue;
    for (std::string_view known : host_bridge_ids)
      if (given->detail.find(known) != std::string::npos) return true;
  }
  return false;
}

// The helper's three methods: the one the session evaluates, and the
// writers of a _PRT's records and of a value's.
struct helper_names {
  std::string main;
  std::string routing;
  std::string value;
};

// Names "\QXYZ" the firmware's namespace does not hold, picked from a
// start that `secret` gives, so that a firmware cannot have them ready.
helper_names pick_names(const node_index& index, std::string_view secret) {
  constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t name_count =
      letters.size() * letters.size() * letters.size();
  std::size_t number = std::hash<std::string_view>{}(secret) % name_count;
  std::vector<std::string> names;
  for (std::size_t tried = 0; tried < name_count && names.size() < 3;
       ++tried, number = (number + 1) % name_count) {
    std::string name = "\\Q";
    for (std::size_t rest = number, digit = 0; digit < 3; ++digit) {
      name += letters[rest % letters.size()];
      rest /= letters.size();
    }
    if (!index.has(name)) names.push_back(std::move(name));
  }
  names.resize(3);
  return {names[0], names[1], names[2]};
}

// ASL: `value` stored to Debug as the record "TAG KIND" and, where it is
// given, `value` as hex.  `tag` is an ASL string expression.
std::string debug_record(std::string_view tag, std::string_view kind,
                         std::string_view value) {
  if (value.empty())
    return "Debug = Concatenate (" + std::string(tag) + ", \" " +
           std::string(kind) + "\")\n";
  return "Debug = Concatenate (" + std::string(tag) + ", Concatenate (\" " +
         std::string(kind) + " \", " + std::string(value) + "))\n";
}

// Writes a _PRT's value (Arg1) under the tag Arg0: "p" and its count, then
// the package itself, which acpiexec prints in lines of a fixed shape that
// the reader checks; returns the records written (one).  One store prints
// it all: a loop over the entries in AML costs acpiexec a hundred times
// more.
std::string routing_writer(const helper_names& names) {
  return "    Method (" + names.routing +
         ", 2, Serialized)\n"
         "    {\n"
         "        If (ObjectType (Arg1) != 4) {\n"
         "            " +
         debug_record("Arg0", "t", "ToHexString (ObjectType (Arg1))") +
         "            Return (One)\n"
         "        }\n"
         "        " +
         debug_record("Arg0", "p", "ToHexString (SizeOf (Arg1))") +
         "        Debug = Arg1\n"
         "        Return (One)\n"
         "    }\n";
}

// Writes a value (Arg1) under the tag Arg0: "n" for an integer, "b" for a
// buffer, "t" and its type for anything else; returns the records (one).
std::string value_writer(const helper_names& names) {
  return "    Method (" + names.value +
         ", 2, Serialized)\n"
         "    {\n"
         "        Local0 = ObjectType (Arg1)\n"
         "        If (Local0 == 1) {\n"
         "            " +
         debug_record("Arg0", "n", "ToHexString (Arg1)") +
         "            Return (One)\n"
         "        }\n"
         "        If (Local0 == 3) {\n"
         "            " +
         debug_record("Arg0", "b", "ToHexString (Arg1)") +
         "            Return (One)\n"
         "        }\n"
         "        " +
         debug_record("Arg0", "t", "ToHexString (Local0)") +
         "        Return (One)\n"
         "    }\n";
}

bool model_bound(query_kind kind) {
  return kind == query_kind::routing || kind == query_kind::status ||
         kind == query_kind::resources;
}

// The main method's part for query `number`: its start, \_PIC where it
// matters, the writer over the target's value, its end with its count.
std::string query_block(const session_plan& plan, const helper_names& names,
                        std::size_t number) {
  const acpi_query& query = plan.queries[number];
  const std::string tag = "\"" + plan.secret + " " + std::to_string(number);
  std::string block = "        If (Arg0 <= " + std::to_string(number) +
                      ")\n        {\n            Debug = " + tag + " i\"\n";
  if (plan.has_pic && model_bound(query.kind))
    block += std::string("            \\_PIC (") +
             (query.model == acpi_model::pic ? "Zero" : "One") + ")\n";
  const std::string& writer =
      query.kind == query_kind::routing ? names.routing : names.value;
  block += "            Local0 = " + writer + " (" + tag + "\", " +
           query.target + ")\n";
  block += "            " +
           debug_record(tag + "\"", "d", "ToHexString (Local0)") +
           "            Local7 += Local0\n        }\n";
  return block;
}

// Every object the method evaluates, once, for its External lines.
std::set<std::string> targets_of(const session_plan& plan) {
  std::set<std::string> targets;
  for (const acpi_query& query : plan.queries) targets.insert(query.target);
  return targets;
}

// The helper table: the writers, and the method that asks each query from
// Arg0 on and ends with the count of the records it wrote.
std::string helper_source(const session_plan& plan, const helper_names& names) {
  std::string source =
      "DefinitionBlock (\"\", \"SSDT\", 2, \"QUELBR\", \"ROUTING\", 1)\n"
      "{\n";
  if (plan.has_pic) source += "    External (\\_PIC, MethodObj)\n";
  for (const std::string& target : targets_of(plan))
    source += "    External (" + target + ", UnknownObj)\n";
  source += routing_writer(names) + value_writer(names);
  source += "    Method (" + names.main +
            ", 1, Serialized)\n    {\n        Local7 = Zero\n";
  for (std::size_t number = 0; number < plan.queries.size(); ++number)
    source += query_block(plan, names, number);
  source +=
      "        " +
      debug_record("\"" + plan.secret + "\"", "z", "ToHexString (Local7)") +
      "    }\n}\n";
  return source;
}
routing_scope scope_of(const node_index& index, const std::string& device,
                       const std::set<std::string>& routing_devices) {
  routing_scope scope;
  scope.device = device;
  scope.host_bridge = is_host_bridge(index, device);
  scope.has_address = index.has(device + "._ADR");
  scope.has_bus_number = index.has(device + "._BBN");
  scope.has_segment = index.has(device + "._SEG");
  if (scope.host_bridge) return scope;
  for (std::string above = parent_of(device); !above.empty();
       above = parent_of(above)) {
    if (routing_devices.contains(comparable(above)) ||
        is_host_bridge(index, above)) {
      scope.parent = above;
      return scope;
    }
  }
  // A _PRT with nothing above it that is PCI: taken as a host bridge's,
  // whose ID the listing does not show (a _HID method, say).
  scope.host_bridge = true;
  return scope;
}

void add_model_queries(session_plan& plan, acpi_model model,
                       const node_index& index) {
  for (std::size_t number = 0; number < plan.scopes.size(); ++number)
    plan.queries.push_back({query_kind::routing, model, number,
                            plan.scopes[number].device + "._PRT"});
  for (std::size_t number = 0; number < plan.links.size(); ++number) {
    const std::string& link = plan.links[number];
    if (index.has(link + "._STA"))
      plan.queries.push_back(
          {query_kind::status, model, number, link + "._STA"});
    plan.queries.push_back(
        {query_kind::resources, model, number, link + "._PRS"});
  }
}
}  // namespace

std::string model_words(bool has_pic, acpi_model model) {
  if (!has_pic) return "";
  return model == acpi_model::pic ? " in the PIC model" : " in the APIC model";
}

std::vector<acpi_model> plan_models(const session_plan& plan) {
  if (plan.has_pic) return {acpi_model::pic, acpi_model::apic};
  return {acpi_model::pic};
}

namespace {

// Sorts the listing's methods into the plan: each link device's _PRS, and
// the devices whose _PRT is read (returned in the listing's order); a name
// that cannot be asked, or a _PRT past the helper's last method, is
// refused.
std::vector<std::string> sort_methods(const std::vector<namespace_node>& nodes,
                                      const node_index& index,
                                      session_plan& plan) {
  std::vector<std::string> routing_devices;
  for (const namespace_node& node : nodes) {
    const bool routing = node.path.ends_with(routing_method);
    const bool resources = node.path.ends_with(resources_method);
    if (!routing && !resources) continue;
    if (!plain_path(node.path)) {
      plan.refused.push_back(node.path +
                             ": a name that cannot be written in ASL");
      continue;
    }
    const std::string device = parent_of(node.path);
    const namespace_node* owner = index.find(device);
    if (resources) {
      if (owner != nullptr && owner->type == "Device")
        plan.links.push_back(device);
      continue;
    }
    if (routing_devices.size() == most_routings) {
      plan.refused.push_back(node.path + ": more _PRT objects than are read");
      continue;
    }
    routing_devices.push_back(device);
  }
  return routing_devices;
}

// Where each _PRT's device sits: its _ADR, and a host bridge's _SEG and
// _BBN.
void add_scope_queries(session_plan& plan) {
  for (std::size_t number = 0; number < plan.scopes.size(); ++number) {
    const routing_scope& scope = plan.scopes[number];
    if (scope.has_address)
      plan.queries.push_back({query_kind::address, acpi_model::pic, number,
                              scope.device + "._ADR"});
    if (!scope.host_bridge) continue;
    if (scope.has_bus_number)
      plan.queries.push_back({query_kind::bus_number, acpi_model::pic, number,
                              scope.device + "._BBN"});
    if (scope.has_segment)
      plan.queries.push_back({query_kind::segment, acpi_model::pic, number,
                              scope.device + "._SEG"});
  }
}
}  // namespace

session_plan plan_session(const std::vector<namespace_node>& nodes,
                          std::string_view secret) {
  const node_index index(nodes);
  session_plan plan;
  plan.secret = secret;
  const namespace_node* pic = index.find("\\_PIC");
  plan.has_pic = pic != nullptr && pic->type == "Method";

  const std::vector<std::string> routing_devices =
      sort_methods(nodes, index, plan);
  std::set<std::string> routing_set;
  for (const std::string& device : routing_devices)
    routing_set.insert(comparable(device));
  for (const std::string& device : routing_devices)
    plan.scopes.push_back(scope_of(index, device, routing_set));
  // Without a _PRT, ACPI routes nothing and there is nothing to ask.
  if (plan.scopes.empty()) {
    plan.links.clear();
    return plan;
  }
  add_scope_queries(plan);
  for (acpi_model model : plan_models(plan))
    add_model_queries(plan, model, index);
  const helper_names names = pick_names(index, secret);
  plan.helper_method = names.main;
  plan.helper_source = helper_source(plan, names);
  return plan;
}

std::string session_script(const session_plan& plan, std::size_t first) {
  return listing_commands(plan.secret) + "evaluate " + plan.helper_method +
         " " + std::to_string(first) + "\n" + marker_command(plan.secret, 'C') +
         "\nquit\n";
}

std::vector<query_outcome> merge_runs(const session_plan& plan,
                                      const std::vector<helper_run>& runs) {
  std::vector<query_outcome> outcomes(plan.queries.size(),
                                      {{}, "acpiexec gave no answer"});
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
  for (const std::string& address : twice) paths.erase(address);
  return paths;
}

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
  if (!address || !pin || !index || (!linked && !value_at(record, 2)))
    return "holds an element of the wrong type";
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
  if (!plain_path(record.node)) return "refers to a node not listed";
  entry.link = record.node;
  return "";
}

// The entries of a _PRT's records: "p COUNT", then COUNT entries.
std::string read_entries(const std::vector<helper_record>& records,
                         std::vector<prt_entry>& entries) {
  if (records.empty()) return "the helper wrote nothing for it";
  if (records.front().kind == 't') return "_PRT returned no package";
  const std::optional<std::uint64_t> count = value_at(records.front(), 0);
  if (records.front().kind != 'p' || count != records.size() - 1)
    return "its entries do not match their count";
  for (std::size_t number = 1; number < records.size(); ++number) {
    prt_entry entry;
    const std::string error = read_entry(records[number], entry);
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
  if (record.values.empty()) return bytes;
  if (record.values.size() != 1) return std::nullopt;
  std::string_view text = record.values[0];
  constexpr unsigned most_byte = 0xFF;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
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
    prepare(answers.pic);
    prepare(answers.apic);
    for (std::size_t number = 0; number < plan_.queries.size(); ++number)
      take(plan_.queries[number],
           number < outcomes.size() ? outcomes[number]
                                    : query_outcome{{}, "no answer"},
           answers);
    if (!plan_.has_pic) answers.apic = answers.pic;
    return answers;
  }

 private:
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
