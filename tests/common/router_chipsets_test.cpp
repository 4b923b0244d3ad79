// SPDX-License-Identifier: MIT
// The table of routers: which row a function's IDs and class find, which a
// table's compatible-router field names, and what a link register says.
#include "router_chipsets.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct chipset_case {
  const char* name = nullptr;
  pci_ids ids;
  std::size_t config_size = 0;  // bytes of configuration space read
  std::uint8_t link = 0;
  std::uint8_t value = 0;            // of the register at `link`, where read
  const char* chipset = nullptr;     // the name of the row the IDs find
  const char* compatible = nullptr;  // that of the row the field names
  router_register expected;
};

constexpr router_register routed_to(unsigned irq) { return {true, true, irq}; }
constexpr router_register not_routed{true, false, 0};
constexpr router_register unknown{};

constexpr pci_ids piix3{
    .vendor_id = 0x8086, .device_id = 0x7000, .class_id = 0x0601};
constexpr pci_ids ich6m{
    .vendor_id = 0x8086, .device_id = 0x2641, .class_id = 0x0601};
// ICH5's LPC bridge, which has no row of its own.
constexpr pci_ids ich5{
    .vendor_id = 0x8086, .device_id = 0x24D0, .class_id = 0x0601};
constexpr pci_ids piix3_not_bridge{
    .vendor_id = 0x8086, .device_id = 0x7000, .class_id = 0x0680};
constexpr pci_ids via_686{
    .vendor_id = 0x1106, .device_id = 0x0686, .class_id = 0x0601};
constexpr pci_ids amd_fch{
    .vendor_id = 0x1022, .device_id = 0x790E, .class_id = 0x0601};

constexpr const char* piix3_name = "Intel 82371SB (Natoma/Triton II/PIIX3)";
constexpr const char* ich6m_name = "Intel 82801FBM (ICH6M)";
constexpr const char* via_name = "VIA VT82C686/686A/686B (Apollo)";

const chipset_case chipset_cases[] = {
    // A device's row is found before its vendor's row for any device.
    {"DeviceRowFirst", piix3, 256, 0x61, 0x0B, piix3_name, piix3_name,
     routed_to(11)},
    // Bit 7 set: not routed, whatever bits 3-0 say.
    {"FirstHighRegisterNotRouted", ich6m, 256, 0x68, 0x8B, ich6m_name,
     ich6m_name, not_routed},
    // Read alike, bits 6-4 ignored; but the compatible field names only a
    // row for one device, so the report calls it unknown.
    {"OtherIntelIsaBridge", ich5, 256, 0x63, 0x75, "Intel ISA bridge", nullptr,
     routed_to(5)},
    // A function's class is matched; the compatible field carries none.
    {"ClassMatched", piix3_not_bridge, 256, 0x60, 0x0B, nullptr, piix3_name,
     unknown},
    {"NamedButNotRead", via_686, 256, 0x60, 0x0B, via_name, via_name, unknown},
    {"LinkBetweenRanges", piix3, 256, 0x64, 0x0B, piix3_name, piix3_name,
     unknown},
    // Read up to the register, not including it (an unprivileged read or
    // lspci -x gives 64 bytes).
    {"ConfigEndsAtRegister", piix3, 0x60, 0x60, 0x0B, piix3_name, piix3_name,
     unknown},
    {"VendorWithoutRow", amd_fch, 256, 0x60, 0x0B, nullptr, nullptr, unknown},
};

// The compatible-router field that names a function with `ids`.
std::uint32_t compatible_router_of(const pci_ids& ids) {
  return (std::uint32_t{ids.device_id} << 16) | ids.vendor_id;
}

const char* name_of(const router_chipset* chipset) {
  return chipset != nullptr ? chipset->name : nullptr;
}

class RouterChipsetTest : public testing::TestWithParam<chipset_case> {};

TEST_P(RouterChipsetTest, NamesTheRowTheIdsFind) {
  const chipset_case& c = GetParam();
  EXPECT_STREQ(name_of(find_router_chipset(c.ids)), c.chipset);
}

TEST_P(RouterChipsetTest, NamesTheRowTheCompatibleFieldFinds) {
  const chipset_case& c = GetParam();
  EXPECT_STREQ(name_of(find_compatible_router(compatible_router_of(c.ids))),
               c.compatible);
}

TEST_P(RouterChipsetTest, ReadsTheLinkRegisterOfTheRowFound) {
  const chipset_case& c = GetParam();
  std::vector<std::uint8_t> config(c.config_size, 0);
  if (c.link < config.size()) config.at(c.link) = c.value;
  router_register read =
      read_link_register(find_router_chipset(c.ids), c.link, config);
  EXPECT_EQ(read.known, c.expected.known);
  EXPECT_EQ(read.routed, c.expected.routed);
  EXPECT_EQ(read.irq, c.expected.irq);
}

INSTANTIATE_TEST_SUITE_P(RouterChipsets, RouterChipsetTest,
                         testing::ValuesIn(chipset_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
