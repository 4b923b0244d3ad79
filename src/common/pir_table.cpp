// SPDX-License-Identifier: MIT
#include "pir_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "little_endian.h"

namespace {

constexpr std::array<std::uint8_t, 4> pir_signature = {'$', 'P', 'I', 'R'};

// The header's first paragraph, which holds every field up to
// compatible_router; pir_header's constructor makes sure it is there.
constexpr std::size_t header_head = 16;
static_assert(pir_header_layout::compatible_router + 4 == header_head);

}  // namespace

std::uint16_t pir_entry::irq_bitmap_a() const {
  return load_le16(bytes_.subspan<pir_entry_layout::irq_bitmap_a, 2>());
}

std::uint16_t pir_entry::irq_bitmap_b() const {
  return load_le16(bytes_.subspan<pir_entry_layout::irq_bitmap_b, 2>());
}

std::uint16_t pir_entry::irq_bitmap_c() const {
  return load_le16(bytes_.subspan<pir_entry_layout::irq_bitmap_c, 2>());
}

std::uint16_t pir_entry::irq_bitmap_d() const {
  return load_le16(bytes_.subspan<pir_entry_layout::irq_bitmap_d, 2>());
}

// An offset past the last paragraph is held at it, so that the view never
// leaves the window and its first paragraph is always there.
pir_header::pir_header(bios_window window, std::size_t offset)
    : bytes_(window.subspan(std::min(offset, bios_window_size - header_head))) {
}

std::size_t pir_header::window_offset(bios_window window) const {
  return static_cast<std::size_t>(bytes_.data() - window.data());
}

std::span<const std::uint8_t, 4> pir_header::signature() const {
  return bytes_.first<header_head>().subspan<pir_header_layout::signature, 4>();
}

std::uint8_t pir_header::version_minor() const {
  return bytes_.first<header_head>()[pir_header_layout::version_minor];
}

std::uint8_t pir_header::version_major() const {
  return bytes_.first<header_head>()[pir_header_layout::version_major];
}

std::uint16_t pir_header::table_size() const {
  return load_le16(
      bytes_.first<header_head>().subspan<pir_header_layout::table_size, 2>());
}

std::uint8_t pir_header::router_bus() const {
  return bytes_.first<header_head>()[pir_header_layout::router_bus];
}

std::uint8_t pir_header::router_devfn() const {
  return bytes_.first<header_head>()[pir_header_layout::router_devfn];
}

std::uint16_t pir_header::exclusive_irqs() const {
  return load_le16(bytes_.first<header_head>()
                       .subspan<pir_header_layout::exclusive_irqs, 2>());
}

std::uint32_t pir_header::compatible_router() const {
  return load_le32(bytes_.first<header_head>()
                       .subspan<pir_header_layout::compatible_router, 4>());
}

std::optional<std::uint32_t> pir_header::miniport_data() const {
  if (bytes_.size() < pir_header_layout::miniport_data + 4) return std::nullopt;
  return load_le32(bytes_.subspan(pir_header_layout::miniport_data).first<4>());
}

std::optional<std::uint8_t> pir_header::checksum() const {
  if (bytes_.size() <= pir_header_layout::checksum) return std::nullopt;
  return bytes_[pir_header_layout::checksum];
}

std::size_t pir_header::entry_count() const {
  if (table_size() < pir_header_layout::size) return 0;
  return (table_size() - pir_header_layout::size) / pir_entry_layout::size;
}

std::size_t pir_header::entries_in_window() const {
  if (bytes_.size() < pir_header_layout::size) return 0;
  std::size_t room =
      (bytes_.size() - pir_header_layout::size) / pir_entry_layout::size;
  return std::min(entry_count(), room);
}

pir_entry pir_header::entry(std::size_t index) const {
  std::size_t start = pir_header_layout::size + index * pir_entry_layout::size;
  return pir_entry(bytes_.subspan(start).first<pir_entry_layout::size>());
}

bool pir_header::fits_in_window() const {
  std::size_t extent =
      std::max<std::size_t>(table_size(), pir_header_layout::size);
  return extent <= bytes_.size();
}

bool pir_header::checksum_applies() const {
  return version_major() == 1 && version_minor() == 0 &&
         table_size() > pir_header_layout::size &&
         table_size() % pir_paragraph == 0;
}

bool pir_header::checksum_is_valid() const {
  if (table_size() > bytes_.size()) return false;  // cannot be summed here
  std::uint8_t sum = 0;
  for (std::uint8_t byte : bytes_.first(table_size()))
    sum = static_cast<std::uint8_t>(sum + byte);
  return sum == 0;
}

namespace {

bool has_signature(bios_window window, std::size_t offset) {
  return std::ranges::equal(window.subspan(offset).first<4>(), pir_signature);
}

// The paragraph boundary after the one `offset` lies in.
std::size_t next_paragraph(std::size_t offset) {
  return (offset / pir_paragraph + 1) * pir_paragraph;
}

// The first byte from `offset` on that is the signature's first, or none.
std::optional<std::size_t> next_signature_byte(bios_window window,
                                               std::size_t offset) {
  auto rest = window.subspan(offset);
  const void* hit = std::memchr(rest.data(), pir_signature[0], rest.size());
  if (hit == nullptr) return std::nullopt;
  return offset + static_cast<std::size_t>(
                      static_cast<const std::uint8_t*>(hit) - rest.data());
}

// The search's cost is almost all in bytes that hold no table, and memchr
// passes over them fastest: the C library picks the code for the CPU it
// runs on at run time, so this is as fast as it can be on a CPU with SSE2
// and still runs on one without.  A first byte that is not on a paragraph
// boundary, or that does not begin the whole signature, sends the search
// on to the next boundary, so that even a window full of '$' costs one
// call per paragraph.
std::optional<std::size_t> find_signature(bios_window window) {
  std::size_t offset = 0;
  while (offset < bios_window_size) {
    auto candidate = next_signature_byte(window, offset);
    if (!candidate) return std::nullopt;
    if (*candidate % pir_paragraph == 0 && has_signature(window, *candidate))
      return candidate;
    offset = next_paragraph(*candidate);
  }
  return std::nullopt;
}

}  // namespace

std::optional<pir_header> find_pir_table(bios_window window) {
  auto offset = find_signature(window);
  if (!offset) return std::nullopt;
  return pir_header(window, *offset);
}

pir_damage table_damage(const pir_header& table) {
  if (!table.fits_in_window()) return pir_damage::past_window_end;
  if (table.checksum_applies() && !table.checksum_is_valid())
    return pir_damage::bad_checksum;
  return pir_damage::none;
}
