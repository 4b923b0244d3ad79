// SPDX-License-Identifier: MIT
#include "acpi_problems.h"

#include <functional>
#include <string>

#include "acpi_scopes.h"
#include "text_format.h"

namespace {

std::size_t model_number(acpi_model model) {
  return model == acpi_model::pic ? 0 : 1;
}

// Whether what a link's _PRS offers differs between two sessions.
bool offers_differ(const link_answer& first, const link_answer& second) {
  return first.interrupts != second.interrupts ||
         first.resources_error != second.resources_error;
}

// For each of `model`'s answers in `items`, whether some fill's `differ`s
// from the first fill's.
template <typename Item, typename Differ>
std::vector<bool> changing(std::span<const acpi_fill> fills, acpi_model model,
                           std::vector<Item> model_answers::*items,
                           Differ differ) {
  const std::vector<Item>& shown =
      answers_in(fills.front().answers, model).*items;
  std::vector<bool> varies(shown.size(), false);
  for (const acpi_fill& fill : fills) {
    const std::vector<Item>& other = answers_in(fill.answers, model).*items;
    for (std::size_t index = 0; index < shown.size(); ++index)
      if (differ(other.at(index), shown[index])) varies[index] = true;
  }
  return varies;
}

// Each scope whose _ADR or _BBN changes from one fill to another.
std::vector<bool> changing_scopes(const session_plan& plan,
                                  std::span<const acpi_fill> fills) {
  const session_answers& shown = fills.front().answers;
  std::vector<bool> varies(plan.scopes.size(), false);
  for (const acpi_fill& fill : fills)
    for (std::size_t index = 0; index < varies.size(); ++index)
      if (fill.answers.scopes.at(index) != shown.scopes.at(index))
        varies[index] = true;
  return varies;
}

std::string fill_words(std::span<const unsigned> values) {
  std::string text;
  for (unsigned value : values) {
    if (!text.empty()) text += ", ";
    text += "0x" + hex(value, 2);
  }
  return text;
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

// A problem with `message`, named by `name`, for each of `items` that
// `varies` marks.
template <typename Item>
void add_varying(std::vector<acpi_problem>& found,
                 const std::vector<Item>& items, std::string Item::*name,
                 const std::vector<bool>& varies, const std::string& message) {
  for (std::size_t index = 0; index < items.size(); ++index)
    if (varies.at(index)) found.push_back({items[index].*name, message});
}

// What failed of one model's answers; `where` names the model.
void add_failures(std::vector<acpi_problem>& found,
                  const model_answers& answers, const std::string& where) {
  for (const routing_answer& routing : answers.routings)
    if (!routing.error.empty())
      found.push_back({routing.prt, routing.error + where});
  for (const link_answer& link : answers.links) {
    if (!link.status_error.empty())
      found.push_back({link.device + "._STA", link.status_error + where});
    if (!link.resources_error.empty())
      found.push_back({link.device + "._PRS", link.resources_error + where});
  }
}

}  // namespace

bool answer_variation::routing_varies(acpi_model model,
                                      std::size_t scope) const {
  return routings.at(model_number(model)).at(scope);
}

bool answer_variation::link_varies(acpi_model model, std::size_t link) const {
  return links.at(model_number(model)).at(link);
}

answer_variation find_variation(const session_plan& plan,
                                std::span<const acpi_fill> fills) {
  const std::vector<bool> scopes = changing_scopes(plan, fills);
  answer_variation variation;
  for (acpi_model model : plan_models(plan)) {
    std::vector<bool>& routings = variation.routings.at(model_number(model));
    routings =
        changing(fills, model, &model_answers::routings, std::not_equal_to<>{});
    for (std::size_t index = 0; index < routings.size(); ++index)
      routings[index] = routings[index] || scopes.at(index);
    variation.links.at(model_number(model)) =
        changing(fills, model, &model_answers::links, offers_differ);
  }
  return variation;
}

std::vector<acpi_problem> varying_problems(
    const session_plan& plan, const session_answers& shown,
    const answer_variation& variation, std::span<const unsigned> fill_values) {
  const std::string fills = fill_words(fill_values);
  std::vector<acpi_problem> found;
  for (acpi_model model : plan_models(plan)) {
    const model_answers& answers = answers_in(shown, model);
    const std::string where = model_words(plan.has_pic, model);
    add_varying(
        found, answers.routings, &routing_answer::prt,
        variation.routings.at(model_number(model)),
        varying_words("its routing" + where + " changes", fills,
                      "it depends on the hardware and is not compared"));
    add_varying(found, answers.links, &link_answer::device,
                variation.links.at(model_number(model)),
                varying_words("the IRQs its _PRS offers" + where + " change",
                              fills, "its IRQs are not compared"));
  }
  return found;
}

std::vector<acpi_problem> unreadable_problems(const session_plan& plan,
                                              const session_answers& shown) {
  std::vector<acpi_problem> found;
  for (const std::string& refused : plan.refused)
    found.push_back({refused, "not evaluated"});
  for (std::size_t index = 0; index < shown.scopes.size(); ++index)
    if (!shown.scopes[index].error.empty())
      found.push_back(
          {plan.scopes.at(index).device, shown.scopes[index].error});
  for (acpi_model model : plan_models(plan))
    add_failures(found, answers_in(shown, model),
                 model_words(plan.has_pic, model));
  return found;
}

std::vector<acpi_problem> bus_problems(const session_plan& plan,
                                       const session_answers& shown) {
  std::vector<acpi_problem> found;
  for (std::size_t index = 0; index < shown.scopes.size(); ++index) {
    const std::optional<std::uint64_t> bus = shown.scopes[index].bus_number;
    if (plan.scopes.at(index).host_bridge && bus && *bus > most_bus_number)
      found.push_back({plan.scopes[index].device,
                       "its _BBN is 0x" + hex(*bus, 2) +
                           ", past the 256 buses of a segment: its _PRT is "
                           "not compared"});
  }
  return found;
}

std::vector<acpi_problem> gsi_problems(const session_plan& plan,
                                       const session_answers& shown) {
  std::vector<acpi_problem> found;
  for (acpi_model model : plan_models(plan))
    for (const routing_answer& routing : answers_in(shown, model).routings)
      for (const prt_entry& entry : routing.entries)
        if (!entry.link && !gsi_in_range(entry.index))
          found.push_back(
              {routing.prt,
               "device " + hex(entry.device, 2) + " pin " +
                   pin_letter(entry.pin) + model_words(plan.has_pic, model) +
                   " is on global system interrupt " +
                   std::to_string(entry.index) +
                   ", past any I/O APIC's (32 bits): it is not compared"});
  return found;
}
