// The EDID rules of the display type: how one monitor's EDID base block is
// classified, which of a model's recorded blocks counts, and when the
// built-in panel is of the wide-screen type. Plain functions over bytes: no
// Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::display {

// Display types a block classifies as.
enum DisplayType : std::uint32_t {
  kNotClassified = 0,
  kLcd = 1,        // digital input, byte 20 bit 0 clear; any version
  kCrt = 2,        // analog input with EDID 1.3 exactly
  kFlatPanel = 3,  // digital input, byte 20 bit 0 set; any version
};

// What a classified block tells about the monitor.
struct EdidFacts {
  std::uint32_t type = kNotClassified;
  std::uint32_t version = 0;   // byte 18
  std::uint32_t revision = 0;  // byte 19
  std::uint32_t width = 0;     // first detailed timing: horizontal active pixels
  std::uint32_t height = 0;    // first detailed timing: vertical active lines
};

// Bytes read from the registry for each recorded instance; a block is read
// into a buffer of this size cleared beforehand.
constexpr std::size_t kEdidReadLimit = 256;

// Offsets in the base block.
constexpr std::size_t kEdidVersion = 18;
constexpr std::size_t kEdidRevision = 19;
constexpr std::size_t kEdidVideoInput = 20;
constexpr std::size_t kEdidWidthLow = 56;
constexpr std::size_t kEdidWidthHigh = 58;   // upper 4 bits
constexpr std::size_t kEdidHeightLow = 59;
constexpr std::size_t kEdidHeightHigh = 61;  // upper 4 bits

// Classifies size bytes of a block; bytes at and past size count as 0, as in
// the cleared read buffer. A block that classifies as nothing gives
// type kNotClassified and zeros.
EdidFacts ClassifyEdid(const std::uint8_t* block, std::size_t size);

// The rule of a model's recorded instances: every block is examined in
// enumeration order and each classified one replaces out, so that out ends
// up describing the last classified block; unclassified blocks leave it as
// it is. Blocks is any range whose elements have data() and size().
// True when any block was classified.
template <typename Blocks>
bool LastClassified(const Blocks& blocks, EdidFacts& out) {
  bool any = false;
  for (const auto& block : blocks) {
    const EdidFacts facts = ClassifyEdid(block.data(), block.size());
    if (facts.type == kNotClassified) continue;
    out = facts;
    any = true;
  }
  return any;
}

// The built-in panel is wide when its EDID has version 1 or higher and
// revision 2 or higher (each tested on its own) and its first detailed
// timing is wider than 4:3 (width * 3 > height * 4, which also rules out a
// zero width or height).
bool IsWidePanel(std::uint32_t version, std::uint32_t revision, std::uint32_t width, std::uint32_t height);

} // namespace vel::display
