// The EDID rules of the display type: how one monitor's recorded "EDID"
// value is classified, which of a model's recorded values counts, and when
// the built-in panel is of the wide-screen type. Plain functions over bytes:
// no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::display {

// Display types a block classifies as.
enum DisplayType : std::uint32_t {
  kNotClassified = 0,
  kLcd = 1,        // digital input: by the interface type from EDID 1.4 on, by byte 20 bit 0 before
  kCrt = 2,        // analog input with EDID 1.3 exactly
  kFlatPanel = 3,  // the other digital inputs
};

// Byte 20 of a digital block of version 1, revision 4 or higher: the low
// four bits are the interface type (before revision 4, bit 0 is the
// flat-panel flag and the other bits mean nothing here).
enum InterfaceType : std::uint32_t {
  kInterfaceUndefined = 0x0,
  kInterfaceDvi = 0x1,
  kInterfaceHdmiA = 0x2,
  kInterfaceHdmiB = 0x3,
  kInterfaceMddi = 0x4,
  kInterfaceDisplayPort = 0x5,  // what built-in panels report
  // 0x6 to 0xF: reserved
  kNoInterface = 0xFFFFFFFF,  // the block has no interface type
};

// What a classified block tells about the monitor.
struct EdidFacts {
  std::uint32_t type = kNotClassified;
  std::uint32_t version = 0;   // byte 18
  std::uint32_t revision = 0;  // byte 19
  std::uint32_t width = 0;     // first detailed timing: horizontal active pixels
  std::uint32_t height = 0;    // first detailed timing: vertical active lines
  std::uint32_t interface_type = kNoInterface;  // digital EDID 1.4 and later: byte 20 bits 0-3
};

// The base block: the only part of a recorded value that is classified.
constexpr std::size_t kEdidBlockSize = 128;
// The largest recorded value that is read: a base block and 255 extension
// blocks. A longer value classifies as nothing.
constexpr std::size_t kEdidValueLimit = 256 * kEdidBlockSize;

// Offsets in the base block.
constexpr std::size_t kEdidVersion = 18;
constexpr std::size_t kEdidRevision = 19;
constexpr std::size_t kEdidVideoInput = 20;
constexpr std::size_t kEdidWidthLow = 56;
constexpr std::size_t kEdidWidthHigh = 58;   // upper 4 bits
constexpr std::size_t kEdidHeightLow = 59;
constexpr std::size_t kEdidHeightHigh = 61;  // upper 4 bits

// Classifies size bytes of a base block; bytes at and past size count as 0,
// as in a cleared read buffer. A digital block is an LCD or a flat panel:
// with version 1 and revision 4 or higher by its interface type (undefined,
// MDDI and DisplayPort are LCDs, every other interface a flat panel),
// otherwise by byte 20 bit 0 (clear: LCD). An analog block is a CRT with
// EDID 1.3 and nothing otherwise. A block that classifies as nothing gives
// type kNotClassified, zeros and no interface type.
EdidFacts ClassifyEdid(const std::uint8_t* block, std::size_t size);

// Classifies a recorded "EDID" value of size bytes, read whole: a value of
// more than kEdidValueLimit bytes classifies as nothing; any other by its
// first kEdidBlockSize bytes (a shorter value as if padded with zeros).
EdidFacts ClassifyEdidValue(const std::uint8_t* value, std::size_t size);

// The interface type's name: "undefined", "DVI", "HDMI-a", "HDMI-b",
// "MDDI", "DisplayPort", "reserved" (0x6 to 0xF); null for kNoInterface
// and any other value above 0xF.
const char* InterfaceName(std::uint32_t interface_type);

// The rule of a model's recorded instances, one step: a classified block
// replaces out, so that over all blocks in enumeration order out ends up
// describing the last classified one; an unclassified block leaves it as it
// is. True when facts was classified.
inline bool TakeIfClassified(const EdidFacts& facts, EdidFacts& out) {
  if (facts.type == kNotClassified) return false;
  out = facts;
  return true;
}

// The same rule over a range of recorded values, each classified by
// ClassifyEdidValue. Blocks is any range whose elements have data() and
// size(). True when any block was classified.
template <typename Blocks>
bool LastClassified(const Blocks& blocks, EdidFacts& out) {
  bool any = false;
  for (const auto& block : blocks) {
    if (TakeIfClassified(ClassifyEdidValue(block.data(), block.size()), out)) any = true;
  }
  return any;
}

// The built-in panel is wide when its EDID has version 1 or higher and
// revision 2 or higher (each tested on its own) and its first detailed
// timing is wider than 4:3 (width * 3 > height * 4, which also rules out a
// zero width or height).
bool IsWidePanel(std::uint32_t version, std::uint32_t revision, std::uint32_t width, std::uint32_t height);

} // namespace vel::display
