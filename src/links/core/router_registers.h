// SPDX-License-Identifier: MIT
// The table's router and what its registers say: the function at the
// table's router address with its row in the table of routers, found once
// for a run, and the IRQ each of its link registers, or a chipset's own
// register for one of its functions, sends a line to.
#ifndef QUELBAR_LINKS_ROUTER_REGISTERS_H_
#define QUELBAR_LINKS_ROUTER_REGISTERS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "pci_function.h"
#include "router_chipsets.h"
#include "routing_table.h"

// The function at the table's router address and its chipset.
struct table_router {
  const pci_function* found = nullptr;  // null where no function is there
  // Its row of the table of routers (router_chipsets.h), by its IDs and
  // class; null where there is none or no router.
  const router_chipset* chipset = nullptr;
};

// The router among `functions`, which must outlive the answer.
table_router find_table_router(const routing_table& table,
                               std::span<const pci_function> functions);

// The row of the table of routers for `function`, by its IDs, revision
// and class; null where there is none.
const router_chipset* router_chipset_of(const pci_function& function);

// Where the router's chipset routes `function` (one of its own, in the
// router's device) through a register of its own rather than a link's:
// which of its functions that is; null otherwise.
const own_routed_function* own_routing_of(const pci_function& function,
                                          const table_router& router);

// The IRQ that register sends `function` to: its interrupt line
// register, which such a chipset reads as its routing.
router_register read_own_register(const pci_function& function);

// The IRQ the router's register for `link` sends the line to, read as the
// table of routers says for the router's chipset: known only for a router
// whose layout the table has, whose configuration space was read as far as
// that register (past the first 64 bytes), and a link value that names one
// of its registers.
router_register read_router_register(const table_router& router,
                                     std::uint8_t link);

#endif  // QUELBAR_LINKS_ROUTER_REGISTERS_H_
