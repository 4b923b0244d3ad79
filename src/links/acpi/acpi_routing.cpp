// SPDX-License-Identifier: MIT
#include "acpi_routing.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <map>
#include <utility>

#include "join.h"
#include "words.h"

namespace {

constexpr unsigned bus_count = 256;
constexpr std::size_t device_count = 32;
constexpr unsigned device_shift = 16;
constexpr std::uint64_t device_mask = 0x1F;
constexpr std::uint64_t function_mask = 0x07;

const model_answers& model_of(const session_answers& answers,
                              acpi_model model) {
  return model == acpi_model::pic ? answers.pic : answers.apic;
}

// " in the PIC model", or nothing where the firmware has one model only.
std::string model_words(bool has_pic, acpi_model model) {
  if (!has_pic) return "";
  return model == acpi_model::pic ? " in the PIC model" : " in the APIC model";
}

std::string fill_words(std::span<const unsigned> values) {
  std::string text;
  for (unsigned value : values) {
    if (!text.empty()) text += ", ";
    text += "0x" + hex(value, 2);
  }
  return text;
}

// Where the rows of one _PRT sit: the bus behind its device, where known.
struct row_group {
  std::optional<std::uint8_t> bus;
  std::string prefix;                // the label before the device number
  std::optional<std::size_t> scope;  // none: ACPI has no _PRT for bus 0
};

class comparer {
 public:
  comparer(const routing_table& table, std::span<const pci_function> functions,
           const session_plan& plan, std::span<const acpi_fill> fills)
      : table_(table),
        functions_(functions),
        plan_(plan),
        fills_(fills),
        base_(fills.front().answers) {}

  acpi_comparison run() {
    result_.has_pic = plan_.has_pic;
    for (const acpi_fill& fill : fills_)
      result_.fill_values.push_back(fill.value);
    find_varying();
    find_unreadable();
    for (const row_group& group : groups()) add_rows(group);
    attach_functions();
    judge_rows();
    return std::move(result_);
  }

 private:
  std::vector<acpi_model> models() const {
    if (plan_.has_pic) return {acpi_model::pic, acpi_model::apic};
    return {acpi_model::pic};
  }

  void find_varying();
  void find_varying_in(acpi_model model);
  void find_unreadable();
  std::vector<row_group> groups();
  std::optional<pci_address> bridge_at(std::size_t scope, unsigned depth);
  std::optional<std::uint8_t> bus_of(std::size_t scope, unsigned depth);
  std::string prefix_of(std::size_t scope, std::optional<std::uint8_t> bus);
  void add_rows(const row_group& group);
  acpi_side side_for(const row_group& group, acpi_model model,
                     std::uint32_t device, unsigned pin) const;
  void attach_functions();
  void judge_rows();

  const routing_table& table_;
  std::span<const pci_function> functions_;
  const session_plan& plan_;
  std::span<const acpi_fill> fills_;
  const session_answers& base_;
  // By model (0: PIC, 1: APIC), which _PRTs and links change with the fill.
  std::array<std::vector<bool>, 2> routing_varies_;
  std::array<std::vector<bool>, 2> link_varies_;
  std::vector<bool> scope_varies_;
  acpi_comparison result_;
};

std::size_t model_number(acpi_model model) {
  return model == acpi_model::pic ? 0 : 1;
}

// "... changes with what the simulated registers hold (filled with 0x00,
// 0xff, 0x5a): ..." for a subject and a consequence.
// NOLINTNEXTLINE(*-easily-swappable-parameters): what changes, then the fills
std::string varying_words(const std::string& subject, const std::string& fills,
                          const char* consequence) {
  std::string text = subject;
  text += " with what the simulated registers hold (filled with ";
  text += fills;
  text += "): ";
  text += consequence;
  return text;
}

// A link's _STA reads the router's register on most boards, so its
// changing says nothing; what it offers (_PRS) should not change.
bool offers_differ(const link_answer& first, const link_answer& second) {
  return first.interrupts != second.interrupts ||
         first.resources_error != second.resources_error;
}

void comparer::find_varying() {
  scope_varies_.assign(plan_.scopes.size(), false);
  for (std::size_t index = 0; index < plan_.scopes.size(); ++index)
    for (const acpi_fill& fill : fills_)
      if (fill.answers.scopes.at(index) != base_.scopes.at(index))
        scope_varies_[index] = true;
  for (acpi_model model : models()) find_varying_in(model);
}

void comparer::find_varying_in(acpi_model model) {
  const std::string fills = fill_words(result_.fill_values);
  const model_answers& shown = model_of(base_, model);
  std::vector<bool>& routings = routing_varies_.at(model_number(model));
  std::vector<bool>& links = link_varies_.at(model_number(model));
  routings.assign(shown.routings.size(), false);
  links.assign(shown.links.size(), false);
  for (const acpi_fill& fill : fills_) {
    const model_answers& other = model_of(fill.answers, model);
    for (std::size_t index = 0; index < routings.size(); ++index)
      routings[index] = routings[index] || scope_varies_[index] ||
                        other.routings.at(index) != shown.routings[index];
    for (std::size_t index = 0; index < links.size(); ++index)
      links[index] = links[index] ||
                     offers_differ(other.links.at(index), shown.links[index]);
  }
  const std::string where = model_words(plan_.has_pic, model);
  for (std::size_t index = 0; index < routings.size(); ++index)
    if (routings[index])
      result_.varying.push_back(
          {shown.routings[index].prt,
           varying_words("its routing" + where + " changes", fills,
                         "it depends on the hardware and is not compared")});
  for (std::size_t index = 0; index < links.size(); ++index)
    if (links[index])
      result_.varying.push_back(
          {shown.links[index].device,
           varying_words("the IRQs its _PRS offers" + where + " change", fills,
                         "its IRQs are not compared")});
}

void comparer::find_unreadable() {
  for (std::size_t index = 0; index < plan_.refused.size(); ++index)
    result_.unreadable.push_back({plan_.refused[index], "not evaluated"});
  for (std::size_t index = 0; index < base_.scopes.size(); ++index)
    if (!base_.scopes[index].error.empty())
      result_.unreadable.push_back(
          {plan_.scopes[index].device, base_.scopes[index].error});
  for (acpi_model model : models()) {
    const model_answers& shown = model_of(base_, model);
    const std::string where = model_words(plan_.has_pic, model);
    if (!shown.model_error.empty())
      result_.unreadable.push_back({"\\_PIC", shown.model_error + where});
    for (const routing_answer& routing : shown.routings)
      if (!routing.error.empty())
        result_.unreadable.push_back({routing.prt, routing.error + where});
    for (const link_answer& link : shown.links) {
      if (!link.status_error.empty())
        result_.unreadable.push_back(
            {link.device + "._STA", link.status_error + where});
      if (!link.resources_error.empty())
        result_.unreadable.push_back(
            {link.device + "._PRS", link.resources_error + where});
    }
  }
}

std::size_t scope_named(const session_plan& plan, const std::string& device) {
  for (std::size_t index = 0; index < plan.scopes.size(); ++index)
    if (plan.scopes[index].device == device) return index;
  return plan.scopes.size();
}

// Where a bridge's _PRT device sits on PCI: its _ADR on the bus of the
// device above it (a host bridge's, or another bridge's secondary bus);
// none where either is unknown.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): scope, then depth
std::optional<pci_address> comparer::bridge_at(std::size_t scope,
                                               unsigned depth) {
  const scope_answer& answer = base_.scopes.at(scope);
  if (!answer.address || depth >= plan_.scopes.size()) return std::nullopt;
  const std::size_t parent = scope_named(plan_, plan_.scopes[scope].parent);
  const std::optional<std::uint8_t> parent_bus =
      parent < plan_.scopes.size() ? bus_of(parent, depth + 1)
                                   : std::optional<std::uint8_t>(0);
  if (!parent_bus) return std::nullopt;
  return pci_address{
      .bus = *parent_bus,
      .device = static_cast<std::uint8_t>((*answer.address >> device_shift) &
                                          device_mask),
      .function = static_cast<std::uint8_t>(*answer.address & function_mask)};
}

// The bus behind a _PRT's device: a host bridge's _BBN (0 without one),
// or the secondary bus of the bridge function at its address.  Unknown
// without the functions, or where that address is.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): scope, then depth
std::optional<std::uint8_t> comparer::bus_of(std::size_t scope,
                                             unsigned depth) {
  if (plan_.scopes.at(scope).host_bridge)
    return static_cast<std::uint8_t>(
        base_.scopes.at(scope).bus_number.value_or(0));
  const std::optional<pci_address> bridge = bridge_at(scope, depth);
  if (!bridge) return std::nullopt;
  for (const pci_function& function : functions_)
    if (function.address == *bridge && function.bridge)
      return function.bridge->secondary;
  return std::nullopt;
}

// A row label's part before the device number: "00:" for a known bus;
// behind a bridge whose bus is not known, "00:06.0/" or the bridge's
// ACPI path and "/".
std::string comparer::prefix_of(std::size_t scope,
                                std::optional<std::uint8_t> bus) {
  if (bus) return hex(*bus, 2) + ":";
  const std::optional<pci_address> bridge = bridge_at(scope, 0);
  if (!bridge) return plan_.scopes[scope].device + "/";
  return bus_device(bridge->bus, bridge->device) + "." +
         hex(bridge->function, 1) + "/";
}

std::vector<row_group> comparer::groups() {
  std::vector<row_group> found;
  bool has_bus_zero = false;
  for (std::size_t index = 0; index < plan_.scopes.size(); ++index) {
    const std::optional<std::uint8_t> bus = bus_of(index, 0);
    has_bus_zero = has_bus_zero || bus == 0;
    found.push_back({bus, prefix_of(index, bus), index});
  }
  if (!has_bus_zero) found.insert(found.begin(), row_group{0, "00:", {}});
  return found;
}

acpi_side comparer::side_for(const row_group& group, acpi_model model,
                             std::uint32_t device, unsigned pin) const {
  acpi_side side;
  if (!group.scope) return side;
  const std::size_t scope = *group.scope;
  const model_answers& answers = model_of(base_, model);
  const routing_answer& routing = answers.routings.at(scope);
  if (!routing.error.empty()) {
    side.what = acpi_side::kind::unreadable;
    return side;
  }
  if (routing_varies_.at(model_number(model)).at(scope) ||
      scope_varies_[scope]) {
    side.what = acpi_side::kind::varies;
    return side;
  }
  auto entry =
      std::find_if(routing.entries.begin(), routing.entries.end(),
                   [&](const prt_entry& candidate) {
                     return candidate.device == device && candidate.pin == pin;
                   });
  if (entry == routing.entries.end()) return side;
  side.index = entry->index;
  if (!entry->link) {
    side.what = acpi_side::kind::gsi;
    side.irqs =
        std::vector<std::uint32_t>{static_cast<std::uint32_t>(entry->index)};
    return side;
  }
  side.what = acpi_side::kind::link;
  side.link = *entry->link;
  for (std::size_t index = 0; index < answers.links.size(); ++index) {
    const link_answer& link = answers.links[index];
    if (link.device != side.link) continue;
    if (link.resources_error.empty() &&
        !link_varies_.at(model_number(model)).at(index)) {
      side.irqs = offered_irqs(link.interrupts);
      side.signalling = signalling(link.interrupts);
    }
  }
  return side;
}

void comparer::add_rows(const row_group& group) {
  // Every (device, pin) that the table routes on the group's bus, or that
  // ACPI lists in either model.
  std::bitset<device_count * pin_count> wanted;
  if (group.bus)
    for (const table_entry& entry : table_.entries)
      if (entry.bus == *group.bus)
        for (unsigned pin = 0; pin < pin_count; ++pin)
          if (entry.pins.at(pin).link != 0)
            wanted.set(entry.device % device_count * pin_count + pin);
  if (group.scope)
    for (acpi_model model : models())
      for (const prt_entry& entry :
           model_of(base_, model).routings.at(*group.scope).entries)
        wanted.set(std::size_t{entry.device} * pin_count + entry.pin);
  for (unsigned key = 0; key < wanted.size(); ++key) {
    if (!wanted.test(key)) continue;
    acpi_row row;
    row.device_number = static_cast<std::uint8_t>(key / pin_count);
    const unsigned pin = key % pin_count;
    row.pin = pin_letter(pin);
    row.bus = group.bus;
    row.device = group.prefix + hex(row.device_number, 2);
    if (group.bus)
      for (std::size_t index = 0; index < table_.entries.size(); ++index) {
        const table_entry& entry = table_.entries[index];
        if (entry.bus != *group.bus || entry.device != row.device_number)
          continue;
        row.entry = index;
        row.link = entry.pins.at(pin).link;
        row.bitmap = entry.pins.at(pin).bitmap;
        break;
      }
    row.pic = side_for(group, acpi_model::pic, row.device_number, pin);
    row.apic = plan_.has_pic
                   ? side_for(group, acpi_model::apic, row.device_number, pin)
                   : row.pic;
    result_.rows.push_back(std::move(row));
  }
}

// Each function with a pin goes on the row of its bus, device and pin, or,
// where there is none, up through the bridge its bus lies behind (as the
// join finds it), its pin swizzled, until a row holds it.
void comparer::attach_functions() {
  auto row_at = [&](const pci_address& address, unsigned pin) {
    return std::find_if(result_.rows.begin(), result_.rows.end(),
                        [&](const acpi_row& row) {
                          return row.bus == address.bus &&
                                 row.device_number == address.device &&
                                 row.pin == pin_letter(pin);
                        });
  };
  for (std::size_t index = 0; index < functions_.size(); ++index) {
    const pci_function& function = functions_[index];
    if (function.interrupt_pin == 0 || function.interrupt_pin > pin_count ||
        function.address.domain != 0)
      continue;
    pci_address here = function.address;
    unsigned pin = function.interrupt_pin - 1U;
    // Each step goes to a bridge on a lower bus, so 256 steps end any walk.
    for (unsigned step = 0; step < bus_count; ++step) {
      auto row = row_at(here, pin);
      if (row != result_.rows.end()) {
        row->functions.push_back(index);
        break;
      }
      const std::optional<std::size_t> bridge =
          upstream_bridge(functions_, here);
      if (!bridge) break;
      pin = swizzle(pin, here.device);
      here = functions_[*bridge].address;
    }
  }
}

// What a side is paired by: its link device, or its interrupt.
std::string side_key(const acpi_side& side) {
  if (side.what == acpi_side::kind::gsi)
    return "GSI " + std::to_string(side.index);
  return side.link;
}

bool routes(const acpi_side& side) {
  return side.what == acpi_side::kind::link ||
         side.what == acpi_side::kind::gsi;
}

// Each table link with the ACPI line most of its pins are on, and each
// ACPI line with the table link most of its pins have; ties go to the
// first seen.
struct pairing {
  std::map<std::uint8_t, std::string> acpi_of;
  std::map<std::string, std::uint8_t> table_of;
};

pairing pair_links(std::span<const acpi_row> rows, acpi_side acpi_row::*model) {
  std::map<std::pair<std::uint8_t, std::string>, unsigned> counts;
  std::vector<std::pair<std::uint8_t, std::string>> order;
  for (const acpi_row& row : rows) {
    const acpi_side& side = row.*model;
    if (row.link == 0 || !routes(side)) continue;
    auto key = std::pair{row.link, side_key(side)};
    if (counts[key]++ == 0) order.push_back(key);
  }
  pairing result;
  std::map<std::uint8_t, unsigned> best_acpi;
  std::map<std::string, unsigned> best_table;
  for (const auto& key : order) {
    const unsigned count = counts[key];
    if (count > best_acpi[key.first]) {
      best_acpi[key.first] = count;
      result.acpi_of[key.first] = key.second;
    }
    if (count > best_table[key.second]) {
      best_table[key.second] = count;
      result.table_of[key.second] = key.first;
    }
  }
  return result;
}

std::optional<agreement> judge(const acpi_row& row, const acpi_side& side,
                               const pairing& pairs) {
  switch (side.what) {
    case acpi_side::kind::unreadable:
      return std::nullopt;
    case acpi_side::kind::varies:
      return agreement::depends_on_hardware;
    case acpi_side::kind::none:
      return row.link != 0 ? std::optional(agreement::table_only)
                           : std::nullopt;
    default:
      break;
  }
  if (row.link == 0) return agreement::acpi_only;
  const std::string key = side_key(side);
  const bool same =
      pairs.acpi_of.at(row.link) == key && pairs.table_of.at(key) == row.link;
  return same ? agreement::same_line : agreement::differs;
}

// The worst of the models' verdicts: a pin that depends on the hardware
// in one of them, or differs in one, does so.
std::optional<agreement> worst(std::optional<agreement> first,
                               std::optional<agreement> second) {
  if (!first) return second;
  if (!second) return first;
  constexpr std::array<agreement, 5> order = {
      agreement::depends_on_hardware, agreement::differs, agreement::acpi_only,
      agreement::table_only, agreement::same_line};
  for (agreement value : order)
    if (*first == value || *second == value) return value;
  return first;
}

void comparer::judge_rows() {
  const pairing pic = pair_links(result_.rows, &acpi_row::pic);
  const pairing apic = pair_links(result_.rows, &acpi_row::apic);
  for (acpi_row& row : result_.rows)
    row.agree = worst(judge(row, row.pic, pic), judge(row, row.apic, apic));
}

}  // namespace

const char* agreement_name(agreement value) {
  switch (value) {
    case agreement::same_line:
      return "same-line";
    case agreement::differs:
      return "differs";
    case agreement::table_only:
      return "table-only";
    case agreement::acpi_only:
      return "acpi-only";
    case agreement::depends_on_hardware:
      return "depends-on-hardware";
  }
  return "?";
}

acpi_comparison compare_with_acpi(const routing_table& table,
                                  std::span<const pci_function> functions,
                                  const session_plan& plan,
                                  std::span<const acpi_fill> fills) {
  return comparer(table, functions, plan, fills).run();
}

namespace {

// A pairing key ("GSI 16" or a link device's path) for a person.
std::string key_words(const std::string& key) {
  if (key.starts_with("GSI "))
    return "global system interrupt " + key.substr(4);
  return key;
}

class acpi_checker {
 public:
  acpi_checker(std::span<const pci_function> functions,
               const acpi_comparison& comparison, bool devices_known)
      : functions_(functions),
        comparison_(comparison),
        devices_known_(devices_known),
        pic_(pair_links(comparison.rows, &acpi_row::pic)),
        apic_(pair_links(comparison.rows, &acpi_row::apic)) {}

  std::vector<finding> run() && {
    for (const acpi_row& row : comparison_.rows) {
      check_differs(row, acpi_model::pic);
      if (comparison_.has_pic) check_differs(row, acpi_model::apic);
    }
    check_acpi_only();
    for (const acpi_row& row : comparison_.rows)
      if (row.agree == agreement::table_only)
        add(severity::note, finding_code::table_only, pin_place(row),
            "the table routes the pin on " + link_name(row.link) +
                ", ACPI does not: with ACPI an OS finds no interrupt for it");
    check_bitmaps();
    for (const acpi_problem& problem : comparison_.varying)
      add(severity::note, finding_code::acpi_depends_on_hardware, problem.where,
          problem.message);
    for (const acpi_problem& problem : comparison_.unreadable)
      add(severity::warning, finding_code::acpi_unreadable, problem.where,
          "could not be evaluated: " + problem.message);
    std::ranges::stable_sort(found_, {}, &finding::level);
    return std::move(found_);
  }

 private:
  void add(severity level, finding_code code, std::string where,
           std::string message) {
    found_.push_back({level, code, std::move(where), std::move(message)});
  }

  static std::string pin_place(const acpi_row& row) {
    return row.device + " " + row.pin;
  }

  void check_differs(const acpi_row& row, acpi_model model) {
    const bool pic = model == acpi_model::pic;
    const acpi_side& side = pic ? row.pic : row.apic;
    const pairing& pairs = pic ? pic_ : apic_;
    if (judge(row, side, pairs) != agreement::differs) return;
    // Either the table's link goes with another ACPI line, or this ACPI
    // line goes with another table link: say the one that breaks.
    const std::string key = side_key(side);
    const std::string& partner = pairs.acpi_of.at(row.link);
    const std::string reason =
        partner != key
            ? link_name(row.link) + " goes with " + key_words(partner)
            : key_words(key) + " goes with the table's " +
                  link_name(pairs.table_of.at(key));
    add(severity::warning, finding_code::acpi_differs, pin_place(row),
        "ACPI" + model_words(comparison_.has_pic, model) + " puts the pin on " +
            key_words(key) + ", the table on " + link_name(row.link) +
            ", but " + reason +
            ": an OS gets another line with ACPI than without");
  }

  // With the functions known, each present function that only ACPI
  // routes; without them, the device numbers.
  void check_acpi_only() {
    std::vector<std::string> devices;
    for (const acpi_row& row : comparison_.rows) {
      if (row.agree != agreement::acpi_only) continue;
      const acpi_side& side = routes(row.pic) ? row.pic : row.apic;
      if (!devices_known_) {
        if (devices.empty() || devices.back() != row.device)
          devices.push_back(row.device);
        continue;
      }
      for (std::size_t index : row.functions)
        add(severity::warning, finding_code::acpi_only,
            format_address(functions_[index].address),
            "ACPI routes its pin (" + pin_place(row) + ", on " +
                key_words(side_key(side)) +
                ") but the table has no link for it: it gets no interrupt"
                " with acpi=off");
    }
    if (devices.empty()) return;
    std::string list;
    for (const std::string& device : devices) {
      if (!list.empty()) list += ' ';
      list += device;
    }
    add(severity::warning, finding_code::acpi_only, "table",
        "ACPI routes pins of devices the table has no link for (" + list +
            "): a function there gets no interrupt with acpi=off");
  }

  // In the PIC model (the only one whose IRQs a bitmap describes), the
  // IRQs an ACPI link offers that the table's bitmap for the pin forbids,
  // gathered for each pair of table link and ACPI link.
  void check_bitmaps() {
    std::map<std::pair<std::uint8_t, std::string>,
             std::pair<std::uint16_t, std::uint16_t>>
        outside;
    std::vector<std::pair<std::uint8_t, std::string>> order;
    for (const acpi_row& row : comparison_.rows) {
      if (row.link == 0 || row.pic.what != acpi_side::kind::link ||
          !row.pic.irqs)
        continue;
      std::uint16_t forbidden = 0;
      for (std::uint32_t irq : *row.pic.irqs)
        if (irq < legacy_irq_count && ((row.bitmap >> irq) & 1U) == 0)
          forbidden = static_cast<std::uint16_t>(forbidden | (1U << irq));
      if (forbidden == 0) continue;
      auto key = std::pair{row.link, row.pic.link};
      auto [place, added] = outside.try_emplace(
          key, std::pair<std::uint16_t, std::uint16_t>{0, 0});
      if (added) order.push_back(key);
      place->second.first =
          static_cast<std::uint16_t>(place->second.first | forbidden);
      place->second.second =
          static_cast<std::uint16_t>(place->second.second | row.bitmap);
    }
    for (const auto& key : order) {
      const auto& [forbidden, bitmap] = outside.at(key);
      add(severity::warning, finding_code::acpi_irqs_outside_bitmap,
          link_name(key.first),
          key.second + " allows IRQ " + irq_list(forbidden) +
              ", which the table's bitmap for its pins on " +
              link_name(key.first) + " (" + irq_list(bitmap) + ") forbids");
    }
  }

  std::span<const pci_function> functions_;
  const acpi_comparison& comparison_;
  bool devices_known_;
  pairing pic_;
  pairing apic_;
  std::vector<finding> found_;
};

}  // namespace

std::vector<finding> check_acpi(std::span<const pci_function> functions,
                                const acpi_comparison& comparison,
                                bool devices_known) {
  return acpi_checker(functions, comparison, devices_known).run();
}
