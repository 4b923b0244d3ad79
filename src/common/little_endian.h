// SPDX-License-Identifier: MIT
// Little-endian loads from byte spans whose size is part of their type, so
// a read can neither go past its bytes nor depend on their alignment.
#ifndef QUELBAR_LITTLE_ENDIAN_H_
#define QUELBAR_LITTLE_ENDIAN_H_

#include <cstdint>
#include <span>

inline std::uint16_t load_le16(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t load_le32(std::span<const std::uint8_t, 4> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) |
         (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

#endif  // QUELBAR_LITTLE_ENDIAN_H_
