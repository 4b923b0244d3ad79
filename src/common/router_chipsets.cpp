// SPDX-License-Identifier: MIT
#include "router_chipsets.h"

#include <array>

namespace {

constexpr std::uint16_t intel_vendor = 0x8086;
constexpr std::uint16_t via_vendor = 0x1106;
constexpr std::uint16_t ali_vendor = 0x10B9;
constexpr std::uint16_t isa_bridge_class = 0x0601;

// Intel's PIIX and ICH route each line with one byte whose offset in
// configuration space is the line's link value: 0x60-0x63 for PIRQA-D,
// and on the ICH 0x68-0x6B for PIRQE-H.  A PIIX's table names none of the
// latter, so both ranges are read on every Intel router.  Bit 7 set means
// not routed, bits 3-0 are the IRQ.
namespace intel_pirq {
constexpr std::uint8_t first_low = 0x60, last_low = 0x63;
constexpr std::uint8_t first_high = 0x68, last_high = 0x6B;
constexpr std::uint8_t not_routed = 0x80;
constexpr std::uint8_t irq_mask = 0x0F;
}  // namespace intel_pirq

bool is_intel_pirq_register(std::uint8_t link) {
  return (intel_pirq::first_low <= link && link <= intel_pirq::last_low) ||
         (intel_pirq::first_high <= link && link <= intel_pirq::last_high);
}

router_register read_intel_pirq(std::uint8_t link,
                                std::span<const std::uint8_t> config) {
  if (!is_intel_pirq_register(link) || config.size() <= link) return {};
  std::uint8_t value = config[link];
  router_register read;
  read.known = true;
  read.routed = (value & intel_pirq::not_routed) == 0;
  if (read.routed)
    read.irq = static_cast<unsigned>(value & intel_pirq::irq_mask);
  return read;
}

// The first row that matches is taken, so a vendor's rows for one device
// come before its row for any device.
constexpr auto router_chipsets = std::to_array<router_chipset>({
    {intel_vendor, 0x7000, isa_bridge_class,
     "Intel 82371SB (Natoma/Triton II/PIIX3)", read_intel_pirq},
    {intel_vendor, 0x122E, isa_bridge_class, "Intel 82371FB (Triton I/PIIX)",
     read_intel_pirq},
    {intel_vendor, 0x2641, isa_bridge_class, "Intel 82801FBM (ICH6M)",
     read_intel_pirq},
    {via_vendor, 0x0686, isa_bridge_class, "VIA VT82C686/686A/686B (Apollo)",
     nullptr},
    {ali_vendor, 0x1573, isa_bridge_class, "ALi M1573 (Hypertransport)",
     nullptr},
    {intel_vendor, std::nullopt, isa_bridge_class, "Intel ISA bridge",
     read_intel_pirq},
});

bool matches(const router_chipset& chipset, const pci_ids& ids) {
  return chipset.vendor_id == ids.vendor_id &&
         chipset.device_id.value_or(ids.device_id) == ids.device_id &&
         chipset.class_id == ids.class_id;
}

constexpr unsigned device_id_shift = 16;

bool is_named_by(const router_chipset& chipset,
                 std::uint32_t compatible_router) {
  if (!chipset.device_id) return false;
  return ((std::uint32_t{*chipset.device_id} << device_id_shift) |
          chipset.vendor_id) == compatible_router;
}

}  // namespace

const router_chipset* find_router_chipset(const pci_ids& ids) {
  for (const router_chipset& chipset : router_chipsets)
    if (matches(chipset, ids)) return &chipset;
  return nullptr;
}

const router_chipset* find_compatible_router(std::uint32_t compatible_router) {
  for (const router_chipset& chipset : router_chipsets)
    if (is_named_by(chipset, compatible_router)) return &chipset;
  return nullptr;
}

router_register read_link_register(const router_chipset* chipset,
                                   std::uint8_t link,
                                   std::span<const std::uint8_t> config) {
  if (chipset == nullptr || chipset->read_link == nullptr) return {};
  return chipset->read_link(link, config);
}
