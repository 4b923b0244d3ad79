// SPDX-License-Identifier: MIT
#include "acpi_resources.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "little_endian.h"

namespace {

// Small items: bit 7 clear, type in bits 6-3, length in bits 2-0.
// Large items: bit 7 set, type in bits 6-0, then a 16-bit length.
constexpr std::uint8_t large_item = 0x80;
constexpr unsigned small_type_shift = 3;
constexpr std::uint8_t small_type_mask = 0x0F;
constexpr std::uint8_t small_length_mask = 0x07;
constexpr std::uint8_t large_type_mask = 0x7F;
constexpr std::size_t large_header = 3;

constexpr std::uint8_t irq_type = 0x04;
constexpr std::uint8_t end_tag_type = 0x0F;
constexpr std::uint8_t extended_interrupt_type = 0x09;

// The bits of a descriptor's flags that say how its interrupt is
// signalled: set, each means edge-triggered, active-low, shared.
struct signal_bits {
  std::uint8_t edge = 0;
  std::uint8_t active_low = 0;
  std::uint8_t shared = 0;
};
// In an IRQ descriptor's flags (its optional third byte), and in an
// extended interrupt descriptor's.
constexpr signal_bits irq_bits{
    .edge = 0x01, .active_low = 0x08, .shared = 0x10};
constexpr signal_bits extended_bits{
    .edge = 0x02, .active_low = 0x04, .shared = 0x08};

constexpr std::size_t extended_fixed_part = 2;  // flags and count
constexpr std::size_t interrupt_size = 4;
constexpr unsigned irq_mask_bits = 16;

bool has(std::uint8_t flags, std::uint8_t bit) { return (flags & bit) != 0; }

void read_signalling(interrupt_descriptor& found, std::uint8_t flags,
                     const signal_bits& bits) {
  found.edge = has(flags, bits.edge);
  found.active_low = has(flags, bits.active_low);
  found.shared = has(flags, bits.shared);
}

// An IRQ descriptor's body: a 16-bit mask, and optionally its flags.
// Without them it is edge-triggered, active-high and exclusive.
std::optional<interrupt_descriptor> irq_descriptor(
    std::span<const std::uint8_t> body) {
  if (body.size() < 2) return std::nullopt;
  interrupt_descriptor found;
  const std::uint16_t mask = load_le16(body.first<2>());
  for (unsigned irq = 0; irq < irq_mask_bits; ++irq)
    if (((mask >> irq) & 1U) != 0) found.irqs.push_back(irq);
  if (body.size() >= 3) read_signalling(found, body[2], irq_bits);
  return found;
}

// An extended interrupt descriptor's body: flags, a count, and that many
// 32-bit interrupt numbers (global system interrupts).
std::optional<interrupt_descriptor> extended_descriptor(
    std::span<const std::uint8_t> body) {
  if (body.size() < extended_fixed_part) return std::nullopt;
  const std::uint8_t flags = body[0];
  const std::size_t count = body[1];
  std::span<const std::uint8_t> numbers = body.subspan(extended_fixed_part);
  if (numbers.size() < count * interrupt_size) return std::nullopt;
  interrupt_descriptor found;
  read_signalling(found, flags, extended_bits);
  for (std::size_t index = 0; index < count; ++index)
    found.irqs.push_back(load_le32(
        numbers.subspan(index * interrupt_size).first<interrupt_size>()));
  std::sort(found.irqs.begin(), found.irqs.end());
  return found;
}

}  // namespace

resource_decoding decode_interrupts(std::span<const std::uint8_t> bytes) {
  resource_decoding decoded;
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const std::uint8_t tag = bytes[offset];
    std::size_t header = 1;
    std::size_t length = 0;
    std::uint8_t type = 0;
    const bool large = (tag & large_item) != 0;
    if (large) {
      if (bytes.size() - offset < large_header) break;
      type = tag & large_type_mask;
      length = load_le16(bytes.subspan(offset + 1).first<2>());
      header = large_header;
    } else {
      type = (tag >> small_type_shift) & small_type_mask;
      length = tag & small_length_mask;
    }
    if (bytes.size() - offset - header < length) break;
    std::span<const std::uint8_t> body = bytes.subspan(offset + header, length);
    if (!large && type == end_tag_type) return decoded;
    const bool is_irq = !large && type == irq_type;
    const bool is_extended = large && type == extended_interrupt_type;
    if (is_irq || is_extended) {
      std::optional<interrupt_descriptor> found =
          is_irq ? irq_descriptor(body) : extended_descriptor(body);
      if (!found) {
        decoded.error = "an interrupt descriptor too short for its contents";
        return decoded;
      }
      decoded.interrupts.push_back(std::move(*found));
    }
    offset += header + length;
  }
  decoded.error = "no end tag";
  return decoded;
}

std::vector<std::uint32_t> offered_irqs(
    std::span<const interrupt_descriptor> descriptors) {
  std::vector<std::uint32_t> irqs;
  for (const interrupt_descriptor& descriptor : descriptors)
    irqs.insert(irqs.end(), descriptor.irqs.begin(), descriptor.irqs.end());
  std::sort(irqs.begin(), irqs.end());
  irqs.erase(std::unique(irqs.begin(), irqs.end()), irqs.end());
  return irqs;
}

std::string signalling(std::span<const interrupt_descriptor> descriptors) {
  std::vector<std::string> forms;
  for (const interrupt_descriptor& descriptor : descriptors) {
    std::string form = descriptor.edge ? "edge" : "level";
    form += descriptor.active_low ? " low" : " high";
    form += descriptor.shared ? " shared" : " exclusive";
    if (std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(std::move(form));
  }
  std::string text;
  for (const std::string& form : forms) {
    if (!text.empty()) text += ", ";
    text += form;
  }
  return text;
}
