// SPDX-License-Identifier: MIT
// The interrupt routers the tools know, in one table: how each is matched,
// its name, the link values it has and how each link's register is read
// from its configuration space, and the on-chip functions it routes
// through registers of their own.
#ifndef QUELBAR_ROUTER_CHIPSETS_H_
#define QUELBAR_ROUTER_CHIPSETS_H_

#include <cstdint>
#include <optional>
#include <span>

// What the router's register for one link says about the line.
struct router_register {
  bool known = false;   // the register could be read
  bool routed = false;  // the line goes to an IRQ
  unsigned irq = 0;     // that IRQ, when routed
};

// How a link's field holds its IRQ.
enum class irq_field {
  // A byte: bit 7 set means not routed, bits 3-0 are the IRQ.
  disable_bit_7,
  // Bits 3-0 after the shift: 0 means not routed, else the IRQ.
  zero_disables,
  // Bits 3-0 after the shift, ALi's code: 1 IRQ 9, 2 IRQ 3, 3 IRQ 10, 4 and
  // 5 themselves, 6 IRQ 7, 7 IRQ 6, 8 IRQ 1, 9 IRQ 11, 11 IRQ 12, 13 IRQ
  // 14, 15 itself; 0, 10, 12 and 14 mean not routed.
  ali_code,
};

// Where one link value's state lies in configuration space.
struct link_field {
  std::uint8_t link = 0;    // the table's link value
  std::uint8_t offset = 0;  // the byte that holds it
  std::uint8_t shift = 0;   // 4 for the high nibble
};

// An on-chip function of the router's own device whose interrupt is routed
// by a register of its own, apart from the links: its interrupt line
// register, read as a zero_disables field.
struct own_routed_function {
  std::uint8_t function = 0;   // its function number, the router's device
  const char* kind = nullptr;  // "USB", "audio"
};

// How a family's link registers read.
struct router_layout {
  std::span<const link_field> links;
  irq_field field = irq_field::disable_bit_7;
  // The links above are every link value the router has, so that any
  // other in a table names nothing; false where the documents show some.
  bool lists_every_link = false;
  std::span<const own_routed_function> own_functions;
};

// One kind of router.
struct router_chipset {
  std::uint16_t vendor_id = 0;
  std::optional<std::uint16_t> device_id;  // none: any device of the vendor
  std::uint16_t class_id = 0;              // e.g. 0x0601, an ISA bridge
  const char* name = nullptr;
  // Null where its state cannot be read: its registers are not in
  // configuration space, or no document at hand lays them out.
  const router_layout* layout = nullptr;
  // quelbar's report names it after a table's compatible-router field:
  // the five chipsets the report has always named.
  bool named_by_report = false;
  // The revision IDs the row is for, where a device's registers changed
  // between revisions; empty for any.
  std::span<const std::uint8_t> revisions = {};
};

// A PCI function as the table matches it.
struct pci_ids {
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t class_id = 0;  // base class in the high byte, subclass low
  std::optional<std::uint8_t> revision = {};  // none where it was not read
};

// The kind of router a function with `ids` is: the row for its device (and
// revision, where the row lists some) if there is one, else its vendor's
// row for any device of its class.
const router_chipset* find_router_chipset(const pci_ids& ids);

// The router a table's compatible-router field (device ID in the high
// half, vendor ID in the low) names.  The field carries no class, so the
// match is on both IDs alone, and only a row for one device matches.
const router_chipset* find_compatible_router(std::uint32_t compatible_router);

// What `chipset`'s register for `link` says, read from `config`.  Nothing
// is known where there is no chipset, its registers cannot be read, `link`
// names none of them or `config` ends before the one it names.
router_register read_link_register(const router_chipset* chipset,
                                   std::uint8_t link,
                                   std::span<const std::uint8_t> config);

// Whether `chipset` has link value `link`: none where the table does not
// list every link value the router has.
std::optional<bool> has_link(const router_chipset* chipset, std::uint8_t link);

// Whether two chipsets read their links alike: the same link values at the
// same places, read the same way, or both unreadable.
bool same_layout(const router_chipset& one, const router_chipset& other);

// What an own-routed function's routing register `line_register` says.
router_register read_own_routing(std::uint8_t line_register);

#endif  // QUELBAR_ROUTER_CHIPSETS_H_
