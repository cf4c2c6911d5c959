/*
 * Turns either firmware reply into the same pair of transmit states. The short reply is tested bit
 * by bit; the table is walked record by record, within the bound RecordsRead sets. An absent radio
 * reads 0, like a silent one.
 */
#include "platform/radio_state.h"

namespace vel::radio {

namespace {
constexpr std::uint8_t kLanPresent = 0x01;    // byte 0
constexpr std::uint8_t kLanTransmits = 0x01;  // byte 1
constexpr std::uint8_t kWanPresent = 0x02;    // byte 3
constexpr std::uint8_t kWanTransmits = 0x01;  // byte 3
constexpr std::uint8_t kRecordTransmits = 0x01;
} // namespace

States DecodeStateReply(const std::uint8_t (&reply)[4]) {
  States states;
  // A present but silent LAN radio still hides the WAN bits: 01 00 00 03 gives 0 and 0.
  if (reply[0] & kLanPresent) {
    states.lan = (reply[1] & kLanTransmits) ? 1 : 0;
  } else if (reply[3] & kWanPresent) {
    states.wan = (reply[3] & kWanTransmits) ? 1 : 0;
  }
  return states;
}

std::size_t RecordsRead(const std::uint8_t* table, std::size_t size) {
  if (size <= kCountOffset) return 0;
  // The size test keeps the unsigned subtraction from wrapping; 128 bytes give (128 - 16) / 16 =
  // 7.
  const std::size_t fit = size < kTableHeaderBytes ? 0 : (size - kTableHeaderBytes) / kRecordBytes;
  const std::size_t n = table[kCountOffset];
  return n < fit ? n : fit;
}

States WalkDeviceTable(const std::uint8_t* table, std::size_t size) {
  States states;
  const std::size_t records = RecordsRead(table, size);
  for (std::size_t i = 0; i < records; ++i) {
    const std::uint8_t* record = table + kTableHeaderBytes + kRecordBytes * i;
    const std::uint32_t transmits = (record[kStateOffset] & kRecordTransmits) ? 1 : 0;
    if (record[0] == kWirelessLan) {
      // Once 1, the state stays 1, whatever later records of this type say.
      if (states.lan == 0) states.lan = transmits;
    } else if (record[0] == kWirelessWan) {
      if (states.wan == 0) states.wan = transmits;
    }
  }
  return states;
}

} // namespace vel::radio
