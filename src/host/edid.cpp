#include "host/edid.h"

namespace vel::display {

namespace {
constexpr std::uint8_t kDigitalInput = 0x80;  // byte 20 bit 7
constexpr std::uint8_t kFlatPanelBit = 0x01;  // byte 20 bit 0, of a digital input

std::uint8_t ByteAt(const std::uint8_t* block, std::size_t size, std::size_t offset) {
  return block != nullptr && offset < size ? block[offset] : 0;
}
} // namespace

EdidFacts ClassifyEdid(const std::uint8_t* block, std::size_t size) {
  const std::uint8_t input = ByteAt(block, size, kEdidVideoInput);
  const std::uint32_t version = ByteAt(block, size, kEdidVersion);
  const std::uint32_t revision = ByteAt(block, size, kEdidRevision);
  EdidFacts facts;
  if (input & kDigitalInput) {
    facts.type = (input & kFlatPanelBit) ? kFlatPanel : kLcd;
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

bool IsWidePanel(std::uint32_t version, std::uint32_t revision, std::uint32_t width, std::uint32_t height) {
  if (version < 1 || revision < 2 || width == 0 || height == 0) return false;
  // Any 32-bit width and height: the products are formed in 64 bits.
  return static_cast<std::uint64_t>(width) * 3 > static_cast<std::uint64_t>(height) * 4;
}

} // namespace vel::display
