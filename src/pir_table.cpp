// SPDX-License-Identifier: MIT
#include "pir_table.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Only a version 1.0 table with at least one entry and a size that is a
// whole number of paragraphs has its checksum tested.
bool checksum_applies(const pir_header& table) {
  return table.version_major() == 1 && table.version_minor() == 0 &&
         table.table_size() > pir_header_layout::size &&
         table.table_size() % pir_paragraph == 0;
}

void warn_if_damaged(const pir_header& table, std::FILE* err) {
  if (!table.fits_in_window())
    std::fputs("WARNING: PIR table runs past the end of the BIOS area.\n", err);
  else if (checksum_applies(table) && !table.checksum_is_valid())
    std::fputs("WARNING: PIR table checksum is invalid.\n", err);
}

// The search's cost is almost all in paragraphs that hold no table.  They
// are tested a block at a time: the first four bytes of every paragraph in
// the block are compared with the signature together, four bytes to a lane
// of a vector, and only a block where one matches is searched paragraph by
// paragraph.  Lanes that do not begin a paragraph are compared too, since
// that costs nothing extra, and are left out of the answer.
constexpr std::size_t search_block = 1024;
static_assert(bios_window_size % search_block == 0);
static_assert(search_block % (4 * pir_paragraph) == 0);

// A paragraph as four 32-bit lanes (a GCC and Clang vector extension: one
// SSE2 register on x86-64).
using paragraph_words =
    std::uint32_t __attribute__((vector_size(pir_paragraph)));

// The signature's bytes in every lane.  Four bytes are equal to these just
// when the word they make is equal to the word these make, whatever the
// byte order, so no load below needs to know it.
paragraph_words signature_lanes() {
  std::uint32_t word = 0;
  std::memcpy(&word, pir_signature.data(), sizeof word);
  return paragraph_words{word, word, word, word};
}

// Lane by lane, all ones where the paragraph at `offset` matches
// `signature` and zero elsewhere.
paragraph_words paragraph_matches(std::span<const std::uint8_t> bytes,
                                  std::size_t offset,
                                  paragraph_words signature) {
  paragraph_words words;
  std::memcpy(&words, bytes.subspan(offset, pir_paragraph).data(),
              sizeof words);
  return std::bit_cast<paragraph_words>(words == signature);
}

// False only if no paragraph of the block begins with the signature.  The
// paragraphs are taken four at a time and their matches joined in pairs, so
// that the comparisons need not wait for one another.
bool block_may_hold_signature(
    std::span<const std::uint8_t, search_block> block) {
  const paragraph_words signature = signature_lanes();
  paragraph_words matches{};
  for (std::size_t offset = 0; offset < search_block;
       offset += 4 * pir_paragraph) {
    std::size_t second = offset + pir_paragraph;
    std::size_t third = second + pir_paragraph;
    std::size_t fourth = third + pir_paragraph;
    matches |= (paragraph_matches(block, offset, signature) |
                paragraph_matches(block, second, signature)) |
               (paragraph_matches(block, third, signature) |
                paragraph_matches(block, fourth, signature));
  }
  return matches[0] != 0;
}

// The first signature in [start, end), searched paragraph by paragraph.
std::optional<std::size_t> first_signature(bios_window window,
                                           std::size_t start, std::size_t end) {
  for (std::size_t offset = start; offset < end; offset += pir_paragraph)
    if (has_signature(window, offset)) return offset;
  return std::nullopt;
}

std::optional<std::size_t> find_signature(bios_window window) {
  for (std::size_t start = 0; start < bios_window_size; start += search_block) {
    if (!block_may_hold_signature(window.subspan(start).first<search_block>()))
      continue;
    if (auto offset = first_signature(window, start, start + search_block))
      return offset;
  }
  return std::nullopt;
}

}  // namespace

std::optional<pir_header> find_pir_table(bios_window window, std::FILE* err) {
  auto offset = find_signature(window);
  if (!offset) return std::nullopt;
  pir_header table(window, *offset);
  warn_if_damaged(table, err);
  return table;
}
