// SPDX-License-Identifier: MIT
#include "pir_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

void put_le16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_le16(out, static_cast<std::uint16_t>(value));
  put_le16(out, static_cast<std::uint16_t>(value >> 16));
}

void put_entry(std::vector<std::uint8_t>& out, const entry_fields& entry) {
  out.push_back(entry.bus);
  out.push_back(entry.devfn);
  for (const pin_fields& pin : entry.pins) {
    out.push_back(pin.link);
    put_le16(out, pin.irq_bitmap);
  }
  out.push_back(entry.slot);
  out.push_back(0);  // reserved
}

}  // namespace

std::vector<std::uint8_t> build_table(const table_fields& fields) {
  std::vector<std::uint8_t> out = {
      '$', 'P', 'I', 'R', fields.version_minor, fields.version_major};
  auto size = static_cast<std::uint16_t>(32 + 16 * fields.entries.size());
  put_le16(out, fields.table_size.value_or(size));
  out.push_back(fields.router_bus);
  out.push_back(fields.router_devfn);
  put_le16(out, fields.exclusive_irqs);
  put_le32(out, fields.compatible_router);
  put_le32(out, fields.miniport_data);
  out.resize(32, 0);  // reserved bytes and the checksum
  for (const entry_fields& entry : fields.entries) put_entry(out, entry);

  std::uint8_t sum = 0;
  for (std::uint8_t byte : out) sum = static_cast<std::uint8_t>(sum + byte);
  out[31] = static_cast<std::uint8_t>(-sum + fields.checksum_error);
  return out;
}

void test_window::put(std::size_t offset, std::string_view text) {
  std::vector<std::uint8_t> copied(text.begin(), text.end());
  put(offset, copied);
}

table_fields worked_example_table() {
  table_fields table;
  table.router_devfn = 0x39;
  table.compatible_router = 0x70008086;
  entry_fields slot1{.bus = 0, .devfn = 0x60, .slot = 1};
  slot1.pins = {{{0x60, 0xEB8}, {0x61, 0xEB8}, {0x62, 0xEB8}, {0x63, 0xEB8}}};
  entry_fields onboard{.bus = 0, .devfn = 0x3A, .slot = 0};
  onboard.pins[3] = {0x63, 0xC20};
  table.entries = {slot1, onboard};
  return table;
}

const char worked_example_report[] =
    "PCI Interrupt Routing Table at 0x000F00D0\r\n"
    "-----------------------------------------\r\n"
    "0x00: Signature:          $PIR\r\n"
    "0x04: Version:            1.0\r\n"
    "0x06: Size:               64 bytes (2 entries)\r\n"
    "0x08: Device:             0:7:1\r\n"
    "0x0a: PCI Exclusive IRQs: none\r\n"
    "0x0c: Compatible with:    0x70008086 Intel 82371SB (Natoma/Triton "
    "II/PIIX3)\r\n"
    "0x10: Miniport Data:      0x00000000\r\n"
    "0x1f: Checksum:           0x39\r\n"
    "\r\n"
    "Entry  Location  Bus Device Pin  Link  IRQs\n"
    "  0    slot 1      0   12    A   0x60  3 4 5 7 9 10 11\n"
    "  0    slot 1      0   12    B   0x61  3 4 5 7 9 10 11\n"
    "  0    slot 1      0   12    C   0x62  3 4 5 7 9 10 11\n"
    "  0    slot 1      0   12    D   0x63  3 4 5 7 9 10 11\n"
    "  1    embedded    0    7    D   0x63  5 10 11\n";

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
