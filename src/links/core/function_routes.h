// SPDX-License-Identifier: MIT
// From a PCI function to its interrupt line: the entry whose bus and device
// are the function's, or, behind bridges, the entry of the bridge its pin
// is swizzled to.
#ifndef QUELBAR_LINKS_FUNCTION_ROUTES_H_
#define QUELBAR_LINKS_FUNCTION_ROUTES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "pci_function.h"
#include "routing_table.h"

// What became of a function's pin, decided in this order.  The join
// decides from the table and the function's IRQ; the route in use
// (route_in_use.h) then makes it unused, msi, lost or unknown.
enum class verdict {
  gone,            // configuration space reads all ones: removed or off
  bad_pin,         // interrupt pin register not 0-4
  unused,          // not enabled, so its pin is not in use
  lost,            // its interrupts arrive where the kernel does not listen
  no_entry,        // no entry for it or any bridge above it
  not_connected,   // its entry's link value for the pin is 0
  msi,             // it uses MSI or MSI-X: its IRQ is not the pin's
  no_irq,          // the kernel gave it none (0, 255 or unknown)
  apic,            // IRQ 16 or more: an I/O APIC input, no bitmap's
  in_bitmap,       // its IRQ is one its pin's bitmap allows
  outside_bitmap,  // its IRQ is one its pin's bitmap does not allow
  unknown,         // a route in use whose delivery cannot be known
  // The last: verdict_name's table holds one name for each.
};

// "bad-pin", "no-entry", ... as the views and JSON write them.
const char* verdict_name(verdict result);

// The route of one function that has a pin (interrupt pin register not 0).
struct function_route {
  std::size_t function = 0;          // index into the functions given
  std::optional<char> pin;           // 'A'-'D' at the function; none if bad
  std::optional<std::size_t> entry;  // index into the table's entries
  char entry_pin = 0;                // the pin at the entry, after swizzles
  std::vector<pci_address> via;      // bridges passed, nearest first
  std::uint8_t link = 0;             // 0 where no entry or not connected
  std::uint16_t bitmap = 0;
  // The IRQ the kernel listens on for the function as far as is known:
  // the function's own (live, the kernel's; from a dump, its interrupt
  // line register) until the route in use says where the kernel listens.
  // The IRQ columns show it, the verdict judges it, and its line counts
  // it among the kernel's IRQs (line_irq).
  std::optional<unsigned> irq;
  verdict result = verdict::no_entry;
  // The join's own verdict, from the table alone, before the route in use
  // refines `result`: the table's faults are the table's whatever route
  // this boot takes.
  verdict table_result = verdict::no_entry;
};

// The verdict that follows from a function's IRQ, `irq`, against the
// bitmap of the pin it reaches: msi (where `msi` is yes), no-irq, apic (16
// or more), in-bitmap or outside-bitmap.
verdict judge_irq(std::optional<unsigned> irq, msi_use msi,
                  std::uint16_t bitmap);

// Whether `result` is one judge_irq gives, which the IRQ decides.
bool judged_by_irq(verdict result);

// The IRQ that `route`'s line carries for its function, which the
// interrupt lines list as the kernel's: its `irq` where its pin is in use
// and its interrupts are not messages (not gone, unused or msi), and one
// of 1-15 (0 is no IRQ, 16 and up an I/O APIC input).
std::optional<unsigned> line_irq(const function_route& route);

// Routes every function with a pin, in the order given; functions whose
// interrupt pin register is 0 are left out.
std::vector<function_route> route_functions(
    const routing_table& table, std::span<const pci_function> functions);

// The bridges among a set of functions, and the bridge each of their
// buses lies behind, found once, so that each step of a walk up from a
// function costs the same however many functions there are.
class bridge_index {
 public:
  // `functions` must outlive the index.
  explicit bridge_index(std::span<const pci_function> functions);

  // The bridge that the bus of `address` lies behind, as an index into the
  // functions: the first whose secondary bus it is, or else the one with
  // the narrowest range that holds it (the nearest of nested bridges; the
  // first of equals).  A bridge whose range holds its own bus would lead
  // back to itself and is no candidate.  At once for the bus of any of
  // the functions; any other is looked for among the bridges of its
  // domain.
  std::optional<std::size_t> upstream(const pci_address& address) const;

 private:
  std::optional<std::size_t> search(const pci_address& address) const;

  std::span<const pci_function> functions_;
  // The bridges of each domain, in the functions' order.
  std::map<std::uint16_t, std::vector<std::size_t>> bridges_;
  // The answer for each domain and bus the functions lie on.
  std::map<std::uint32_t, std::optional<std::size_t>> answers_;
};

// The pin a bridge sees for pin `pin_index` (0-3, INTA#-INTD#) of a
// function with device number `device` behind it.
unsigned swizzle(unsigned pin_index, unsigned device);

#endif  // QUELBAR_LINKS_FUNCTION_ROUTES_H_
