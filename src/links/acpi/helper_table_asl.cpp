// SPDX-License-Identifier: MIT
#include "helper_table_asl.h"

#include <cctype>
#include <cstddef>
#include <set>

namespace {

constexpr std::size_t name_segment_size = 4;
// The main method's argument that holds the run's secret: given on the
// debugger's command line, it is in no table the firmware could map.
constexpr std::string_view secret_argument = "Arg1";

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

// Whether a query's answer depends on the model, so that \_PIC is called
// before it.
bool model_bound(query_kind kind) {
  return kind == query_kind::routing || kind == query_kind::status ||
         kind == query_kind::resources;
}

// The main method's part for query `number`: its start, \_PIC where it
// matters, the writer over the target's value, its end with its count.
std::string query_block(const session_plan& plan, const helper_names& names,
                        std::size_t number) {
  const acpi_query& query = plan.queries[number];
  const std::string tag = "Concatenate (" + std::string(secret_argument) +
                          ", \" " + std::to_string(number) + "\")";
  std::string block = "        If (Arg0 <= " + std::to_string(number) +
                      ")\n        {\n            " + debug_record(tag, "i", "");
  if (plan.has_pic && model_bound(query.kind))
    block += std::string("            \\_PIC (") +
             (query.model == acpi_model::pic ? "Zero" : "One") + ")\n";
  const std::string& writer =
      query.kind == query_kind::routing ? names.routing : names.value;
  block += "            Local0 = " + writer + " (" + tag + ", " + query.target +
           ")\n";
  block += "            " + debug_record(tag, "d", "ToHexString (Local0)") +
           "            Local7 += Local0\n        }\n";
  return block;
}

// Every object the method evaluates, once, for its External lines.
std::set<std::string> targets_of(const session_plan& plan) {
  std::set<std::string> targets;
  for (const acpi_query& query : plan.queries) targets.insert(query.target);
  return targets;
}

}  // namespace

bool plain_acpi_path(std::string_view path) {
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

// The helper table: the writers, and the method that asks each query from
// Arg0 on, tags its records with Arg1, and ends with the count of the
// records it wrote.  The secret itself is not in the table.
std::string helper_table_asl(const session_plan& plan,
                             const helper_names& names) {
  std::string source =
      "DefinitionBlock (\"\", \"SSDT\", 2, \"QUELBR\", \"ROUTING\", 1)\n"
      "{\n";
  if (plan.has_pic) source += "    External (\\_PIC, MethodObj)\n";
  for (const std::string& target : targets_of(plan))
    source += "    External (" + target + ", UnknownObj)\n";
  source += routing_writer(names) + value_writer(names);
  source += "    Method (" + names.main +
            ", 2, Serialized)\n    {\n        Local7 = Zero\n";
  for (std::size_t number = 0; number < plan.queries.size(); ++number)
    source += query_block(plan, names, number);
  source += "        " +
            debug_record(secret_argument, "z", "ToHexString (Local7)") +
            "    }\n}\n";
  return source;
}
