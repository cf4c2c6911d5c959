// The user's stored quick-menu list: the REG_BINARY value
// "VMenuActionIDList" of the product key under HKEY_CURRENT_USER, holding
// consecutive unsigned 32-bit little-endian action IDs with no header and
// no count. The number of entries is its size in bytes divided by 4, rounded
// down: a shorter last part is no entry. An entry of 0 stands for a blanked
// default entry. Plain data and decisions: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::menu {

inline constexpr wchar_t kMenuListValue[] = L"VMenuActionIDList";

constexpr std::size_t kMenuListIdBytes = 4;

// The entries a stored value of that many bytes holds.
constexpr std::size_t MenuListCount(std::size_t bytes) { return bytes / kMenuListIdBytes; }

// Entry index of the stored bytes (index < MenuListCount).
constexpr std::uint32_t MenuListId(const std::uint8_t* bytes, std::size_t index) {
  const std::uint8_t* at = bytes + index * kMenuListIdBytes;
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Entry index written into out, which holds room for it.
constexpr void PutMenuListId(std::uint8_t* out, std::size_t index, std::uint32_t id) {
  for (std::size_t i = 0; i < kMenuListIdBytes; ++i) {
    out[index * kMenuListIdBytes + i] = static_cast<std::uint8_t>(id >> (8 * i));
  }
}

} // namespace vel::menu
