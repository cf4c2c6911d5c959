// The display type. The EDID classifier, the wide-screen rule, the PnP-id
// parse and the walk over display devices are decision code, tested over
// tables of cases and fake device lists: Wine lists one adapter with one
// "Default_Monitor" and records no panel EDID. The registry reads of a
// model's EDID values run for real over values written under a test model's
// key, and crvIsWideScreenType runs once for real over Wine's devices (and,
// in real_panel_tests.cpp, over a device list the test gives it).
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/display_devices.h"
#include "host/display_walk.h"
#include "host/edid.h"
#include "vel_test.h"
#include "velservice.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

using display::EdidFacts;

// A 128-byte base block with the bytes the classifier reads.
std::vector<BYTE> Edid(BYTE version, BYTE revision, BYTE input, unsigned width, unsigned height) {
  // Every byte not set below stays 0, including byte 127, where a real block keeps its checksum.
  // The expected results in these tests therefore hold only while the classifier reads blocks
  // without verifying that sum.
  std::vector<BYTE> block(128, 0);
  block[0] = 0x00;
  for (int i = 1; i < 7; ++i) block[i] = 0xFF;  // the header, which nothing reads
  block[18] = version;
  block[19] = revision;
  block[20] = input;
  // Each size is 12 bits split over two bytes: the low eight here, the upper four in the high
  // nibble of a later byte. For 1280x800 (0x500 by 0x320) byte 56 is 0x00, byte 58 is 0x5A, byte
  // 59 is 0x20 and byte 61 is 0x35. A size above 4095 would lose its top bits.
  block[56] = static_cast<BYTE>(width & 0xFF);
  block[58] = static_cast<BYTE>(((width >> 8) & 0x0F) << 4 | 0x0A);  // low nibble: blanking, not read
  block[59] = static_cast<BYTE>(height & 0xFF);
  block[61] = static_cast<BYTE>(((height >> 8) & 0x0F) << 4 | 0x05);
  return block;
}

// Bit 7 marks a digital input. With EDID 1.4 the zero low nibble also reads as interface
// "undefined", so this byte gives an LCD under both the old and the new rule.
constexpr BYTE kDigital = 0x80;
// Bit 0 set means a flat panel before 1.4, and interface 1 (DVI) from 1.4 on, which is a flat
// panel too. The constant therefore keeps its class whatever the revision.
constexpr BYTE kDigitalFlat = 0x81;
constexpr BYTE kAnalog = 0x0E;  // analog input, signal-level bits set

// Turns the facts into one line, so that a single EXPECT_EQ compares every field and prints a
// readable difference. A 1.3 LCD gives "type 1 1.3 1280x800"; the types used in the tables are 0
// not classified, 1 LCD, 2 CRT and 3 flat panel.
std::string Describe(const EdidFacts& f) {
  std::string text = "type " + std::to_string(f.type) + " " + std::to_string(f.version) + "." +
                     std::to_string(f.revision) + " " + std::to_string(f.width) + "x" + std::to_string(f.height);
  // The interface is added only where there is one, as in "type 1 1.4 1920x1080 interface 5".
  // Expected facts that leave out the sixth field carry no interface, so a result that wrongly has
  // one differs in the text.
  if (f.interface_type != display::kNoInterface) text += " interface " + std::to_string(f.interface_type);
  return text;
}

// ---------------------------------------------------------------------------
// The EDID classifier

TEST(EdidClassifier, TableOfBlocks) {
  // The expected facts are listed as type, version, revision, width, height and, for digital 1.4
  // blocks, the interface type.
  struct Case {
    const char* name;
    std::vector<BYTE> block;
    EdidFacts expected;
  };
  // An unclassified block must give all zeros, not just type 0: the analog 1.4 row has a version
  // and a timing in its bytes, yet none of them may show. In the last row, width 0x345 is 837; a
  // reader that dropped the upper nibble would report 0x45, which is 69.
  const Case cases[] = {
      {"digital LCD 1.3 1280x800", Edid(1, 3, kDigital, 1280, 800), {1, 1, 3, 1280, 800}},
      {"digital LCD 1.1, any version", Edid(1, 1, kDigital, 1024, 768), {1, 1, 1, 1024, 768}},
      {"digital LCD 0.0, any version", Edid(0, 0, kDigital, 800, 600), {1, 0, 0, 800, 600}},
      {"digital LCD 1.3, other input bits", Edid(1, 3, 0xAE, 1920, 1200), {1, 1, 3, 1920, 1200}},
      {"digital 1.4, interface MDDI, other input bits", Edid(1, 4, 0xA4, 1920, 1200), {1, 1, 4, 1920, 1200, 4}},
      {"digital 1.4 DisplayPort: bit 0 set, still an LCD", Edid(1, 4, 0xA5, 1920, 1080), {1, 1, 4, 1920, 1080, 5}},
      {"digital 1.4 DVI", Edid(1, 4, 0x81, 1920, 1080), {3, 1, 4, 1920, 1080, 1}},
      {"digital flat panel (bit 0)", Edid(1, 3, kDigitalFlat, 1280, 800), {3, 1, 3, 1280, 800}},
      {"flat panel, any version", Edid(2, 0, kDigitalFlat, 640, 480), {3, 2, 0, 640, 480}},
      {"analog CRT 1.3", Edid(1, 3, kAnalog, 1024, 768), {2, 1, 3, 1024, 768}},
      {"analog 1.3 with bit 0 set is still CRT", Edid(1, 3, 0x01, 1024, 768), {2, 1, 3, 1024, 768}},
      {"analog 1.4", Edid(1, 4, kAnalog, 1024, 768), {0, 0, 0, 0, 0}},
      {"analog 1.2", Edid(1, 2, kAnalog, 1024, 768), {0, 0, 0, 0, 0}},
      {"analog 2.3", Edid(2, 3, kAnalog, 1024, 768), {0, 0, 0, 0, 0}},
      {"all zero (a failed read)", std::vector<BYTE>(256, 0), {0, 0, 0, 0, 0}},
      {"digital, detailed timing all zero", Edid(1, 3, kDigital, 0, 0), {1, 1, 3, 0, 0}},
      {"largest timing 4095x4095", Edid(1, 3, kDigital, 4095, 4095), {1, 1, 3, 4095, 4095}},
      {"width above 255 uses byte 58's upper nibble", Edid(1, 3, kDigital, 0x345, 0x123), {1, 1, 3, 0x345, 0x123}},
  };
  for (const auto& c : cases) {
    const EdidFacts got = display::ClassifyEdid(c.block.data(), c.block.size());
    EXPECT_EQ(Describe(got), Describe(c.expected)) << c.name;
  }
}

// From EDID 1.4 on, byte 20 bits 0-3 of a digital input are the interface
// type: undefined, MDDI and DisplayPort (built-in panels) are LCDs, every
// other interface a flat panel. Before revision 4, and for versions other
// than 1, bit 0 alone decides.
TEST(EdidClassifier, InterfaceTypeFromRevision4OnBitZeroBefore) {
  // Per interface nibble 0x0 ... 0xF: L an LCD, F a flat panel.
  constexpr char kByInterface[] = "LFFFLLFFFFFFFFFF";
  // The position in the string is the low nibble, and the odd ones have bit 0 set. The two strings
  // disagree at nibble 5, for example: DisplayPort is an LCD by interface but a flat panel by bit
  // 0. At nibble 2 it is the other way round.
  constexpr char kByBitZero[] = "LFLFLFLFLFLFLFLF";
  struct Case {
    BYTE version, revision;
    const char* expected;
    bool has_interface;
  };
  // The interface rule needs both version 1 and revision 4 or more. The rows 2.4, 0.4 and 255.4
  // show that the revision alone does not switch it on, and 1.255 that it has no upper end.
  const Case cases[] = {
      {1, 4, kByInterface, true},  {1, 5, kByInterface, true},  {1, 255, kByInterface, true},
      {1, 3, kByBitZero, false},   {1, 2, kByBitZero, false},   {1, 0, kByBitZero, false},
      {2, 4, kByBitZero, false},   {0, 4, kByBitZero, false},   {255, 4, kByBitZero, false},
  };
  for (const auto& c : cases) {
    for (BYTE nibble = 0; nibble < 16; ++nibble) {
      for (BYTE high : {BYTE{0x80}, BYTE{0xF0}}) {  // bits 4-6 (colour depth) change nothing
        // Both high parts keep bit 7 set, so the input stays digital. Nibble 5 is tried as 0x85
        // and as 0xF5, and the two must give the same facts.
        const BYTE input = static_cast<BYTE>(high | nibble);
        const auto block = Edid(c.version, c.revision, input, 1920, 1080);
        const EdidFacts got = display::ClassifyEdid(block.data(), block.size());
        const std::string name = "EDID " + std::to_string(c.version) + "." + std::to_string(c.revision) +
                                 " byte 20 " + std::to_string(input);
        EXPECT_EQ(got.type, c.expected[nibble] == 'L' ? display::kLcd : display::kFlatPanel) << name;
        EXPECT_EQ(got.interface_type, c.has_interface ? std::uint32_t{nibble} : std::uint32_t{display::kNoInterface}) << name;
        // Packs two fields into one number to compare them together: 1.4 becomes 1004. A revision
        // is at most 255, so it cannot spill into the version's digits.
        EXPECT_EQ(got.version * 1000 + got.revision, c.version * 1000u + c.revision) << name;
        // The same packing for the timing: 1920x1080 becomes 19201080. A 12-bit height is at most
        // 4095, below the factor of 10000.
        EXPECT_EQ(got.width * 10000 + got.height, 1920u * 10000 + 1080) << name;
      }
    }
  }
  // Analog blocks have no interface type and keep their rule.
  EXPECT_EQ(Describe(display::ClassifyEdid(Edid(1, 4, 0x05, 1, 1).data(), 128)), Describe({}));
  // The low nibble 5 would mean DisplayPort on a digital input, but bit 7 is clear here. The 1.4
  // block above is therefore not classified, and this 1.3 block is a CRT with a 1x1 timing.
  EXPECT_EQ(Describe(display::ClassifyEdid(Edid(1, 3, 0x05, 1, 1).data(), 128)), Describe({2, 1, 3, 1, 1}));
}

TEST(EdidClassifier, InterfaceNames) {
  // The reserved range is sampled at its first value, in the middle and at its last, 0xF.
  const std::vector<std::pair<std::uint32_t, const char*>> cases = {
      {0x0, "undefined"}, {0x1, "DVI"},      {0x2, "HDMI-a"},   {0x3, "HDMI-b"},   {0x4, "MDDI"},
      {0x5, "DisplayPort"}, {0x6, "reserved"}, {0x9, "reserved"}, {0xF, "reserved"},
  };
  for (const auto& [value, name] : cases) {
    ASSERT_NE(display::InterfaceName(value), nullptr) << value;
    EXPECT_STREQ(display::InterfaceName(value), name) << value;
  }
  // A null name means that there is no interface to name, which callers must keep apart from the
  // text "reserved". 0x10 is the first value that does not fit the four bits.
  EXPECT_EQ(display::InterfaceName(display::kNoInterface), nullptr);
  EXPECT_EQ(display::InterfaceName(0x10), nullptr);
}

// A recorded value is read whole, up to 32,768 bytes (the largest EDID: a
// base block and 255 extension blocks), and classified by its base block.
TEST(EdidClassifier, RecordedValuesOfEverySize) {
  struct Case {
    size_t size;
    EdidFacts expected;
  };
  // A DisplayPort panel with byte 20 at 0xA5. Its odd nibble would make it a flat panel under the
  // bit 0 rule, so the expected type also shows that the 1.4 rule was used.
  const EdidFacts panel{1, 1, 4, 1920, 1080, 5};
  // The limits follow from the bytes read. 21 bytes just include the input byte, so the type is
  // known but the timing is 0x0; 62 bytes end with byte 61, the last one the timing needs. 32768
  // is 256 blocks of 128 bytes, and one byte more makes the whole value count as nothing, not as
  // its first 32768 bytes.
  const Case cases[] = {
      {0, {}},
      {20, {}},  // the input byte missing: an analog 1.4 block
      {21, {1, 1, 4, 0, 0, 5}},
      {62, panel},
      {128, panel},
      {256, panel},
      {384, panel},
      {32768, panel},
      {32769, {}},
      {65536, {}},
  };
  for (const auto& c : cases) {
    // Every byte after the base block looks like a flat panel's base block
    // of another size, which must never count.
    std::vector<BYTE> value = Edid(1, 4, 0xA5, 1920, 1080);
    // The filler differs from the base block in type, revision and size, so reading any of these
    // from a later block would change the described text.
    const auto other = Edid(1, 3, kDigitalFlat, 640, 480);
    while (value.size() < c.size) value.insert(value.end(), other.begin(), other.end());
    // Cuts short values down and trims the overshoot of the loop, which adds 128 bytes at a time.
    // For 32769 the loop stops at 32896 bytes, and this brings it back to one byte over the limit.
    value.resize(c.size);
    EXPECT_EQ(Describe(display::ClassifyEdidValue(value.data(), value.size())), Describe(c.expected))
        << c.size << " bytes";
  }
}

// The size argument says how much was read, and bytes beyond it must count as zero even though the
// vector still holds them. Each cut below passes a full block with a smaller size, so a classifier
// that ignored the size would find the real values.
TEST(EdidClassifier, BytesPastTheReadCountAsZero) {
  const auto block = Edid(1, 3, kDigital, 1280, 800);
  // Cut after byte 20: the input byte is read, the timing is not there.
  EXPECT_EQ(Describe(display::ClassifyEdid(block.data(), 21)), Describe({1, 1, 3, 0, 0}));
  // Cut before byte 20: the input byte reads as 0, an analog input, which
  // with EDID 1.3 is a CRT; with 1.4 nothing.
  EXPECT_EQ(display::ClassifyEdid(block.data(), 20).type, display::kCrt);
  const auto later = Edid(1, 4, kDigital, 1280, 800);
  EXPECT_EQ(display::ClassifyEdid(later.data(), 20).type, display::kNotClassified);
  // A null pointer must give no class even when the size claims 128 bytes.
  EXPECT_EQ(display::ClassifyEdid(nullptr, 128).type, display::kNotClassified);
  // Cut between the width's bytes: the upper nibble (byte 58) is missing.
  const auto wide = Edid(1, 3, kDigital, 0x500, 0x320);
  // 58 bytes end with byte 57. Byte 56, the low part of 0x500, is present but is 0x00 itself, and
  // bytes 58, 59 and 61 are missing, so both sizes come out as 0.
  EXPECT_EQ(Describe(display::ClassifyEdid(wide.data(), 58)), Describe({1, 1, 3, 0x00, 0}));
}

// LastClassified goes over all of a model's blocks and keeps the last one that has a class. It
// returns whether there was one, and writes the output only in that case.
TEST(EdidClassifier, LastClassifiedInstanceWins) {
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> blocks;
    bool any;
    EdidFacts expected;
  };
  const std::vector<BYTE> nothing(256, 0);
  // The sevens are a marker that no block here produces. Rows that expect them back check that the
  // output was left alone, which all-zero facts could not show.
  const Case cases[] = {
      {"no instance", {}, false, {7, 7, 7, 7, 7}},
      {"one LCD", {Edid(1, 3, kDigital, 1280, 800)}, true, {1, 1, 3, 1280, 800}},
      {"LCD then flat panel: the model is a flat panel",
       {Edid(1, 3, kDigital, 1280, 800), Edid(1, 3, kDigitalFlat, 1024, 768)}, true, {3, 1, 3, 1024, 768}},
      {"flat panel then LCD", {Edid(1, 3, kDigitalFlat, 1024, 768), Edid(1, 4, kDigital, 1440, 900)}, true,
       {1, 1, 4, 1440, 900, display::kInterfaceUndefined}},
      {"LCD then an unclassified block keeps the LCD", {Edid(1, 3, kDigital, 1280, 800), nothing}, true,
       {1, 1, 3, 1280, 800}},
      {"unclassified blocks only leave the outputs", {nothing, Edid(1, 4, kAnalog, 1, 1)}, false, {7, 7, 7, 7, 7}},
      {"two LCDs: the later one", {Edid(1, 3, kDigital, 1024, 768), Edid(1, 3, kDigital, 1280, 800)}, true,
       {1, 1, 3, 1280, 800}},
  };
  for (const auto& c : cases) {
    // Starts afresh for each row, so that a result left by the row before cannot pass for an
    // untouched output.
    EdidFacts out{7, 7, 7, 7, 7};
    EXPECT_EQ(display::LastClassified(c.blocks, out), c.any) << c.name;
    EXPECT_EQ(Describe(out), Describe(c.expected)) << c.name;
  }
}

// The wide-screen rule: beyond the version, revision and non-zero tests, the
// first detailed timing must be wider than 4:3.
TEST(WideScreenRule, TableOfPanels) {
  struct Case {
    const char* name;
    unsigned version, revision, width, height;
    bool wide;
  };
  // 4:3 means that width times 3 equals height times 4. 1024x768 gives 3072 on both sides and is
  // not wide; 1025x768 gives 3075 against 3072 and is. In the last row both products are
  // 0x240000000, an exact tie that no longer fits in 32 bits.
  const Case cases[] = {
      {"1280x800 (16:10) EDID 1.3", 1, 3, 1280, 800, true},
      {"1024x768 (4:3) is not wide", 1, 3, 1024, 768, false},
      {"1366x768 (16:9)", 1, 4, 1366, 768, true},
      {"1280x1024 (5:4) is narrower than 4:3", 1, 3, 1280, 1024, false},
      {"1025x768, just wider than 4:3", 1, 3, 1025, 768, true},
      {"portrait 800x1280", 1, 3, 800, 1280, false},
      {"EDID 1.1: revision below 2", 1, 1, 1280, 800, false},
      {"EDID 1.2, the lowest revision", 1, 2, 1280, 800, true},
      {"EDID 0.3: version below 1", 0, 3, 1280, 800, false},
      {"EDID 2.0: revision tested on its own", 2, 0, 1280, 800, false},
      {"EDID 2.2", 2, 2, 1280, 800, true},
      {"zero width", 1, 3, 0, 800, false},
      {"zero height", 1, 3, 1280, 0, false},
      {"no detailed timing", 1, 3, 0, 0, false},
      {"huge values compare without overflow", 1, 3, 0xFFFFFFFFu, 0xB0000000u, true},
      {"huge, exactly 4:3 is not wide", 1, 3, 0xC0000000u, 0x90000000u, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display::IsWidePanel(c.version, c.revision, c.width, c.height), c.wide) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The device walk

TEST(PnpId, TableOfDeviceIds) {
  struct Case {
    const wchar_t* device_id;
    bool found;
    const wchar_t* pnp_id;
  };
  // The id is the text after the first run of backslashes, up to the next backslash or the end.
  // What stands before that run does not matter: it is empty in the CMN1450 row. With no
  // backslash, or nothing after the run, there is no id.
  const Case cases[] = {
      {L"MONITOR\\SEC3651\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001", true, L"SEC3651"},
      {L"MONITOR\\LGD02E9", true, L"LGD02E9"},
      {L"MONITOR\\\\\\AUO213E\\{x}", true, L"AUO213E"},
      {L"\\CMN1450\\0000", true, L"CMN1450"},
      {L"MONITOR\\Default_Monitor\\{4D36E96E-E325-11CE-BFC1-08002BE10318}\\0000", true, L"Default_Monitor"},
      {L"MONITOR\\a b.c\\", true, L"a b.c"},
      {L"MONITORSEC3651", false, L"(unchanged)"},
      {L"", false, L"(unchanged)"},
      {L"MONITOR\\", false, L"(unchanged)"},
      {L"MONITOR\\\\\\", false, L"(unchanged)"},
  };
  for (const auto& c : cases) {
    // A failed parse must leave the caller's string as it was; the marker text makes an emptied
    // string show up as a difference.
    std::wstring pnp = L"(unchanged)";
    EXPECT_EQ(display::ParsePnpId(c.device_id, pnp), c.found) << Narrow(c.device_id);
    EXPECT_EQ(pnp, c.pnp_id) << Narrow(c.device_id);
  }
  std::wstring pnp = L"(unchanged)";
  // A null device id is answered with false, like an id that cannot be parsed. The cast gives the
  // null pointer its character type.
  EXPECT_FALSE(display::ParsePnpId(static_cast<const wchar_t*>(nullptr), pnp));
}

// The match covers the whole string: one character more, one less or another case makes it an
// ordinary model id. The walk would then look such a model up in place of passing over it.
TEST(PnpId, DefaultMonitorIsComparedCaseSensitively) {
  EXPECT_TRUE(display::IsDefaultMonitor(std::wstring(L"Default_Monitor")));
  EXPECT_FALSE(display::IsDefaultMonitor(std::wstring(L"default_monitor")));
  EXPECT_FALSE(display::IsDefaultMonitor(std::wstring(L"Default_Monitor2")));
  EXPECT_FALSE(display::IsDefaultMonitor(std::wstring(L"Default_Monito")));
}

TEST(DeviceFlags, WhichAdaptersAndMonitorsAreExamined) {
  // Having no flags at all is no reason to skip an adapter, so one that is not attached to the
  // desktop is still walked. Bit 0x8 is what excludes: 0xD is the accepted 0x5 with that bit
  // added.
  EXPECT_TRUE(display::AdapterExamined(0x0));
  EXPECT_TRUE(display::AdapterExamined(0x5));   // attached to desktop, primary
  EXPECT_FALSE(display::AdapterExamined(0x8));  // mirroring driver
  EXPECT_FALSE(display::AdapterExamined(0xD));
  struct Case {
    unsigned flags;
    bool examined;
  };
  // A monitor passes when bit 0x1 (active) is set, whatever else is, or when its flags are exactly
  // 0x2 (attached). 0x7 passes by its active bit; 0x6 and 0xA contain 0x2 but have another bit
  // beside it and no active bit, so they fail.
  const Case monitors[] = {{0x1, true}, {0x3, true}, {0x2, true},  {0x0, false},
                           {0x6, false}, {0xA, false}, {0x7, true}, {0x4, false}};
  for (const auto& c : monitors) EXPECT_EQ(display::MonitorExamined(c.flags), c.examined) << "flags " << c.flags;
}

using Adapters = std::vector<display::AdapterDevice<wchar_t>>;

// Builds an adapter from its flags and a list of monitor flags and device ids. Each adapter gets
// the same name, so no case can depend on it.
display::AdapterDevice<wchar_t> Adapter(unsigned flags, std::vector<std::pair<unsigned, std::wstring>> monitors) {
  display::AdapterDevice<wchar_t> adapter;
  adapter.state_flags = flags;
  adapter.name = L"\\\\.\\DISPLAY";
  for (auto& [f, id] : monitors) adapter.monitors.push_back({f, id});
  return adapter;
}

// A fake registry of models: what GetEDIDData would give for each PnP id.
struct FakeModels {
  std::vector<std::pair<std::wstring, EdidFacts>> models;
  std::vector<std::wstring> read;  // the PnP ids looked up, in order
  // Stands in for the registry lookup in the walk. The id is noted before the search, so that
  // models it does not know appear in the list too, as "NOPE" does in one of the cases.
  EdidFacts operator()(const std::wstring& pnp) {
    read.push_back(pnp);
    for (const auto& [id, facts] : models) {
      if (id == pnp) return facts;
    }
    // Default facts have type 0, not classified, which the walk treats like a model with nothing
    // recorded: it goes on to the next monitor.
    return EdidFacts{};
  }
};

// Joins the ids with commas, such as "FLAT1,LCD2". An empty list gives an empty string, which is
// how the cases say that no model was read.
std::wstring Joined(const std::vector<std::wstring>& ids) {
  std::wstring out;
  for (const auto& id : ids) out += (out.empty() ? L"" : L",") + id;
  return out;
}

TEST(DeviceWalk, FakeDeviceLists) {
  // The two LCDs differ in revision and size, so the facts returned tell which of the models ended
  // the walk.
  const EdidFacts lcd{1, 1, 3, 1280, 800};
  const EdidFacts lcd2{1, 1, 4, 1024, 768};
  const EdidFacts flat{3, 1, 3, 1280, 800};
  const EdidFacts crt{2, 1, 3, 1024, 768};
  struct Case {
    const char* name;
    Adapters adapters;
    bool found;
    EdidFacts panel;
    std::wstring read;  // models looked up, in order
  };
  // Each row checks two things: the panel found and the exact list of models read on the way. The
  // second catches a walk that gives the right answer but looks up a skipped adapter's monitor, an
  // inactive one or one listed after the panel.
  const Case cases[] = {
      {"no adapter", {}, false, {}, L""},
      {"adapter without monitors", {Adapter(0x5, {})}, false, {}, L""},
      {"one LCD", {Adapter(0x5, {{0x3, L"MONITOR\\LCD1\\{c}\\0000"}})}, true, lcd, L"LCD1"},
      {"Default_Monitor is never read",
       {Adapter(0x5, {{0x3, L"MONITOR\\Default_Monitor\\{c}\\0000"}, {0x3, L"MONITOR\\LCD1\\{c}\\0001"}})}, true, lcd,
       L"LCD1"},
      {"a flat panel is passed over, the walk goes on",
       {Adapter(0x5, {{0x3, L"MONITOR\\FLAT1\\{c}\\0000"}, {0x3, L"MONITOR\\LCD2\\{c}\\0001"}})}, true, lcd2,
       L"FLAT1,LCD2"},
      {"an analog CRT is not accepted", {Adapter(0x5, {{0x3, L"MONITOR\\CRT1\\{c}\\0000"}})}, false, {}, L"CRT1"},
      {"the first LCD ends both walks",
       {Adapter(0x5, {{0x1, L"MONITOR\\LCD1\\x"}, {0x1, L"MONITOR\\LCD2\\x"}}),
        Adapter(0x4, {{0x1, L"MONITOR\\LCD2\\x"}})},
       true, lcd, L"LCD1"},
      {"a mirroring-driver adapter listed first is skipped",
       {Adapter(0x8, {{0x3, L"MONITOR\\LCD1\\x"}}), Adapter(0x5, {{0x3, L"MONITOR\\LCD2\\x"}})}, true, lcd2, L"LCD2"},
      {"inactive monitors: only active, or exactly attached",
       {Adapter(0x5, {{0x0, L"MONITOR\\LCD1\\x"}, {0x6, L"MONITOR\\LCD1\\y"}, {0x2, L"MONITOR\\LCD2\\x"}})}, true, lcd2,
       L"LCD2"},
      {"a device ID without a backslash is skipped",
       {Adapter(0x5, {{0x3, L"LCD1"}, {0x3, L"MONITOR\\"}, {0x3, L"MONITOR\\LCD2"}})}, true, lcd2, L"LCD2"},
      {"unknown models read as nothing, the next adapter is walked",
       {Adapter(0x5, {{0x3, L"MONITOR\\NOPE\\x"}}), Adapter(0x0, {{0x1, L"MONITOR\\\\LCD1\\x"}})}, true, lcd,
       L"NOPE,LCD1"},
      {"Wine's devices: nothing found", {Adapter(0x15, {{0x3, L"MONITOR\\Default_Monitor\\{4D36}\\0000"}})}, false, {},
       L""},
  };
  for (const auto& c : cases) {
    FakeModels models;
    models.models = {{L"LCD1", lcd}, {L"LCD2", lcd2}, {L"FLAT1", flat}, {L"CRT1", crt}};
    // Passing a reference keeps the lookups in this object. If the walk worked on a copy, the list
    // checked below would stay empty.
    const auto search = display::FindBuiltInPanel(c.adapters, std::ref(models));
    EXPECT_EQ(search.found, c.found) << c.name;
    // When nothing is found the panel must be default facts, even if a flat panel or a CRT was
    // read: the facts of a rejected monitor must not remain in the result.
    EXPECT_EQ(Describe(search.panel), Describe(c.found ? c.panel : EdidFacts{})) << c.name;
    EXPECT_EQ(Narrow(Joined(models.read)), Narrow(c.read)) << c.name;
  }
}

// The walk also reports a step for each device it looked at, with the reason it was passed over.
// This list takes one monitor through each of those reasons before it reaches the panel.
TEST(DeviceWalk, StepsExplainEveryDeviceLookedAt) {
  FakeModels models;
  models.models = {{L"LCD1", {1, 1, 3, 1280, 800}}, {L"FLAT1", {3, 1, 3, 1, 1}}};
  const Adapters adapters = {
      Adapter(0x8, {{0x3, L"MONITOR\\LCD1\\x"}}),
      Adapter(0x5, {{0x0, L"MONITOR\\LCD1\\x"},
                    {0x3, L"NOBACKSLASH"},
                    {0x3, L"MONITOR\\Default_Monitor\\x"},
                    {0x3, L"MONITOR\\FLAT1\\x"},
                    {0x3, L"MONITOR\\LCD1\\x"},
                    {0x3, L"MONITOR\\NEVER\\x"}}),
  };
  const auto search = display::FindBuiltInPanel(adapters, std::ref(models));
  using V = display::Verdict;
  // Each entry is adapter index, monitor index and verdict. The mirroring adapter gives a single
  // step with no monitor, as its monitors are not walked. kExamined says that the model was read,
  // not that it was accepted: FLAT1 gets it as well as LCD1.
  const std::vector<std::tuple<size_t, size_t, V>> expected = {
      {0, display::kNoMonitor, V::kAdapterSkipped}, {1, 0, V::kMonitorInactive}, {1, 1, V::kNoPnpId},
      {1, 2, V::kDefaultMonitor},                   {1, 3, V::kExamined},        {1, 4, V::kExamined},
  };
  // The monitor after the panel is never looked at.
  ASSERT_EQ(search.steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(search.steps[i].adapter, std::get<0>(expected[i])) << "step " << i;
    EXPECT_EQ(search.steps[i].monitor, std::get<1>(expected[i])) << "step " << i;
    EXPECT_EQ(search.steps[i].verdict, std::get<2>(expected[i])) << "step " << i;
  }
  // The id is kept in the step even though the model was not read, so that a report can name the
  // monitor it passed over.
  EXPECT_EQ(search.steps[3].pnp_id, L"Default_Monitor");
  // A rejected model keeps its facts in its step; type 3 is the flat panel that the walk went
  // past.
  EXPECT_EQ(search.steps[4].facts.type, 3u);
  EXPECT_EQ(search.steps[5].pnp_id, L"LCD1");
  EXPECT_TRUE(search.found);
}

// ---------------------------------------------------------------------------
// The registry reads of a model's recorded blocks, for real

constexpr wchar_t kDisplayEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";
// The fixture deletes this model's whole key before and after each test, so the name must not be
// one that a real monitor on the machine uses.
constexpr wchar_t kTestModel[] = L"VELTST1";

// Removes a child key with everything below it. Results are ignored, because the key may well not
// exist: this also runs before a test has written anything.
void DeleteKey(const std::wstring& parent, const std::wstring& child) {
  HKEY key = nullptr;
  // Without the parent key there is nothing to delete. No handle has been opened on this path, so
  // none needs closing.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  ::RegDeleteTreeW(key, child.c_str());
  ::RegDeleteKeyW(key, child.c_str());
  ::RegCloseKey(key);
}

class RecordedEdid : public ::testing::Test {
 protected:
  // Deletes before the test as well as after it, because a run that broke off would leave
  // instances behind, and one extra instance can change which is the last classified.
  void SetUp() override { DeleteKey(kDisplayEnum, kTestModel); }
  void TearDown() override { DeleteKey(kDisplayEnum, kTestModel); }

  // Writes one value where the reader looks for it, below the instance's "Device Parameters" key.
  // The value name can be changed to record a block that must not be found. A failed ASSERT here
  // leaves only this helper, and the test goes on with the failure noted.
  static void Record(const std::wstring& instance, const std::vector<BYTE>& block, const wchar_t* value = L"EDID") {
    const std::wstring key = std::wstring(kDisplayEnum) + L"\\" + kTestModel + L"\\" + instance + L"\\Device Parameters";
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, key, value, REG_BINARY, block.data(), static_cast<DWORD>(block.size())),
              ERROR_SUCCESS)
        << Narrow(instance);
  }

  struct Outputs {
    // 0xdeadbeef stands for "not written". None of the recorded blocks can yield it, as versions
    // fit in a byte and sizes in 12 bits.
    DWORD version = 0xdeadbeef, revision = 0xdeadbeef, width = 0xdeadbeef, height = 0xdeadbeef, type = 0xdeadbeef;
    std::string Text() const {
      // GetEDIDData has no output for the interface type, so this text has none either, and the
      // expected facts leave it out even for 1.4 blocks.
      return Describe({type, version, revision, width, height});
    }
  };
  static Outputs Read(const wchar_t* model = kTestModel) {
    Outputs o;
    GetEDIDData(model, &o.version, &o.revision, &o.width, &o.height, &o.type);
    return o;
  }
  static std::string Untouched() { return Outputs().Text(); }
};

TEST_F(RecordedEdid, OneInstanceIsClassified) {
  Record(L"0000", Edid(1, 3, kDigital, 1280, 800));
  EXPECT_EQ(Read().Text(), Describe({1, 1, 3, 1280, 800}));
}

TEST_F(RecordedEdid, LastClassifiedInstanceInEnumerationOrderWins) {
  // Named and created in this order, so that every registry enumerates them
  // so: LCD first, flat panel second.
  Record(L"0000", Edid(1, 3, kDigital, 1280, 800));
  Record(L"0001", Edid(1, 3, kDigitalFlat, 1024, 768));
  Record(L"0002", std::vector<BYTE>(128, 0));  // unclassified: changes nothing
  // The flat panel wins as the last instance with a class, not as the last instance: 0002 comes
  // after it but holds only zeros.
  EXPECT_EQ(Read().Text(), Describe({3, 1, 3, 1024, 768}));
}

TEST_F(RecordedEdid, NothingClassifiedLeavesTheOutputs) {
  EXPECT_EQ(Read().Text(), Untouched()) << "no such model";
  Record(L"0000", Edid(1, 4, kAnalog, 1024, 768));  // analog, not 1.3
  // The block itself would classify as an LCD, so its value name is the one reason it must not
  // count.
  Record(L"0001", Edid(1, 3, kDigital, 1280, 800), L"EDID_OTHER");  // no "EDID" value
  EXPECT_EQ(Read().Text(), Untouched());
}

TEST_F(RecordedEdid, ReadsEachValueWholeUpTo32768Bytes) {
  struct Case {
    size_t size;
    bool classified;
  };
  // A short value, a base block, one, two and 255 extension blocks; one byte more is not read.
  const Case cases[] = {{62, true}, {128, true}, {256, true}, {384, true}, {32768, true}, {32769, false}};
  for (const auto& c : cases) {
    DeleteKey(kDisplayEnum, kTestModel);
    auto value = Edid(1, 3, kDigital, 1440, 900);
    // The filler makes the longer values differ from a block padded with zeros. At 62 bytes this
    // cuts instead, keeping byte 61, the last byte of the timing.
    value.resize(c.size, 0x22);
    Record(L"0000", value);
    EXPECT_EQ(Read().Text(), c.classified ? Describe({1, 1, 3, 1440, 900}) : Untouched()) << c.size << " bytes";
  }
}

TEST_F(RecordedEdid, LongValuesTakePartInTheLastClassifiedRule) {
  auto two = Edid(1, 3, kDigital, 1440, 900);
  two.resize(256, 0x22);
  Record(L"0000", two);
  auto three = Edid(1, 4, 0xA5, 2560, 1600);  // a DisplayPort panel with two extension blocks
  three.resize(384, 0x33);
  Record(L"0001", three);
  auto too_long = Edid(1, 3, kDigitalFlat, 1024, 768);
  too_long.resize(32769, 0x44);
  Record(L"0002", too_long);  // not read: changes nothing
  // Two extension blocks do not keep 0001 from counting, and it beats 0000. The longer 0002 comes
  // later but is passed over whole, although its base block alone would make the model a flat
  // panel.
  EXPECT_EQ(Read().Text(), Describe({1, 1, 4, 2560, 1600}));
  auto short_block = Edid(1, 4, kDigitalFlat, 1600, 900);  // 1.4 interface DVI: a flat panel
  short_block.resize(62);
  Record(L"0003", short_block);
  // The same model gives a new answer once an instance is added behind the others. A value of 62
  // bytes takes part in the rule like a full block.
  EXPECT_EQ(Read().Text(), Describe({3, 1, 4, 1600, 900}));
}

TEST_F(RecordedEdid, Edid14InterfaceTypeDecidesTheModel) {
  struct Case {
    BYTE version, revision, input;
    DWORD type;
  };
  // The low nibble decides from 1.4 on, whatever bits 4 to 6 say: 0xA5 and 0x95 are both
  // DisplayPort. The same byte 0xA5 with EDID 1.3 has bit 0 set and becomes type 3.
  const Case cases[] = {
      {1, 4, 0xA5, 1},  // DisplayPort, bit 0 set: an LCD
      {1, 4, 0x95, 1}, {1, 4, 0x80, 1}, {1, 4, 0xB4, 1},
      {1, 4, 0xA1, 3},  // DVI
      {1, 4, 0xA2, 3}, {1, 4, 0xA6, 3},
      {1, 3, 0xA5, 3},  // before 1.4, bit 0: a flat panel
      {1, 3, 0xA4, 1},
  };
  for (const auto& c : cases) {
    DeleteKey(kDisplayEnum, kTestModel);
    Record(L"0000", Edid(c.version, c.revision, c.input, 1920, 1080));
    EXPECT_EQ(Read().Text(), Describe({c.type, c.version, c.revision, 1920, 1080}))
        << int(c.version) << "." << int(c.revision) << " byte 20 " << int(c.input);
  }
}

TEST_F(RecordedEdid, AnInstancePathLongerThan259CharactersIsPassedOver) {
  // DISPLAY\VELTST1\<instance>\Device Parameters: 38 + 8 + 200 + 18 = 264 characters.
  const std::wstring long_instance(200, L'L');
  Record(long_instance, Edid(1, 3, kDigital, 1280, 800));
  EXPECT_EQ(Read().Text(), Untouched());
  // 190 characters fit (254 in all).
  Record(std::wstring(190, L'F'), Edid(1, 3, kDigitalFlat, 1280, 800));
  // The two instances hold different kinds of panel, so the text shows which was read. The long
  // one is still recorded at this point and must not spoil the answer for its model.
  EXPECT_EQ(Read().Text(), Describe({3, 1, 3, 1280, 800}));
}

TEST_F(RecordedEdid, LeavesNoKeyOpen) {
  Record(L"0000", Edid(1, 3, kDigital, 1280, 800));
  // One read before counting lets anything that a first call opens once and keeps settle, so that
  // it is not taken for a leak.
  Read();
  const size_t before = CountOwnHandles();
  // Repeating the read makes a key left open by each call show as 20 extra handles.
  for (int i = 0; i < 20; ++i) Read();
  EXPECT_EQ(CountOwnHandles(), before);
}

// ---------------------------------------------------------------------------
// The real walk and the export, over Wine's devices

TEST(DisplayDevices, WineListsItsAdapterAndDefaultMonitor) {
  const auto adapters = display::GatherDisplayDevices();
  ASSERT_FALSE(adapters.empty()) << "Wine lists at least one adapter";
  bool default_monitor = false;
  for (const auto& adapter : adapters) {
    EXPECT_FALSE(adapter.name.empty());
    for (const auto& monitor : adapter.monitors) {
      std::wstring pnp;
      // The order matters: the id is filled in only when the parse succeeds, so it must not be
      // compared before that.
      if (display::ParsePnpId(monitor.device_id.c_str(), pnp) && display::IsDefaultMonitor(pnp)) {
        default_monitor = true;
      }
    }
  }
  // Wine's null display driver has one monitor it cannot identify.
  EXPECT_TRUE(default_monitor);
}

class WideScreenExport : public ::testing::Test {
 protected:
  // A wide LCD block recorded under Wine's own "Default_Monitor" model: the
  // walk must never read it.
  static constexpr wchar_t kDefaultModel[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\Default_Monitor";
  // Unlike the test model, this model belongs to the system's own monitor. The tests add and
  // delete one instance under it and leave the rest of its key alone.
  static constexpr wchar_t kPlanted[] = L"VelTestPlanted";
  void SetUp() override { DeleteKey(kDefaultModel, kPlanted); }
  void TearDown() override { DeleteKey(kDefaultModel, kPlanted); }
};

TEST_F(WideScreenExport, AnswersZeroOnWineAndNeverReadsDefaultMonitor) {
  // 1280x800 with EDID 1.3 passes the wide-screen rule, so if the walk did read this model the
  // answer would be 1, not 0.
  const auto wide = Edid(1, 3, kDigital, 1280, 800);
  ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, std::wstring(kDefaultModel) + L"\\" + kPlanted + L"\\Device Parameters",
                       L"EDID", REG_BINARY, wide.data(), static_cast<DWORD>(wide.size())),
            ERROR_SUCCESS);
  // Read directly, the planted block would make the model a wide LCD.
  DWORD v = 0, r = 0, w = 0, h = 0, t = 0;
  GetEDIDData(L"Default_Monitor", &v, &r, &w, &h, &t);
  // Shows that the planted block is in place and readable. Without this check, the zero answer
  // below would also come out if nothing had been recorded.
  EXPECT_EQ(t, 1u);

  DWORD version = 0xdeadbeef, revision = 0xdeadbeef, width = 0xdeadbeef, height = 0xdeadbeef;
  GetInternalEDIDVersion(&version, &revision, &width, &height);
  EXPECT_EQ(version, 0xdeadbeefu) << "no panel: the outputs stay as they were";
  EXPECT_EQ(height, 0xdeadbeefu);

  auto by_name = VelExport<decltype(&crvIsWideScreenType)>("crvIsWideScreenType");
  // Callers may import the function by ordinal 29 as well as by name, and both must lead to the
  // same address.
  auto by_ordinal = VelExportByOrdinal<decltype(&crvIsWideScreenType)>(29);
  ASSERT_NE(by_name, nullptr);
  ASSERT_EQ(by_name, by_ordinal);
  // The marker separates an answer of 0 that was written from an output left untouched. Having no
  // panel is a normal answer here, with S_OK.
  DWORD answer = 0xdeadbeef;
  EXPECT_EQ(by_name(&answer), S_OK);
  EXPECT_EQ(answer, 0u);
}

TEST(WideScreen, NullResultIsEFailWithNothingExamined) {
  auto wide = VelExport<decltype(&crvIsWideScreenType)>("crvIsWideScreenType");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide(nullptr), E_FAIL);
  DWORD answer = 0xdeadbeef;
  // The first call is left out of the count, for handles that are opened once and kept.
  wide(&answer);
  const size_t before = CountOwnHandles();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(wide(&answer), S_OK);
  EXPECT_EQ(CountOwnHandles(), before) << "a key or handle outlived the call";
}

// ---------------------------------------------------------------------------
// velctl display: every monitor examined, each recorded instance's class

TEST(VelctlDisplay, ExplainsWinesMonitorAndTheAnswer) {
  const auto json = VelctlJson(L"display");
  EXPECT_EQ(json.exit_code, 0u) << json.err;
  // Searches the raw text, so the verdict and the id must stand next to each other and in this
  // order.
  EXPECT_NE(json.out.find("\"verdict\":\"defaultMonitor\",\"pnpId\":\"Default_Monitor\""), std::string::npos)
      << json.out;
  EXPECT_TRUE(json.json["panel"].is_null()) << json.out;
  EXPECT_EQ(json.json["wide"], false);
  EXPECT_EQ(json.json["status"], Status(0));
  EXPECT_EQ(json.json["answer"], 0);
  const auto text = Velctl(L"display");
  EXPECT_NE(text.out.find("\"Default_Monitor\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("crvIsWideScreenType answers 0"), std::string::npos) << text.out;
  // An argument too many, or --model without its model, is a usage error with exit code 2, apart
  // from the 0 of a run that finds no panel.
  EXPECT_EQ(Velctl(L"display extra").exit_code, 2u);
  EXPECT_EQ(Velctl(L"display --model").exit_code, 2u);
}

TEST_F(RecordedEdid, VelctlDisplayModelClassifiesEachInstance) {
  Record(L"0000", Edid(1, 3, kDigital, 1280, 800));
  Record(L"0001", Edid(1, 3, kDigitalFlat, 1024, 768));
  auto hdmi = Edid(1, 4, 0xA2, 1920, 1080);
  // Two zero-filled extension blocks make the value 384 bytes long. The tool is to show that
  // length and still describe the base block.
  hdmi.resize(384, 0);
  Record(L"0002", hdmi);
  Record(L"0003", Edid(1, 4, 0xA5, 2560, 1600));
  auto too_long = Edid(1, 3, kDigital, 1280, 800);
  too_long.resize(32769, 0);
  Record(L"0004", too_long);
  const auto text = Velctl(std::wstring(L"display --model ") + kTestModel);
  EXPECT_EQ(text.exit_code, 0u) << text.err;
  // The expected lines are searched for one by one, so their order and any text around them are
  // not checked. The model's line repeats instance 0003, the last with a class, since 0004 is too
  // long to be read.
  for (const char* line :
       {"instance 0000: digital LCD, EDID 1.3, first detailed timing 1280 x 800",
        "instance 0001: digital flat panel, EDID 1.3, first detailed timing 1024 x 768",
        "instance 0002: digital flat panel, EDID 1.4, interface HDMI-a (0x2), first detailed timing 1920 x 1080 "
        "(384 bytes)",
        "instance 0003: digital LCD, EDID 1.4, interface DisplayPort (0x5), first detailed timing 2560 x 1600",
        "instance 0004: EDID longer than 32768 bytes, not read: not classified",
        "the model counts as: digital LCD, EDID 1.4, interface DisplayPort (0x5)"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  const auto json = VelctlJson(std::wstring(L"display --model ") + kTestModel);
  EXPECT_EQ(json.json["model"], (nlohmann::json{{"type", "lcd"}, {"version", 1}, {"revision", 4},
                                                {"interface", "DisplayPort"}, {"width", 2560}, {"height", 1600}}))
      << json.out;
  // Entry 1 is the 1.3 flat panel: read without error, 128 bytes, and with a null interface,
  // because before 1.4 the block does not record one.
  EXPECT_EQ(json.json["instances"][1]["name"], "0001") << json.out;
  EXPECT_EQ(json.json["instances"][1]["status"], Status(ERROR_SUCCESS)) << json.out;
  EXPECT_EQ(json.json["instances"][1]["bytes"], 128) << json.out;
  EXPECT_EQ(json.json["instances"][1]["edid"]["interface"], nullptr) << json.out;
  // The value that is too long stays in the list with its own error status and no byte count, so
  // that a reader can tell it from a block that was read but has no class.
  EXPECT_EQ(json.json["instances"][4]["status"], Status(ERROR_MORE_DATA)) << json.out;
  EXPECT_EQ(json.json["instances"][4]["bytes"], nullptr) << json.out;
  // No test writes this model, so the tool must say that nothing is recorded for it.
  const auto none = Velctl(L"display --model VELTST-NONE");
  EXPECT_NE(none.out.find("no EDID is recorded"), std::string::npos) << none.out;
}

} // namespace
} // namespace vel::test
