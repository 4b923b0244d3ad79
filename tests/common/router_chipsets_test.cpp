// SPDX-License-Identifier: MIT
// The table of routers: which row a function's IDs and class find, which a
// table's compatible-router field names, and what a link register says.
#include "router_chipsets.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct chipset_case {
  const char* name = nullptr;
  pci_ids ids;
  std::size_t config_size = 0;  // bytes of configuration space read
  std::uint8_t link = 0;
  std::uint8_t offset = 0;           // the byte written with `value`
  std::uint8_t value = 0;            // where read
  const char* chipset = nullptr;     // the name of the row the IDs find
  const char* compatible = nullptr;  // that of the row the field names
  router_register expected;
};

constexpr router_register routed_to(unsigned irq) { return {true, true, irq}; }
constexpr router_register not_routed{true, false, 0};
constexpr router_register unknown{};

constexpr pci_ids isa_bridge(std::uint16_t vendor, std::uint16_t device) {
  return {.vendor_id = vendor, .device_id = device, .class_id = 0x0601};
}

constexpr pci_ids piix3 = isa_bridge(0x8086, 0x7000);
constexpr pci_ids piix4 = isa_bridge(0x8086, 0x7110);
constexpr pci_ids ich0 = isa_bridge(0x8086, 0x2420);
constexpr pci_ids ich6m = isa_bridge(0x8086, 0x2641);
constexpr pci_ids ich9 = isa_bridge(0x8086, 0x2918);
// An Intel LPC bridge (a 5-series PCH's) that has no row of its own.
constexpr pci_ids intel_other = isa_bridge(0x8086, 0x3B09);
constexpr pci_ids piix3_not_bridge{
    .vendor_id = 0x8086, .device_id = 0x7000, .class_id = 0x0680};
constexpr pci_ids via_686 = isa_bridge(0x1106, 0x0686);
constexpr pci_ids via_8231 = isa_bridge(0x1106, 0x8231);
constexpr pci_ids via_586 = isa_bridge(0x1106, 0x0586);
constexpr pci_ids via_596 = isa_bridge(0x1106, 0x0596);
constexpr pci_ids sis_of_revision(std::optional<std::uint8_t> revision) {
  pci_ids ids = isa_bridge(0x1039, 0x0008);
  ids.revision = revision;
  return ids;
}
constexpr pci_ids sis_503 = sis_of_revision(0x01);
constexpr pci_ids sis_5595 = sis_of_revision(0xB0);
constexpr pci_ids sis_later = sis_of_revision(0x25);
constexpr pci_ids sis_unread_revision = sis_of_revision(std::nullopt);
constexpr pci_ids osb4 = isa_bridge(0x1166, 0x0200);
constexpr pci_ids ali_1533 = isa_bridge(0x10B9, 0x1533);
constexpr pci_ids amd_fch = isa_bridge(0x1022, 0x790E);

constexpr const char* piix3_name = "Intel 82371SB (Natoma/Triton II/PIIX3)";
constexpr const char* piix4_name = "Intel 82371AB/EB/MB (PIIX4)";
constexpr const char* ich0_name = "Intel 82801AB (ICH0)";
constexpr const char* ich6m_name = "Intel 82801FBM (ICH6M)";
constexpr const char* ich9_name = "Intel 82801IB (ICH9)";
constexpr const char* via_name = "VIA VT82C686/686A/686B (Apollo)";
constexpr const char* vt8231_name = "VIA VT8231";
constexpr const char* via_586_name = "VIA VT82C586B";
constexpr const char* via_596_name = "VIA VT82C596";
constexpr const char* sis_name = "SiS 85C503/5513 or 5595";
constexpr const char* sis_later_name = "SiS 85C503/5513 (later revision)";
constexpr const char* osb4_name = "ServerWorks OSB4";
constexpr const char* ali_name = "ALi M1533/M1535/M1543";

// Synthetic register bytes: one byte set in configuration space otherwise
// zero, read for one link.
const chipset_case chipset_cases[] = {
    // Intel: the link value is the register's offset; bit 7 disables.
    // A device's row is found before its vendor's row for any device.
    {"DeviceRowFirst", piix3, 256, 0x61, 0x61, 0x0B, piix3_name, piix3_name,
     routed_to(11)},
    {"Piix4Routed", piix4, 256, 0x63, 0x63, 0x0F, piix4_name, piix4_name,
     routed_to(15)},
    // Bit 7 set: not routed, whatever bits 3-0 say.
    {"FirstHighRegisterNotRouted", ich6m, 256, 0x68, 0x68, 0x8B, ich6m_name,
     ich6m_name, not_routed},
    {"Ich9LastHighRegister", ich9, 256, 0x6B, 0x6B, 0x09, ich9_name, ich9_name,
     routed_to(9)},
    // PIIX, PIIX3, PIIX4 and the first ICHs have PIRQA-D alone: 0x68 is
    // no link register of theirs, whatever the byte there holds.
    {"PiixHasNoHighRegisters", piix3, 256, 0x68, 0x68, 0x0B, piix3_name,
     piix3_name, unknown},
    {"Ich0HasNoHighRegisters", ich0, 256, 0x69, 0x69, 0x0B, ich0_name,
     ich0_name, unknown},
    // Read alike, bits 6-4 ignored; but the compatible field names only a
    // row for one device.
    {"OtherIntelIsaBridge", intel_other, 256, 0x63, 0x63, 0x75,
     "Intel ISA bridge", nullptr, routed_to(5)},
    // A function's class is matched; the compatible field carries none.
    {"ClassMatched", piix3_not_bridge, 256, 0x60, 0x60, 0x0B, nullptr,
     piix3_name, unknown},
    {"LinkBetweenRanges", ich9, 256, 0x64, 0x64, 0x0B, ich9_name, ich9_name,
     unknown},
    // Read up to the register, not including it (an unprivileged read or
    // lspci -x gives 64 bytes).
    {"ConfigEndsAtRegister", piix3, 0x60, 0x60, 0x60, 0x0B, piix3_name,
     piix3_name, unknown},
    // VIA 686B and 8231: links 1-4 in nibbles, 0 not routed.
    {"ViaLinkOneHighNibble", via_686, 256, 1, 0x55, 0xB0, via_name, via_name,
     routed_to(11)},
    {"ViaLinkOneLowNibbleIgnored", via_686, 256, 1, 0x55, 0x0B, via_name,
     via_name, not_routed},
    {"ViaLinkTwoLowNibble", via_686, 256, 2, 0x56, 0x5A, via_name, via_name,
     routed_to(10)},
    {"ViaLinkThreeHighNibble", via_686, 256, 3, 0x56, 0x5A, via_name, via_name,
     routed_to(5)},
    {"ViaLinkFourHighNibble", via_686, 256, 4, 0x57, 0xF3, via_name, via_name,
     routed_to(15)},
    {"ViaLinkFourZero", via_686, 256, 4, 0x57, 0x0F, via_name, via_name,
     not_routed},
    {"Vt8231ReadAlike", via_8231, 256, 3, 0x56, 0xC0, vt8231_name, vt8231_name,
     routed_to(12)},
    {"Via596ReadAlike", via_596, 256, 1, 0x55, 0x90, via_596_name, via_596_name,
     routed_to(9)},
    // The 586B's other layout: A at 0x56 bits 7-4, B at 0x56 bits 3-0, C at
    // 0x57 bits 7-4, D at 0x55 bits 7-4.
    {"Via586LinkOne", via_586, 256, 1, 0x56, 0xB5, via_586_name, via_586_name,
     routed_to(11)},
    {"Via586LinkTwo", via_586, 256, 2, 0x56, 0xB5, via_586_name, via_586_name,
     routed_to(5)},
    {"Via586LinkThree", via_586, 256, 3, 0x57, 0xA0, via_586_name, via_586_name,
     routed_to(10)},
    {"Via586LinkFour", via_586, 256, 4, 0x55, 0xC3, via_586_name, via_586_name,
     routed_to(12)},
    {"Via586LinkFourZero", via_586, 256, 4, 0x55, 0x0C, via_586_name,
     via_586_name, not_routed},
    {"ViaLinkFive", via_686, 256, 5, 0x58, 0xFF, via_name, via_name, unknown},
    {"ViaIntelLink", via_686, 256, 0x60, 0x60, 0x0B, via_name, via_name,
     unknown},
    {"ViaConfigEndsAtRegister", via_686, 0x57, 4, 0x56, 0xFF, via_name,
     via_name, unknown},
    // SiS 85C503/5513 and 5595: bytes at 0x41-0x44, bit 7 disables, for
    // the revisions whose layout is known; the compatible field has no
    // revision and names the first row.
    {"SisInta", sis_503, 256, 0x41, 0x41, 0x0A, sis_name, sis_name,
     routed_to(10)},
    {"SisIntdNotRouted", sis_5595, 256, 0x44, 0x44, 0x8A, sis_name, sis_name,
     not_routed},
    {"SisIntelLink", sis_5595, 256, 0x60, 0x60, 0x0A, sis_name, sis_name,
     unknown},
    {"SisLaterRevisionNotRead", sis_later, 256, 0x41, 0x41, 0x0A,
     sis_later_name, sis_name, unknown},
    {"SisRevisionUnreadNotRead", sis_unread_revision, 256, 0x41, 0x41, 0x0A,
     sis_later_name, sis_name, unknown},
    // ALi M1533: links 1-8 in the nibbles of 0x48-0x4B, low nibble first,
    // in ALi's code (every code below).
    {"AliLinkTwoHighNibble", ali_1533, 256, 2, 0x48, 0x3F, ali_name, ali_name,
     routed_to(10)},
    {"AliLinkSevenLowNibble", ali_1533, 256, 7, 0x4B, 0xF9, ali_name, ali_name,
     routed_to(11)},
    {"AliLinkEightHighNibble", ali_1533, 256, 8, 0x4B, 0xB1, ali_name, ali_name,
     routed_to(12)},
    {"AliLinkNine", ali_1533, 256, 9, 0x4C, 0x11, ali_name, ali_name, unknown},
    {"AliConfigEndsAtRegister", ali_1533, 0x4B, 8, 0x4A, 0xFF, ali_name,
     ali_name, unknown},
    // Named, but their state cannot be read.
    {"ServerWorksNamedNotRead", osb4, 256, 0x01, 0x01, 0x0B, osb4_name,
     osb4_name, unknown},
    {"VendorWithoutRow", amd_fch, 256, 0x60, 0x60, 0x0B, nullptr, nullptr,
     unknown},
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
  if (c.offset < config.size()) config.at(c.offset) = c.value;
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

struct link_case {
  const char* name = nullptr;
  pci_ids ids;
  std::uint8_t link = 0;
  std::optional<bool> expected;
};

const link_case link_cases[] = {
    {"PiixLowLink", piix3, 0x63, true},
    {"PiixHighLink", piix3, 0x68, false},
    {"Ich9HighLink", ich9, 0x6B, true},
    {"Ich9BetweenRanges", ich9, 0x64, false},
    {"Ich9ViaStyleLink", ich9, 0x01, false},
    // VIA's model shows links 1-4, not every link its tables use.
    {"ViaLinkFive", via_686, 5, std::nullopt},
    {"SisLink", sis_503, 0x44, true},
    {"SisIntelLink", sis_503, 0x60, false},
    {"SisLaterRevision", sis_later, 0x41, std::nullopt},
    {"AliLastLink", ali_1533, 8, true},
    {"AliNinthLink", ali_1533, 9, false},
    {"NoRow", amd_fch, 0x60, std::nullopt},
};

class RouterLinkTest : public testing::TestWithParam<link_case> {};

TEST_P(RouterLinkTest, SaysWhetherTheRouterHasTheLink) {
  const link_case& c = GetParam();
  EXPECT_EQ(has_link(find_router_chipset(c.ids), c.link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(RouterChipsets, RouterLinkTest,
                         testing::ValuesIn(link_cases), [](const auto& p) {
                           return std::string(p.param.name);
                         });

// ALi's code, every value of it, in the low nibble of 0x48 (link 1).
TEST(RouterChipsets, AliCodeReadsEveryValue) {
  const std::pair<std::uint8_t, router_register> codes[] = {
      {0x0, not_routed},    {0x1, routed_to(9)},  {0x2, routed_to(3)},
      {0x3, routed_to(10)}, {0x4, routed_to(4)},  {0x5, routed_to(5)},
      {0x6, routed_to(7)},  {0x7, routed_to(6)},  {0x8, routed_to(1)},
      {0x9, routed_to(11)}, {0xA, not_routed},    {0xB, routed_to(12)},
      {0xC, not_routed},    {0xD, routed_to(14)}, {0xE, not_routed},
      {0xF, routed_to(15)}};
  for (auto [code, expected] : codes) {
    std::vector<std::uint8_t> config(256, 0);
    config.at(0x48) = static_cast<std::uint8_t>(0xF0 | code);
    router_register read =
        read_link_register(find_router_chipset(ali_1533), 1, config);
    EXPECT_EQ(read.known, expected.known) << int{code};
    EXPECT_EQ(read.routed, expected.routed) << int{code};
    EXPECT_EQ(read.irq, expected.irq) << int{code};
  }
}

TEST(RouterChipsets, OwnRoutingRegisterReadsAsALineRegister) {
  const std::pair<std::uint8_t, router_register> cases[] = {
      {0x00, not_routed},    {0xFF, not_routed}, {0x09, routed_to(9)},
      {0x0F, routed_to(15)}, {0x10, unknown},    {0xFE, unknown}};
  for (auto [value, expected] : cases) {
    router_register read = read_own_routing(value);
    EXPECT_EQ(read.known, expected.known) << int{value};
    EXPECT_EQ(read.routed, expected.routed) << int{value};
    EXPECT_EQ(read.irq, expected.irq) << int{value};
  }
}

TEST(RouterChipsets, LayoutsComparedByFamily) {
  const router_chipset* piix = find_router_chipset(piix3);
  const router_chipset* piix_four = find_router_chipset(piix4);
  const router_chipset* ich = find_router_chipset(ich9);
  const router_chipset* sis = find_router_chipset(sis_later);
  const router_chipset* serverworks = find_router_chipset(osb4);
  ASSERT_TRUE(piix && piix_four && ich && sis && serverworks);
  EXPECT_TRUE(same_layout(*piix, *piix_four));
  EXPECT_FALSE(same_layout(*piix, *ich));
  EXPECT_TRUE(same_layout(*sis, *serverworks));
  // The 596 and the 686B read their links alike, though only the 686B
  // routes its USB and audio functions by their own registers; the 586B
  // has the same link values elsewhere.
  const router_chipset* vt596 = find_router_chipset(via_596);
  const router_chipset* vt686 = find_router_chipset(via_686);
  const router_chipset* vt586 = find_router_chipset(via_586);
  ASSERT_TRUE(vt596 && vt686 && vt586);
  EXPECT_TRUE(same_layout(*vt596, *vt686));
  EXPECT_FALSE(same_layout(*vt586, *vt686));
}

}  // namespace
