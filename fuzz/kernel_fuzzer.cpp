// SPDX-License-Identifier: MIT
// libFuzzer target: quelbar-links' readers of the kernel's text: its log
// as a file's text and as /dev/kmsg's records, /proc/interrupts and the
// command line, and the routing settled from them.  The whole input is
// each of those at once.  Besides not failing, the readers must keep
// their promises: no line or record of a facility other than the
// kernel's is read, a record is never taken for a syslog line, every GSI
// read of an I/O APIC's pin is one its IRQ and pin give, and live, the
// log never overturns what sysfs and the command line say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel_log.h"
#include "kernel_routing.h"
#include "text_scan.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// Every line of `text` led by `lead`.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a text, its lead
std::string each_line_led_by(std::string_view text, std::string_view lead) {
  std::string led;
  for (std::string_view line : split_lines(text)) {
    led += lead;
    led += line;
    led += '\n';
  }
  return led;
}

void check_facilities(std::string_view text) {
  require(says_nothing(parse_kernel_log(each_line_led_by(text, "<14>"))));
  require(
      says_nothing(parse_kernel_records(each_line_led_by(text, "14,1,2,-;"))));
  require(!parse_kernel_records(text).through_syslog);
}

void check_apic_pins(std::string_view text) {
  constexpr unsigned isa_irqs = 16;
  for (const auto& [irq, input] : parse_apic_inputs(text)) {
    if (!input.gsi) continue;
    require(*input.gsi == irq);
    require(irq >= isa_irqs ? input.pin <= irq : input.pin == irq);
  }
}

// The routing of the input as the live reader and the files' reader
// settle it.
void check_routing(std::string_view text, bool tables) {
  for (bool live : {true, false}) {
    kernel_routing routing;
    routing.live = live;
    routing.acpi_tables = tables;
    routing.cmdline = std::string(text);
    routing.irq_chips = parse_interrupt_chips(text);
    routing.apic_inputs = parse_apic_inputs(text);
    routing.log = live ? parse_kernel_records(text) : parse_kernel_log(text);
    settle_routing(routing);
    if (live)
      require(routing.acpi_tables == tables &&
              routing.acpi_routes ==
                  (tables && !cmdline_disables_acpi_routing(text)));
    (void)routing_model(routing);
    require(!describe_routing(routing).empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): the input's bytes read as text
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_facilities(text);
  check_apic_pins(text);
  check_routing(text, !text.empty() && (text.front() & 1) != 0);
  return 0;
}
