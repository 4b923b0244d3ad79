// SPDX-License-Identifier: MIT
// The interrupt routers the tools know, in one table: how each is matched,
// its name, and how its link registers are read from its configuration
// space.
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

// Reads the register that link value `link` names from the router's
// configuration space `config` (as much of it as was read, from offset 0).
using link_decoder = router_register (*)(std::uint8_t link,
                                         std::span<const std::uint8_t> config);

// One kind of router.
struct router_chipset {
  std::uint16_t vendor_id = 0;
  std::optional<std::uint16_t> device_id;  // none: any device of the vendor
  std::uint16_t class_id = 0;              // e.g. 0x0601, an ISA bridge
  const char* name = nullptr;
  link_decoder read_link = nullptr;  // null where its registers cannot be read
};

// A PCI function as the table matches it.
struct pci_ids {
  std::uint16_t vendor_id = 0;
  std::uint16_t device_id = 0;
  std::uint16_t class_id = 0;  // base class in the high byte, subclass low
};

// The kind of router a function with `ids` is: the row for its device if
// there is one, else its vendor's row for any device of its class.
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

#endif  // QUELBAR_ROUTER_CHIPSETS_H_
