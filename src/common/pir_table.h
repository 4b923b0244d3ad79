// SPDX-License-Identifier: MIT
// The PCI IRQ Routing Table as the BIOS leaves it in the BIOS window, and
// the search for it.  The records are read-only views into the window: every
// field is read with an explicit little-endian load, and no accessor reads a
// byte past the window's end.
#ifndef QUELBAR_PIR_TABLE_H_
#define QUELBAR_PIR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The 64 KiB of physical memory from 0xF0000 to the first megabyte's end.
inline constexpr std::uint32_t bios_window_base = 0xF0000;
inline constexpr std::size_t bios_window_size = 0x10000;
using bios_window = std::span<const std::uint8_t, bios_window_size>;

// Byte layout of the 32-byte header: offset of each field.
namespace pir_header_layout {
inline constexpr unsigned signature = 0;
inline constexpr unsigned version_minor = 4;
inline constexpr unsigned version_major = 5;
inline constexpr unsigned table_size = 6;
inline constexpr unsigned router_bus = 8;
inline constexpr unsigned router_devfn = 9;
inline constexpr unsigned exclusive_irqs = 10;
inline constexpr unsigned compatible_router = 12;
inline constexpr unsigned miniport_data = 16;
inline constexpr unsigned reserved = 20;
inline constexpr unsigned checksum = 31;
inline constexpr unsigned size = 32;
// The reserved field is 11 bytes wide.
// NOLINTNEXTLINE(readability-magic-numbers)
static_assert(reserved + 11 == checksum && checksum + 1 == size);
}  // namespace pir_header_layout

// Byte layout of a 16-byte slot entry.
namespace pir_entry_layout {
inline constexpr unsigned bus = 0;
inline constexpr unsigned devfn = 1;
inline constexpr unsigned link_a = 2;
inline constexpr unsigned irq_bitmap_a = 3;
inline constexpr unsigned link_b = 5;
inline constexpr unsigned irq_bitmap_b = 6;
inline constexpr unsigned link_c = 8;
inline constexpr unsigned irq_bitmap_c = 9;
inline constexpr unsigned link_d = 11;
inline constexpr unsigned irq_bitmap_d = 12;
inline constexpr unsigned slot = 14;
inline constexpr unsigned reserved = 15;
inline constexpr unsigned size = 16;
static_assert(irq_bitmap_d + 2 == slot && reserved + 1 == size);
}  // namespace pir_entry_layout

// The tables begin on 16-byte boundaries ("paragraphs") of the window.
inline constexpr std::size_t pir_paragraph = 16;

// One slot entry: a view of 16 bytes that lie inside the window.
class pir_entry {
 public:
  explicit pir_entry(
      std::span<const std::uint8_t, pir_entry_layout::size> bytes)
      : bytes_(bytes) {}

  std::uint8_t bus() const { return bytes_[pir_entry_layout::bus]; }
  std::uint8_t devfn() const { return bytes_[pir_entry_layout::devfn]; }
  std::uint8_t link_a() const { return bytes_[pir_entry_layout::link_a]; }
  std::uint16_t irq_bitmap_a() const;
  std::uint8_t link_b() const { return bytes_[pir_entry_layout::link_b]; }
  std::uint16_t irq_bitmap_b() const;
  std::uint8_t link_c() const { return bytes_[pir_entry_layout::link_c]; }
  std::uint16_t irq_bitmap_c() const;
  std::uint8_t link_d() const { return bytes_[pir_entry_layout::link_d]; }
  std::uint16_t irq_bitmap_d() const;
  std::uint8_t slot() const { return bytes_[pir_entry_layout::slot]; }

 private:
  std::span<const std::uint8_t, pir_entry_layout::size> bytes_;
};

// The table's header: a view of the window from the table's first byte to
// the window's end.  The first paragraph of the header always lies inside
// the window; the fields after it may not, for a table in the window's last
// paragraph, and then read as none.
class pir_header {
 public:
  // `offset` must be a paragraph boundary inside the window.
  pir_header(bios_window window, std::size_t offset);

  // Offset of the table's first byte in the window.
  std::size_t window_offset(bios_window window) const;

  std::span<const std::uint8_t, 4> signature() const;
  std::uint8_t version_minor() const;
  std::uint8_t version_major() const;
  std::uint16_t table_size() const;
  std::uint8_t router_bus() const;
  std::uint8_t router_devfn() const;
  std::uint16_t exclusive_irqs() const;
  std::uint32_t compatible_router() const;
  std::optional<std::uint32_t> miniport_data() const;
  std::optional<std::uint8_t> checksum() const;

  // Entries the table claims: (table_size - 32) / 16, or 0 below 32 bytes.
  std::size_t entry_count() const;
  // Entries that lie wholly inside the window; never more than entry_count.
  std::size_t entries_in_window() const;
  // Entry `index`, which must be below entries_in_window().
  pir_entry entry(std::size_t index) const;

  // Whether the table's extent (its header, or table_size bytes if that is
  // more) lies inside the window.
  bool fits_in_window() const;
  // Whether its checksum is tested: only for a version 1.0 table with at
  // least one entry and a size that is a whole number of paragraphs.
  bool checksum_applies() const;
  // Whether its table_size bytes add up to 0 modulo 256; only for a table
  // that fits in the window.
  bool checksum_is_valid() const;

 private:
  std::span<const std::uint8_t> bytes_;  // from the table to the window's end
};

// Searches the window's paragraphs in ascending order for "$PIR" and returns
// the first table found, or none.
std::optional<pir_header> find_pir_table(bios_window window);

// What is wrong with a table found, as far as its bytes in the window show:
// its extent runs past the window's end (its checksum untested then), or it
// is a version 1.0 table with entries and a whole number of paragraphs
// whose bytes do not add up.
enum class pir_damage { none, past_window_end, bad_checksum };
pir_damage table_damage(const pir_header& table);

#endif  // QUELBAR_PIR_TABLE_H_
