// SPDX-License-Identifier: MIT
#include "router_chipsets.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint16_t intel_vendor = 0x8086;
constexpr std::uint16_t via_vendor = 0x1106;
constexpr std::uint16_t sis_vendor = 0x1039;
constexpr std::uint16_t ali_vendor = 0x10B9;
constexpr std::uint16_t amd_vendor = 0x1022;
constexpr std::uint16_t nvidia_vendor = 0x10DE;
constexpr std::uint16_t rdc_vendor = 0x17F3;
constexpr std::uint16_t cyrix_vendor = 0x1078;
constexpr std::uint16_t opti_vendor = 0x1045;
constexpr std::uint16_t serverworks_vendor = 0x1166;
constexpr std::uint16_t host_bridge_class = 0x0600;
constexpr std::uint16_t isa_bridge_class = 0x0601;

// Intel's PIIX and ICH route each line with one byte whose offset in
// configuration space is the line's link value: bit 7 set means not
// routed, bits 3-0 are the IRQ (the 82371SB datasheet's PIRQ Route Control
// registers, as board manuals quote them; QEMU hw/isa/piix.c).  PIIX,
// PIIX3, PIIX4 and the first ICHs have PIRQA-D at 0x60-0x63 alone.
constexpr auto intel_four_links = std::to_array<link_field>({
    {0x60, 0x60, 0},
    {0x61, 0x61, 0},
    {0x62, 0x62, 0},
    {0x63, 0x63, 0},
});
constexpr router_layout intel_four{.links = intel_four_links,
                                   .field = irq_field::disable_bit_7,
                                   .lists_every_link = true,
                                   .own_functions = {}};

// From the ICH2 on, PIRQE-H at 0x68-0x6B too (Intel's ICH datasheets'
// PIRQ[E-H]_ROUT; QEMU hw/isa/lpc_ich9.c models ICH9's eight).
constexpr auto intel_eight_links = std::to_array<link_field>({
    {0x60, 0x60, 0},
    {0x61, 0x61, 0},
    {0x62, 0x62, 0},
    {0x63, 0x63, 0},
    {0x68, 0x68, 0},
    {0x69, 0x69, 0},
    {0x6A, 0x6A, 0},
    {0x6B, 0x6B, 0},
});
constexpr router_layout intel_eight{.links = intel_eight_links,
                                    .field = irq_field::disable_bit_7,
                                    .lists_every_link = true,
                                    .own_functions = {}};

// VIA's VT82C686B and VT8231 route PIRQA-D with nibbles: 0x55 bits 7-4,
// 0x56 bits 3-0, 0x56 bits 7-4, 0x57 bits 7-4, 0 meaning not routed; the
// USB functions 2 and 3 and the audio function 5 of the same device are
// routed by their own interrupt line registers (QEMU hw/isa/vt82c686.c,
// via_isa_get_pci_irq and via_isa_set_irq).  Link values 1-4 name PIRQA-D;
// the model shows no others, so a table's other values are not judged.
constexpr auto via_686_links = std::to_array<link_field>({
    {1, 0x55, 4},
    {2, 0x56, 0},
    {3, 0x56, 4},
    {4, 0x57, 4},
});
constexpr auto via_686_own = std::to_array<own_routed_function>({
    {2, "USB"},
    {3, "USB"},
    {5, "audio"},
});
constexpr router_layout via_686{.links = via_686_links,
                                .field = irq_field::zero_disables,
                                .lists_every_link = false,
                                .own_functions = via_686_own};

// The VT82C596 reads its links as the 686B does; the VT82C586B has them
// elsewhere: PIRQA in bits 7-4 of 0x56, PIRQB in bits 3-0 of 0x56, PIRQC
// in bits 7-4 of 0x57 and PIRQD in bits 7-4 of 0x55, 0 meaning not routed
// (86Box's model of VIA's PIPC south bridges, src/chipset/via_pipc.c,
// which sets the 586A/B's apart from the 596A's and later).  Neither model
// there routes the USB or audio functions by their own registers.
constexpr router_layout via_596{.links = via_686_links,
                                .field = irq_field::zero_disables,
                                .lists_every_link = false,
                                .own_functions = {}};
constexpr auto via_586_links = std::to_array<link_field>({
    {1, 0x56, 4},
    {2, 0x56, 0},
    {3, 0x57, 4},
    {4, 0x55, 4},
});
constexpr router_layout via_586{.links = via_586_links,
                                .field = irq_field::zero_disables,
                                .lists_every_link = false,
                                .own_functions = {}};

// SiS's 85C503/5513 and 5595 route INTA-D with the bytes at 0x41-0x44, bit
// 7 set meaning not routed, bits 3-0 the IRQ (86Box's model of the SiS
// 5513 PCI-to-ISA bridge, src/chipset/sis_5513_p2i.c, for revisions 00,
// 01, 11, 81 and B0; the SiS5595 datasheet's 3.9.3 names the registers).
// Link values are the offsets, as on Intel's.  Later revisions (the 96x's
// south bridges) moved the registers, so other revisions are not read.
constexpr auto sis_503_links = std::to_array<link_field>({
    {0x41, 0x41, 0},
    {0x42, 0x42, 0},
    {0x43, 0x43, 0},
    {0x44, 0x44, 0},
});
constexpr router_layout sis_503{.links = sis_503_links,
                                .field = irq_field::disable_bit_7,
                                .lists_every_link = true,
                                .own_functions = {}};
constexpr auto sis_503_revisions =
    std::to_array<std::uint8_t>({0x00, 0x01, 0x11, 0x81, 0xB0});

// ALi's M1533 (the ISA bridge of the M1543 and M1535) routes INT1-INT8
// with the nibbles of 0x48-0x4B, low nibble first, in its own code
// (86Box's model of the M1543, src/chipset/ali1543.c, its
// ali1533_irq_routing).  Link values 1-8 name INT1-INT8.
constexpr auto ali_1533_links = std::to_array<link_field>({
    {1, 0x48, 0},
    {2, 0x48, 4},
    {3, 0x49, 0},
    {4, 0x49, 4},
    {5, 0x4A, 0},
    {6, 0x4A, 4},
    {7, 0x4B, 0},
    {8, 0x4B, 4},
});
constexpr router_layout ali_1533{.links = ali_1533_links,
                                 .field = irq_field::ali_code,
                                 .lists_every_link = true,
                                 .own_functions = {}};

// The first row that matches is taken, so a vendor's rows for one device
// come before its row for any device.  A row without a layout names a
// router whose state this tool cannot read: ServerWorks' OSB4 and CSB5
// route through an index and a data port in I/O space (0xC00 and 0xC01,
// as the Acer Altos G510's technical information describes them), the
// CS5536 through virtual registers behind its GeodeLink interface, and
// for the others no document at hand lays out the registers: other
// revisions of SiS's 1039:0008, and its 0018 and 85C496; VIA's
// 8233/8235/8237; ALi's M1489, M1563 and M1573; AMD's, nVidia's
// and RDC's Vortex86 routers; Cyrix's CS5530 and OPTi's 82C700.
constexpr auto router_chipsets = std::to_array<router_chipset>({
    {intel_vendor, 0x7000, isa_bridge_class,
     "Intel 82371SB (Natoma/Triton II/PIIX3)", &intel_four, true},
    {intel_vendor, 0x122E, isa_bridge_class, "Intel 82371FB (Triton I/PIIX)",
     &intel_four, true},
    {intel_vendor, 0x7110, isa_bridge_class, "Intel 82371AB/EB/MB (PIIX4)",
     &intel_four},
    {intel_vendor, 0x7198, isa_bridge_class, "Intel 82440MX", &intel_four},
    {intel_vendor, 0x2410, isa_bridge_class, "Intel 82801AA (ICH)",
     &intel_four},
    {intel_vendor, 0x2420, isa_bridge_class, "Intel 82801AB (ICH0)",
     &intel_four},
    {intel_vendor, 0x2440, isa_bridge_class, "Intel 82801BA (ICH2)",
     &intel_eight},
    {intel_vendor, 0x244C, isa_bridge_class, "Intel 82801BAM (ICH2-M)",
     &intel_eight},
    {intel_vendor, 0x2480, isa_bridge_class, "Intel 82801CA (ICH3-S)",
     &intel_eight},
    {intel_vendor, 0x248C, isa_bridge_class, "Intel 82801CAM (ICH3-M)",
     &intel_eight},
    {intel_vendor, 0x24C0, isa_bridge_class, "Intel 82801DB (ICH4)",
     &intel_eight},
    {intel_vendor, 0x24CC, isa_bridge_class, "Intel 82801DBM (ICH4-M)",
     &intel_eight},
    {intel_vendor, 0x24D0, isa_bridge_class, "Intel 82801EB (ICH5)",
     &intel_eight},
    {intel_vendor, 0x25A1, isa_bridge_class, "Intel 6300ESB", &intel_eight},
    {intel_vendor, 0x2640, isa_bridge_class, "Intel 82801FB (ICH6)",
     &intel_eight},
    {intel_vendor, 0x2641, isa_bridge_class, "Intel 82801FBM (ICH6M)",
     &intel_eight, true},
    {intel_vendor, 0x27B8, isa_bridge_class, "Intel 82801GB (ICH7)",
     &intel_eight},
    {intel_vendor, 0x27B9, isa_bridge_class, "Intel 82801GBM (ICH7-M)",
     &intel_eight},
    {intel_vendor, 0x2810, isa_bridge_class, "Intel 82801HB (ICH8)",
     &intel_eight},
    {intel_vendor, 0x2815, isa_bridge_class, "Intel 82801HM (ICH8M)",
     &intel_eight},
    {intel_vendor, 0x2916, isa_bridge_class, "Intel 82801IR (ICH9R)",
     &intel_eight},
    {intel_vendor, 0x2918, isa_bridge_class, "Intel 82801IB (ICH9)",
     &intel_eight},
    {intel_vendor, 0x3A16, isa_bridge_class, "Intel 82801JIR (ICH10R)",
     &intel_eight},
    {intel_vendor, 0x3A18, isa_bridge_class, "Intel 82801JIB (ICH10)",
     &intel_eight},
    {via_vendor, 0x0686, isa_bridge_class, "VIA VT82C686/686A/686B (Apollo)",
     &via_686, true},
    {via_vendor, 0x8231, isa_bridge_class, "VIA VT8231", &via_686},
    {via_vendor, 0x0586, isa_bridge_class, "VIA VT82C586B", &via_586},
    {via_vendor, 0x0596, isa_bridge_class, "VIA VT82C596", &via_596},
    {via_vendor, 0x3074, isa_bridge_class, "VIA VT8233", nullptr},
    {via_vendor, 0x3147, isa_bridge_class, "VIA VT8233A", nullptr},
    {via_vendor, 0x3177, isa_bridge_class, "VIA VT8235", nullptr},
    {via_vendor, 0x3227, isa_bridge_class, "VIA VT8237", nullptr},
    {sis_vendor, 0x0008, isa_bridge_class, "SiS 85C503/5513 or 5595", &sis_503,
     false, sis_503_revisions},
    {sis_vendor, 0x0008, isa_bridge_class, "SiS 85C503/5513 (later revision)",
     nullptr},
    {sis_vendor, 0x0018, isa_bridge_class, "SiS 85C503/5513 or 96x", nullptr},
    {sis_vendor, 0x0496, host_bridge_class, "SiS 85C496/497", nullptr},
    {ali_vendor, 0x1573, isa_bridge_class, "ALi M1573 (Hypertransport)",
     nullptr, true},
    {ali_vendor, 0x1533, isa_bridge_class, "ALi M1533/M1535/M1543", &ali_1533},
    {ali_vendor, 0x1563, isa_bridge_class, "ALi M1563", nullptr},
    {ali_vendor, 0x1489, host_bridge_class, "ALi M1489", nullptr},
    {amd_vendor, 0x7408, isa_bridge_class, "AMD-756", nullptr},
    {amd_vendor, 0x7410, isa_bridge_class, "AMD-766", nullptr},
    {amd_vendor, 0x7440, isa_bridge_class, "AMD-768", nullptr},
    {amd_vendor, 0x2090, isa_bridge_class, "AMD CS5536", nullptr},
    {nvidia_vendor, 0x01B2, isa_bridge_class, "nVidia nForce", nullptr},
    {nvidia_vendor, 0x0060, isa_bridge_class, "nVidia nForce2", nullptr},
    {nvidia_vendor, 0x00E0, isa_bridge_class, "nVidia nForce3 250Gb", nullptr},
    {rdc_vendor, 0x6030, isa_bridge_class, "RDC R6030 (Vortex86)", nullptr},
    {rdc_vendor, 0x6031, isa_bridge_class, "RDC R6031 (Vortex86)", nullptr},
    {rdc_vendor, 0x6035, isa_bridge_class, "RDC R6035 (Vortex86)", nullptr},
    {rdc_vendor, 0x6036, isa_bridge_class, "RDC R6036 (Vortex86)", nullptr},
    {cyrix_vendor, 0x0100, isa_bridge_class, "Cyrix/NSC CS5530", nullptr},
    {opti_vendor, 0xC700, host_bridge_class, "OPTi 82C700", nullptr},
    {serverworks_vendor, 0x0200, isa_bridge_class, "ServerWorks OSB4", nullptr},
    {serverworks_vendor, 0x0201, isa_bridge_class, "ServerWorks CSB5", nullptr},
    {intel_vendor, std::nullopt, isa_bridge_class, "Intel ISA bridge",
     &intel_eight},
});

bool revision_matches(const router_chipset& chipset, const pci_ids& ids) {
  if (chipset.revisions.empty()) return true;
  return ids.revision && std::ranges::find(chipset.revisions, *ids.revision) !=
                             chipset.revisions.end();
}

bool matches(const router_chipset& chipset, const pci_ids& ids) {
  return chipset.vendor_id == ids.vendor_id &&
         chipset.device_id.value_or(ids.device_id) == ids.device_id &&
         chipset.class_id == ids.class_id && revision_matches(chipset, ids);
}

constexpr unsigned device_id_shift = 16;

bool is_named_by(const router_chipset& chipset,
                 std::uint32_t compatible_router) {
  if (!chipset.device_id) return false;
  return ((std::uint32_t{*chipset.device_id} << device_id_shift) |
          chipset.vendor_id) == compatible_router;
}

const link_field* field_of(const router_layout& layout, std::uint8_t link) {
  auto found = std::ranges::find(layout.links, link, &link_field::link);
  return found == layout.links.end() ? nullptr : &*found;
}

constexpr std::uint8_t disable_bit = 0x80;
constexpr std::uint8_t nibble = 0x0F;

// ALi's code to IRQ, 0 where the code routes nowhere.
constexpr std::array<std::uint8_t, 16> ali_irqs = {0, 9,  3, 10, 4, 5,  7, 6,
                                                   1, 11, 0, 12, 0, 14, 0, 15};

unsigned irq_of(irq_field field, std::uint8_t value) {
  unsigned code = value & nibble;
  return field == irq_field::ali_code ? ali_irqs.at(code) : code;
}

router_register decode(irq_field field, std::uint8_t value) {
  if (field == irq_field::disable_bit_7 && (value & disable_bit) != 0)
    return {.known = true};
  unsigned irq = irq_of(field, value);
  if (field != irq_field::disable_bit_7 && irq == 0) return {.known = true};
  return {.known = true, .routed = true, .irq = irq};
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
  if (chipset == nullptr || chipset->layout == nullptr) return {};
  const link_field* field = field_of(*chipset->layout, link);
  if (field == nullptr || config.size() <= field->offset) return {};
  auto value = static_cast<std::uint8_t>(config[field->offset] >> field->shift);
  return decode(chipset->layout->field, value);
}

std::optional<bool> has_link(const router_chipset* chipset, std::uint8_t link) {
  if (chipset == nullptr || chipset->layout == nullptr ||
      !chipset->layout->lists_every_link)
    return std::nullopt;
  return field_of(*chipset->layout, link) != nullptr;
}

namespace {

bool same_field(const link_field& one, const link_field& other) {
  return one.link == other.link && one.offset == other.offset &&
         one.shift == other.shift;
}

}  // namespace

bool same_layout(const router_chipset& one, const router_chipset& other) {
  if (one.layout == nullptr || other.layout == nullptr)
    return one.layout == other.layout;
  return one.layout->field == other.layout->field &&
         std::ranges::equal(one.layout->links, other.layout->links, same_field);
}

router_register read_own_routing(std::uint8_t line_register) {
  constexpr std::uint8_t unconnected = 0xFF;
  constexpr unsigned legacy_irqs = 16;
  if (line_register == 0 || line_register == unconnected)
    return {.known = true};
  if (line_register >= legacy_irqs) return {};
  return {.known = true, .routed = true, .irq = line_register};
}
