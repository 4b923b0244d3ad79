// SPDX-License-Identifier: MIT
#include "session_plan.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "helper_table_asl.h"

namespace {

constexpr std::string_view routing_method = "._PRT";
constexpr std::string_view resources_method = "._PRS";
// The most _PRT objects and link devices read: more than any machine has.
constexpr std::size_t most_routings = 256;
constexpr std::size_t most_links = 256;

// The IDs of a PCI host bridge, as an EISA ID integer (what find prints
// for an integer _HID or _CID) and as a string.
constexpr std::array<std::string_view, 4> host_bridge_ids = {
    "080AD041", "030AD041", "\"PNP0A08\"", "\"PNP0A03\""};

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

// The listing's nodes by path, looked up as acpiexec writes paths.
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

// Names "\QXYZ" the firmware's namespace does not hold, picked from a
// random start, so that a firmware cannot have them ready.  The start is
// not drawn from the secret: the names are in the helper table, which the
// firmware can read.
helper_names pick_names(const node_index& index, std::uint64_t name_start) {
  constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t name_count =
      letters.size() * letters.size() * letters.size();
  auto number = static_cast<std::size_t>(name_start % name_count);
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

// Where the _PRT of `device` sits: on a host bridge, or below the nearest
// device above it that has a _PRT or is a host bridge.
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

// The routing of every _PRT and the status and resources of every link
// device, asked in `model`.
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
// that cannot be asked, or a _PRT or link device past the most read, is
// refused.
std::vector<std::string> sort_methods(const std::vector<namespace_node>& nodes,
                                      const node_index& index,
                                      session_plan& plan) {
  std::vector<std::string> routing_devices;
  for (const namespace_node& node : nodes) {
    const bool routing = node.path.ends_with(routing_method);
    const bool resources = node.path.ends_with(resources_method);
    if (!routing && !resources) continue;
    if (!plain_acpi_path(node.path)) {
      plan.refused.push_back(node.path +
                             ": a name that cannot be written in ASL");
      continue;
    }
    const std::string device = parent_of(node.path);
    const namespace_node* owner = index.find(device);
    if (resources) {
      if (owner == nullptr || owner->type != "Device") continue;
      if (plan.links.size() == most_links)
        plan.refused.push_back(node.path + ": more link devices than are read");
      else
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
                          std::string_view secret, std::uint64_t name_start) {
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
  const helper_names names = pick_names(index, name_start);
  plan.helper_method = names.main;
  plan.helper_source = helper_table_asl(plan, names);
  return plan;
}

std::string session_script(const session_plan& plan, std::size_t first) {
  return listing_commands(plan.secret) + "evaluate " + plan.helper_method +
         " " + std::to_string(first) + " \"" + plan.secret + "\"\n" +
         marker_command(plan.secret, 'C') + "\nquit\n";
}
