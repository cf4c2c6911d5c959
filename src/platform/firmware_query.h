// The firmware queries the library makes through the bridge, and the return
// codes it relies on. Plain values: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::firmware {

// Every query is command 1 with a query type; none sends request bytes.
constexpr std::uint32_t kCommand = 1;
constexpr std::uint32_t kTypeWirelessState = 5;    // 4 bytes: the radios' state
constexpr std::uint32_t kTypeKeyTable = 8;         // 128 bytes: hot keys and bezel buttons
constexpr std::uint32_t kTypeRadioTable = 0x1B;    // 128 bytes: the radio device table

constexpr std::size_t kWirelessStateBytes = 4;
constexpr std::size_t kKeyTableBytes = 128;
constexpr std::size_t kRadioTableBytes = 128;

// The firmware answered.
constexpr std::uint32_t kAnswered = 0;
// What callers preset the return code to, so that a call that never reached
// the bridge does not read as answered.
constexpr std::uint32_t kReturnCodePreset = 0xFFFF;
// Written by the client in place of the bridge's code when the reply does not
// hold the number of bytes asked for.
constexpr std::uint32_t kReturnCodeWrongLength = 3;

} // namespace vel::firmware
