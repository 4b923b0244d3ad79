// SPDX-License-Identifier: MIT
// What is wrong with the wiring: checks of the table alone, and of the
// table against the functions present.
#ifndef QUELBAR_LINKS_FINDINGS_H_
#define QUELBAR_LINKS_FINDINGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "join.h"
#include "kernel_routing.h"
#include "lines.h"
#include "pci_function.h"
#include "routing_table.h"
#include "words.h"

enum class severity { error, warning, note };
const char* severity_name(severity level);  // "error", "warning", "note"

struct finding {
  severity level = severity::note;
  std::string code;     // "checksum", "no-entry", ...
  std::string where;    // the entry, link or function it is about
  std::string message;  // one sentence for a person
};

// Where the functions came from: none (the table alone), the live
// machine, or a dump, whose IRQs are interrupt line registers.
enum class device_source { none, live, dump };

struct wiring {
  const routing_table& table;
  std::span<const pci_function> functions;
  std::span<const function_route> routes;
  std::span<const interrupt_line> lines;
  device_source source = device_source::none;
  const kernel_routing* kernel = nullptr;  // live only
};

// Every finding, most severe first; in one severity, in the order the
// checks run.
std::vector<finding> check_wiring(const wiring& input);

#endif  // QUELBAR_LINKS_FINDINGS_H_
