// SPDX-License-Identifier: MIT
#include "router_registers.h"

// Finds the table's router among the functions read and tells which IRQ its registers send a line
// to. find_table_router resolves address and chipset row once, splitting devfn into device and
// function (0x3a is device 7, function 2); the lookups by router take that result, whose pointers
// lead into the caller's functions. Where a router, row or register is missing, they answer with
// null or a default value.
table_router find_table_router(const routing_table& table,
                               std::span<const pci_function> functions) {
  constexpr unsigned function_bits = 3;
  constexpr unsigned function_mask = (1U << function_bits) - 1;
  const pci_address address{
      .bus = table.router_bus,
      .device = static_cast<std::uint8_t>(table.router_devfn >> function_bits),
      .function =
          static_cast<std::uint8_t>(table.router_devfn & function_mask)};
  table_router router;
  for (const pci_function& function : functions)
    if (function.address == address) {
      router.found = &function;
      router.chipset = router_chipset_of(function);
      break;
    }
  return router;
}

const router_chipset* router_chipset_of(const pci_function& function) {
  constexpr std::size_t revision_offset = 8;
  pci_ids ids{.vendor_id = function.vendor_id,
              .device_id = function.device_id,
              .class_id = function.class_id};
  // Offset 8 is the PCI revision ID. A configuration space too short to hold it leaves the
  // revision at its default.
  if (function.config.size() > revision_offset)
    ids.revision = function.config[revision_offset];
  return find_router_chipset(ids);
}

const own_routed_function* own_routing_of(const pci_function& function,
                                          const table_router& router) {
  if (router.chipset == nullptr || router.chipset->layout == nullptr)
    return nullptr;
  pci_address device = function.address;
  // Borrowing the router's function number makes the comparison test only domain, bus and device:
  // 00:07.2 belongs to a router at 00:07.0.
  device.function = router.found->address.function;
  if (device != router.found->address) return nullptr;
  for (const own_routed_function& own : router.chipset->layout->own_functions)
    if (own.function == function.address.function) return &own;
  return nullptr;
}

router_register read_own_register(const pci_function& function) {
  const std::optional<unsigned> line = interrupt_line_register(function);
  if (!line) return {};
  return read_own_routing(static_cast<std::uint8_t>(*line));
}

router_register read_router_register(const table_router& router,
                                     std::uint8_t link) {
  if (router.found == nullptr) return {};
  return read_link_register(router.chipset, link, router.found->config);
}
