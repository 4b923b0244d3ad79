// SPDX-License-Identifier: MIT
#include "acpi_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "words.h"

namespace {

constexpr std::string_view routing_method = "._PRT";
constexpr std::string_view resources_method = "._PRS";
constexpr std::size_t name_segment_size = 4;
// The helper's methods are \QB00 to \QBFF, one for each _PRT.
constexpr std::size_t most_routings = 256;
constexpr std::size_t prt_entry_size = 4;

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

std::string helper_name(std::size_t number) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  constexpr unsigned digit_bits = 4;
  constexpr std::size_t digit_mask = 0x0F;
  return std::string("\\QB") + digits[(number >> digit_bits) & digit_mask] +
         digits[number & digit_mask];
}

// The helper table: a walker that stores each element of the package it
// is given to Debug, and for each _PRT a method that hands it the _PRT's
// value (a method's result, or a named package).
std::string helper_source(const std::vector<routing_scope>& scopes) {
  std::string source =
      "DefinitionBlock (\"\", \"SSDT\", 2, \"QUELBR\", \"ROUTING\", 1)\n"
      "{\n";
  for (const routing_scope& scope : scopes)
    source += "    External (" + scope.device + "._PRT, UnknownObj)\n";
  source +=
      "    Method (\\QBWK, 1, Serialized)\n"
      "    {\n"
      "        Local0 = SizeOf (Arg0)\n"
      "        Local1 = Zero\n"
      "        While (Local1 < Local0)\n"
      "        {\n"
      "            Debug = DerefOf (Arg0 [Local1])\n"
      "            Local1++\n"
      "        }\n"
      "    }\n";
  for (std::size_t number = 0; number < scopes.size(); ++number)
    source += "    Method (" + helper_name(number) +
              ", 0, Serialized)\n    {\n        \\QBWK (" +
              scopes[number].device + "._PRT)\n    }\n";
  source += "}\n";
  return source;
}

routing_scope scope_of(const node_index& index, const std::string& device,
                       const std::set<std::string>& routing_devices) {
  routing_scope scope;
  scope.device = device;
  scope.host_bridge = is_host_bridge(index, device);
  scope.has_address = index.has(device + "._ADR");
  scope.has_bus_number = index.has(device + "._BBN");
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
  if (plan.has_pic)
    plan.queries.push_back({query_kind::set_model, model, 0, "\\_PIC",
                            model == acpi_model::pic ? "0" : "1"});
  for (std::size_t number = 0; number < plan.scopes.size(); ++number)
    plan.queries.push_back(
        {query_kind::routing, model, number, helper_name(number), ""});
  for (std::size_t number = 0; number < plan.links.size(); ++number) {
    const std::string& link = plan.links[number];
    if (index.has(link + "._STA"))
      plan.queries.push_back(
          {query_kind::status, model, number, link + "._STA", ""});
    plan.queries.push_back(
        {query_kind::resources, model, number, link + "._PRS", ""});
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

// Where each _PRT's device sits: its _ADR, and a host bridge's _BBN.
void add_scope_queries(session_plan& plan) {
  for (std::size_t number = 0; number < plan.scopes.size(); ++number) {
    const routing_scope& scope = plan.scopes[number];
    if (scope.has_address)
      plan.queries.push_back({query_kind::address, acpi_model::pic, number,
                              scope.device + "._ADR", ""});
    if (scope.host_bridge && scope.has_bus_number)
      plan.queries.push_back({query_kind::bus_number, acpi_model::pic, number,
                              scope.device + "._BBN", ""});
  }
}

}  // namespace

session_plan plan_session(const std::vector<namespace_node>& nodes) {
  const node_index index(nodes);
  session_plan plan;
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
  plan.helper_source = helper_source(plan.scopes);
  add_scope_queries(plan);
  for (acpi_model model : plan_models(plan))
    add_model_queries(plan, model, index);
  return plan;
}

std::string session_script(const session_plan& plan) {
  std::string script = "find ????\n";
  for (const acpi_query& query : plan.queries) {
    script += "evaluate " + query.target;
    if (!query.argument.empty()) script += " " + query.argument;
    script += '\n';
  }
  script += "quit\n";
  return script;
}

namespace {

std::string evaluation_error(const evaluation* answer) {
  if (answer == nullptr) return "acpiexec gave no answer";
  switch (answer->status) {
    case evaluation_status::failed:
      return answer->error.empty() ? std::string("failed") : answer->error;
    case evaluation_status::unfinished:
      return "the evaluation did not finish";
    default:
      return "";
  }
}

// The entries the helper printed: packages of an address (device in the
// high word), a pin, a source (a link device, or 0) and an index.
std::string read_entries(const evaluation& answer,
                         const std::map<std::string, std::string>& paths,
                         std::vector<prt_entry>& entries) {
  std::size_t number = 0;
  for (const std::vector<debug_element>& package :
       debug_packages(answer.debug)) {
    const std::string where = "entry " + std::to_string(number++) + " ";
    if (package.size() != prt_entry_size)
      return where + "is not a package of four elements";
    const debug_element& address = package[0];
    const debug_element& pin = package[1];
    const debug_element& source = package[2];
    const debug_element& index = package[3];
    if (!address.integer || !pin.integer || !index.integer ||
        (!source.integer && !source.node_address))
      return where + "holds an element of the wrong type";
    prt_entry entry;
    entry.device =
        static_cast<std::uint32_t>(*address.integer >> adr_device_shift);
    if (entry.device >= pci_device_count || *pin.integer >= pin_count)
      return where + "names no PCI device pin";
    entry.pin = static_cast<std::uint32_t>(*pin.integer);
    entry.index = *index.integer;
    if (source.node_address) {
      auto path = paths.find(*source.node_address);
      if (path == paths.end()) return where + "refers to a node not listed";
      entry.link = path->second;
    } else if (*source.integer != 0) {
      return where + "has a source that is neither a name nor 0";
    }
    entries.push_back(std::move(entry));
  }
  return "";
}

class answer_reader {
 public:
  answer_reader(const session_plan& plan, const session_output& output)
      : plan_(plan), output_(output) {
    for (const namespace_node& node : output.nodes)
      paths_.emplace(node.address, node.path);
  }

  session_answers read() {
    session_answers answers;
    answers.scopes.resize(plan_.scopes.size());
    prepare(answers.pic);
    prepare(answers.apic);
    for (const acpi_query& query : plan_.queries)
      take(query, next_answer(query), answers);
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

  // The evaluation that answers `query`: the next one, if it names the
  // query's target.  One that is missing (acpiexec stopped) answers none.
  const evaluation* next_answer(const acpi_query& query) {
    if (next_ >= output_.evaluations.size()) return nullptr;
    const evaluation& candidate = output_.evaluations[next_];
    if (comparable(candidate.path) != comparable(query.target)) return nullptr;
    ++next_;
    return &candidate;
  }

  void take(const acpi_query& query, const evaluation* answer,
            session_answers& answers) {
    model_answers& model =
        query.model == acpi_model::pic ? answers.pic : answers.apic;
    const std::string error = evaluation_error(answer);
    switch (query.kind) {
      case query_kind::set_model:
        if (!error.empty()) model.model_error = "\\_PIC: " + error;
        return;
      case query_kind::routing:
        take_routing(answer, error, model.routings.at(query.subject));
        return;
      case query_kind::status:
        take_status(answer, error, model.links.at(query.subject));
        return;
      case query_kind::resources:
        take_resources(answer, error, model.links.at(query.subject));
        return;
      case query_kind::address:
      case query_kind::bus_number:
        take_placement(query, answer, error, answers.scopes.at(query.subject));
        return;
    }
  }

  // Each take_ reads `answer`, given that `error` (evaluation_error's) is
  // empty; with an error it records that alone.
  void take_routing(const evaluation* answer, std::string error,
                    routing_answer& routing) const {
    if (error.empty()) error = read_entries(*answer, paths_, routing.entries);
    if (!error.empty()) routing.entries.clear();
    routing.error = error;
  }

  static void take_status(const evaluation* answer, std::string error,
                          link_answer& link) {
    if (error.empty() && !answer->integer) error = "_STA returned no integer";
    link.status_error = error;
    if (error.empty()) link.status = answer->integer;
  }

  static void take_resources(const evaluation* answer, std::string error,
                             link_answer& link) {
    if (error.empty() && !answer->buffer) error = "_PRS returned no buffer";
    if (error.empty()) {
      resource_decoding decoded = decode_interrupts(*answer->buffer);
      error = decoded.error;
      link.interrupts = std::move(decoded.interrupts);
    }
    link.resources_error = error;
  }

  // A _PRT device's _ADR, or a host bridge's _BBN.
  static void take_placement(const acpi_query& query, const evaluation* answer,
                             std::string error, scope_answer& scope) {
    if (error.empty() && !answer->integer) error = "returned no integer";
    if (!error.empty()) {
      scope.error = query.target + ": " + error;
      return;
    }
    (query.kind == query_kind::address ? scope.address : scope.bus_number) =
        answer->integer;
  }

  const session_plan& plan_;
  const session_output& output_;
  std::map<std::string, std::string> paths_;  // node address to path
  std::size_t next_ = 0;
};

}  // namespace

const model_answers& answers_in(const session_answers& answers,
                                acpi_model model) {
  return model == acpi_model::pic ? answers.pic : answers.apic;
}

session_answers read_answers(const session_plan& plan,
                             const session_output& output) {
  return answer_reader(plan, output).read();
}
