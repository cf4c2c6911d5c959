// The radios' state as the firmware reports it, in either of its two
// replies. Plain functions over data: no Windows header.
//
// Wireless state reply (4 bytes):
//   byte 0 bit 0  a wireless LAN radio is present
//   byte 1 bit 0  the wireless LAN radio is transmitting
//   byte 2        not read
//   byte 3 bit 1  a wireless WAN radio is present; bit 0: it is transmitting
// The WAN bits are read only when byte 0 reports no wireless LAN radio.
//
// Radio device table (128 bytes): byte 7 is n, the number of records; record
// i is the 16 bytes at 16 + 16 i, of which byte 0 is the device type
// (0 wireless LAN, 1 Bluetooth, 2 wireless WAN, 3 GPS) and bit 0 of byte 11
// the transmit state. Records that would lie past the reply are not read,
// whatever n says: at most 7 fit in 128 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::radio {

// 1 for a radio that is transmitting, 0 otherwise.
struct States {
  std::uint32_t lan = 0;
  std::uint32_t wan = 0;
};

enum DeviceType : std::uint8_t { kWirelessLan = 0, kBluetooth = 1, kWirelessWan = 2, kGps = 3 };

constexpr std::size_t kTableHeaderBytes = 16;
constexpr std::size_t kRecordBytes = 16;
constexpr std::size_t kCountOffset = 7;
constexpr std::size_t kStateOffset = 11;

// The states the 4-byte wireless state reply gives.
States DecodeStateReply(const std::uint8_t (&reply)[4]);

// The number of records of the device table (size bytes) that are read:
// n, or fewer when n records would not fit.
std::size_t RecordsRead(const std::uint8_t* table, std::size_t size);

// The states the radio device table gives: a radio transmits when any of the
// records read of its type has state bit 0 set. Bluetooth, GPS and other
// types are skipped.
States WalkDeviceTable(const std::uint8_t* table, std::size_t size);

} // namespace vel::radio
