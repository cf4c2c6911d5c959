#include "host/edid.h"

namespace vel::display {

namespace {
constexpr std::uint8_t kDigitalInput = 0x80;  // byte 20 bit 7
constexpr std::uint8_t kFlatPanelBit = 0x01;  // byte 20 bit 0, of a digital input before EDID 1.4
constexpr std::uint8_t kInterfaceBits = 0x0F; // byte 20 bits 0-3, of a digital input from EDID 1.4 on

std::uint8_t ByteAt(const std::uint8_t* block, std::size_t size, std::size_t offset) {
  return block != nullptr && offset < size ? block[offset] : 0;
}

// Built-in panels report no interface, MDDI or (most of today's) DisplayPort;
// the other interfaces are those of external monitors.
bool IsPanelInterface(std::uint32_t interface_type) {
  return interface_type == kInterfaceUndefined || interface_type == kInterfaceMddi ||
         interface_type == kInterfaceDisplayPort;
}
} // namespace

EdidFacts ClassifyEdid(const std::uint8_t* block, std::size_t size) {
  const std::uint8_t input = ByteAt(block, size, kEdidVideoInput);
  const std::uint32_t version = ByteAt(block, size, kEdidVersion);
  const std::uint32_t revision = ByteAt(block, size, kEdidRevision);
  EdidFacts facts;
  if (input & kDigitalInput) {
    if (version == 1 && revision >= 4) {
      facts.interface_type = input & kInterfaceBits;
      facts.type = IsPanelInterface(facts.interface_type) ? kLcd : kFlatPanel;
    } else {
      facts.type = (input & kFlatPanelBit) ? kFlatPanel : kLcd;
    }
  } else if (version == 1 && revision == 3) {
    facts.type = kCrt;
  } else {
    return facts;
  }
  facts.version = version;
  facts.revision = revision;
  facts.width = (static_cast<std::uint32_t>(ByteAt(block, size, kEdidWidthHigh)) >> 4) * 256 +
                ByteAt(block, size, kEdidWidthLow);
  facts.height = (static_cast<std::uint32_t>(ByteAt(block, size, kEdidHeightHigh)) >> 4) * 256 +
                 ByteAt(block, size, kEdidHeightLow);
  return facts;
}

EdidFacts ClassifyEdidValue(const std::uint8_t* value, std::size_t size) {
  if (size > kEdidValueLimit) return EdidFacts{};
  return ClassifyEdid(value, size < kEdidBlockSize ? size : kEdidBlockSize);
}

const char* InterfaceName(std::uint32_t interface_type) {
  switch (interface_type) {
    case kInterfaceUndefined: return "undefined";
    case kInterfaceDvi: return "DVI";
    case kInterfaceHdmiA: return "HDMI-a";
    case kInterfaceHdmiB: return "HDMI-b";
    case kInterfaceMddi: return "MDDI";
    case kInterfaceDisplayPort: return "DisplayPort";
    case kNoInterface: return nullptr;
    default: return interface_type <= kInterfaceBits ? "reserved" : nullptr;
  }
}

bool IsWidePanel(std::uint32_t version, std::uint32_t revision, std::uint32_t width, std::uint32_t height) {
  if (version < 1 || revision < 2 || width == 0 || height == 0) return false;
  // Any 32-bit width and height: the products are formed in 64 bits.
  return static_cast<std::uint64_t>(width) * 3 > static_cast<std::uint64_t>(height) * 4;
}

} // namespace vel::display
