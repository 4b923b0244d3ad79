// SPDX-License-Identifier: MIT
#include "acpi_scopes.h"

#include "text_format.h"

namespace {

constexpr std::uint64_t device_mask = 0x1F;
constexpr std::uint64_t function_mask = 0x07;

// What the walk up from a scope to its host bridge reads.
struct scope_tree {
  const session_plan& plan;
  const std::vector<scope_answer>& answers;
  std::span<const pci_function> functions;
};

std::optional<std::uint8_t> bus_of(const scope_tree& tree, std::size_t scope,
                                   unsigned depth);

// The index of the scope of `device`; the plan's scope count if none.
std::size_t scope_named(const session_plan& plan, const std::string& device) {
  for (std::size_t index = 0; index < plan.scopes.size(); ++index)
    if (plan.scopes[index].device == device) return index;
  return plan.scopes.size();
}

// The bus a bridge's device sits on: the bus behind its parent, or 0 when
// its parent has no _PRT of its own.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a scope, how deep
std::optional<std::uint8_t> bus_above(const scope_tree& tree, std::size_t scope,
                                      unsigned depth) {
  const std::size_t parent =
      scope_named(tree.plan, tree.plan.scopes[scope].parent);
  if (parent == tree.plan.scopes.size()) return 0;
  return bus_of(tree, parent, depth + 1);
}

// Where a bridge's _PRT device sits on PCI: its _ADR on the bus of the
// device above it (a host bridge's, or another bridge's secondary bus);
// none where either is unknown.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a scope, how deep
std::optional<pci_address> bridge_at(const scope_tree& tree, std::size_t scope,
                                     unsigned depth) {
  const std::optional<std::uint64_t> address = tree.answers.at(scope).address;
  if (!address || depth >= tree.plan.scopes.size()) return std::nullopt;
  const std::optional<std::uint8_t> bus = bus_above(tree, scope, depth);
  if (!bus) return std::nullopt;
  return pci_address{
      .bus = *bus,
      .device = static_cast<std::uint8_t>((*address >> adr_device_shift) &
                                          device_mask),
      .function = static_cast<std::uint8_t>(*address & function_mask)};
}

// The secondary bus of the bridge function at `address`, if present.
std::optional<std::uint8_t> secondary_bus(
    std::span<const pci_function> functions, const pci_address& address) {
  for (const pci_function& function : functions)
    if (function.address == address && function.bridge)
      return function.bridge->secondary;
  return std::nullopt;
}

// The host bridge scope above `scope` (or itself); none past the plan's
// depth or where a parent has no _PRT of its own (taken as bus 0's).
std::optional<std::size_t> host_of(const scope_tree& tree, std::size_t scope) {
  for (std::size_t depth = 0; depth <= tree.plan.scopes.size(); ++depth) {
    if (tree.plan.scopes.at(scope).host_bridge) return scope;
    const std::size_t parent =
        scope_named(tree.plan, tree.plan.scopes[scope].parent);
    if (parent == tree.plan.scopes.size()) return std::nullopt;
    scope = parent;
  }
  return std::nullopt;
}

// Whether the table can describe a scope's pins: on segment 0, under a
// _BBN within a segment's buses.
bool comparable_scope(const scope_tree& tree, std::size_t scope) {
  const std::optional<std::size_t> host = host_of(tree, scope);
  if (!host) return true;
  const scope_answer& answer = tree.answers.at(*host);
  return answer.segment.value_or(0) == 0 &&
         answer.bus_number.value_or(0) <= most_bus_number;
}

// The bus behind a _PRT's device: a host bridge's _BBN (0 without one),
// or the secondary bus of the bridge function at its address.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a scope, how deep
std::optional<std::uint8_t> bus_of(const scope_tree& tree, std::size_t scope,
                                   unsigned depth) {
  if (!comparable_scope(tree, scope)) return std::nullopt;
  if (tree.plan.scopes.at(scope).host_bridge)
    return static_cast<std::uint8_t>(
        tree.answers.at(scope).bus_number.value_or(0));
  const std::optional<pci_address> bridge = bridge_at(tree, scope, depth);
  if (!bridge) return std::nullopt;
  return secondary_bus(tree.functions, *bridge);
}

// A row label's part before the device number: "00:" for a known bus;
// behind a bridge whose bus is not known, "00:06.0/" or the bridge's
// ACPI path and "/".
std::string prefix_of(const scope_tree& tree, std::size_t scope,
                      std::optional<std::uint8_t> bus) {
  if (bus) return hex(*bus, 2) + ":";
  const scope_answer& answer = tree.answers.at(scope);
  constexpr std::uint64_t most_segment = 0xFFFF;
  if (tree.plan.scopes[scope].host_bridge &&
      answer.segment.value_or(0) <= most_segment &&
      answer.bus_number.value_or(0) <= most_bus_number)
    return hex(static_cast<unsigned>(answer.segment.value_or(0)), 4) + ":" +
           hex(static_cast<unsigned>(answer.bus_number.value_or(0)), 2) + ":";
  const std::optional<pci_address> bridge = bridge_at(tree, scope, 0);
  if (!bridge) return tree.plan.scopes[scope].device + "/";
  return bus_device(bridge->bus, bridge->device) + "." +
         hex(bridge->function, 1) + "/";
}

}  // namespace

std::vector<scope_place> place_scopes(const session_plan& plan,
                                      const std::vector<scope_answer>& answers,
                                      std::span<const pci_function> functions) {
  const scope_tree tree{plan, answers, functions};
  std::vector<scope_place> places;
  bool has_bus_zero = false;
  for (std::size_t index = 0; index < plan.scopes.size(); ++index) {
    const std::optional<std::uint8_t> bus = bus_of(tree, index, 0);
    has_bus_zero = has_bus_zero || bus == 0;
    places.push_back({bus, prefix_of(tree, index, bus), index,
                      comparable_scope(tree, index)});
  }
  if (!has_bus_zero)
    places.insert(places.begin(), scope_place{0, "00:", {}, true});
  return places;
}
