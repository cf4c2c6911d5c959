// Bad stored data: EDID blocks of random bytes, of every size and of the
// wrong type, recorded for a model under HKLM
// "SYSTEM\CurrentControlSet\Enum\DISPLAY" and read by the display type's
// registry code. Wine reports only its "Default_Monitor", which the panel
// search passes over, so these blocks reach the library through
// GetEDIDData, the read of one model's recorded instances. No crash, no
// write past any output, and the documented result: a value of more than
// 32,768 bytes is not read (it counts as nothing), any other is read whole
// and counts by its first 128 bytes, a shorter one as if padded with zeros,
// and the last classified instance in the registry's order gives the
// outputs; with none classified they stay as they were.
//
// The expected answers come from the rules as documented, written out below
// on their own (ExpectedFacts), never from the library's classifier, so that
// a fault in the classifier's rules shows here as well as in its own table
// of cases.
#include <windows.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/display.h"
#include "vel_test.h"

namespace vel::test {
namespace {

constexpr wchar_t kModelKey[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\VELBAD1";
constexpr DWORD kSentinel = 0xDEADBEEF;

void DeleteModel() {
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kModelKey);
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kModelKey);
}

// The outputs, each followed by a guard word.
struct Outputs {
  struct Guarded {
    DWORD value = kSentinel;
    DWORD guard = kSentinel;
  } version, revision, width, height, type;
  bool GuardsIntact() const {
    for (const Guarded* g : {&version, &revision, &width, &height, &type}) {
      if (g->guard != kSentinel) return false;
    }
    return true;
  }
};

Outputs ReadModel() {
  Outputs out;
  GetEDIDData(L"VELBAD1", &out.version.value, &out.revision.value, &out.width.value, &out.height.value,
              &out.type.value);
  return out;
}

// ---- The documented rules, on their own --------------------------------------

// What a recorded value should give, and which rule gave it.
struct Expected {
  DWORD type = 0;  // 0: not classified; 1 LCD, 2 CRT, 3 flat panel
  DWORD version = 0, revision = 0, width = 0, height = 0;
  std::string rule;  // for the check that the rounds reach every rule at its bounds
};

// Byte offset of a base block as the value is read: past the value's end
// (a short value) it reads as zero.
unsigned At(const std::vector<BYTE>& value, size_t offset) { return offset < value.size() ? value[offset] : 0; }

// The documented rules: a value over 32,768 bytes is not read. Byte 20 bit 7
// set is a digital input. A digital block of EDID version 1, revision 4 or
// higher is an LCD when its interface type (byte 20, low four bits) is
// undefined (0), MDDI (4) or DisplayPort (5), a flat panel for any other
// interface; any other digital block is an LCD with byte 20 bit 0 clear and
// a flat panel with it set. An analog block is a CRT with EDID 1.3 exactly,
// nothing otherwise. Width and height are the first detailed timing's, 12
// bits each: the upper four bits of byte 58 (61) above byte 56 (59).
Expected ExpectedFacts(const std::vector<BYTE>& value) {
  Expected e;
  if (value.size() > 32768) {
    e.rule = "too long to read";
    return e;
  }
  const unsigned version = At(value, 18), revision = At(value, 19), input = At(value, 20);
  const bool digital = (input & 0x80) != 0;
  const bool edid_1_4_on = version == 1 && revision >= 4;
  const unsigned interface_type = input & 0x0F;
  const bool panel_interface = interface_type == 0 || interface_type == 4 || interface_type == 5;
  const DWORD by_interface = panel_interface ? 1 : 3;
  const DWORD by_bit_0 = (input & 0x01) ? 3 : 1;
  if (!digital) {
    e.type = version == 1 && revision == 3 ? 2 : 0;
    e.rule = e.type == 2 ? "analog 1.3: a CRT" : "analog, not 1.3: nothing";
  } else if (edid_1_4_on) {
    e.type = by_interface;
    e.rule = revision == 4 && by_bit_0 != by_interface ? "digital 1.4: by the interface, where bit 0 says otherwise"
                                                       : "digital 1.4 on: by the interface";
  } else {
    e.type = by_bit_0;
    if (by_bit_0 != by_interface && version == 1 && revision == 3) {
      e.rule = "digital 1.3: by bit 0, where the interface says otherwise";
    } else if (by_bit_0 != by_interface && version != 1 && revision >= 4) {
      e.rule = "digital, version not 1, revision 4 on: by bit 0, where the interface says otherwise";
    } else {
      e.rule = "digital before 1.4: by bit 0";
    }
  }
  if (e.type == 0) return e;
  e.version = version;
  e.revision = revision;
  e.width = (At(value, 58) >> 4) * 256 + At(value, 56);
  e.height = (At(value, 61) >> 4) * 256 + At(value, 59);
  return e;
}

// ---- The generator -------------------------------------------------------------

// A value of size random bytes in which the fields the rules read are, more
// often than chance would have them, set to the values at the rules' bounds:
// version 0, 1 or 2, revision 0 to 5 (3 and 4 the most), analog or digital input with any
// interface type, and a timing of any 12-bit width and height. Fields past
// the value's end are not there.
std::vector<BYTE> RandomValue(std::mt19937& random, size_t size) {
  std::vector<BYTE> bytes(size);
  for (BYTE& b : bytes) b = static_cast<BYTE>(random());
  auto put = [&bytes](size_t offset, unsigned value) {
    if (offset < bytes.size()) bytes[offset] = static_cast<BYTE>(value);
  };
  if (random() % 6 == 0) return bytes;  // all random
  const BYTE header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  for (size_t i = 0; i < sizeof header; ++i) put(i, header[i]);
  const unsigned versions[] = {0, 1, 1, 1, 2};
  const unsigned revisions[] = {0, 1, 2, 3, 3, 4, 4, 5};
  if (random() % 6 != 0) put(18, versions[random() % std::size(versions)]);
  if (random() % 6 != 0) put(19, revisions[random() % std::size(revisions)]);
  if (random() % 6 != 0) put(20, random() % 3 == 0 ? random() & 0x7F : 0x80 | (random() & 0x7F));
  const unsigned width = random() % 4096, height = random() % 4096;
  put(56, width & 0xFF);
  put(58, ((width >> 8) << 4) | (random() & 0x0F));
  put(59, height & 0xFF);
  put(61, ((height >> 8) << 4) | (random() & 0x0F));
  return bytes;
}

// The model's instances "0000", "0001", ..., named and created in order, so
// that the registry enumerates them so; each value stored exactly as given
// (no terminator added to a text type).
void StoreInstance(size_t index, DWORD type, const std::vector<BYTE>& value) {
  wchar_t name[8];
  swprintf(name, 8, L"%04u", static_cast<unsigned>(index));
  const std::wstring key = std::wstring(kModelKey) + L"\\" + name + L"\\Device Parameters";
  ASSERT_EQ(WriteExactValue(HKEY_LOCAL_MACHINE, key, L"EDID", type, value.data(), static_cast<DWORD>(value.size())),
            ERROR_SUCCESS);
}

void ExpectOutputs(const Outputs& out, const Expected& expected, const std::string& name) {
  EXPECT_TRUE(out.GuardsIntact()) << name << ": written past an output";
  if (expected.type == 0) {
    for (DWORD value : {out.type.value, out.version.value, out.revision.value, out.width.value, out.height.value}) {
      EXPECT_EQ(value, kSentinel) << name << ": nothing classified leaves the outputs as they were";
    }
    return;
  }
  EXPECT_EQ(out.type.value, expected.type) << name << " (" << expected.rule << ")";
  EXPECT_EQ(out.version.value, expected.version) << name;
  EXPECT_EQ(out.revision.value, expected.revision) << name;
  EXPECT_EQ(out.width.value, expected.width) << name;
  EXPECT_EQ(out.height.value, expected.height) << name;
}

class BadEdid : public ::testing::Test {
 protected:
  void SetUp() override { DeleteModel(); }
  void TearDown() override { DeleteModel(); }
};

TEST_F(BadEdid, RandomBlocksOfAnySizeAndTypeGiveTheLastClassifiedOne) {
  std::mt19937 random(1280800);
  const size_t sizes[] = {0,   1,   18,  19,  20,  21,  57,  59,  61,   62,    127,   128,
                          129, 255, 256, 257, 300, 384, 4096, 32768, 32769, 65536};
  // The rule that gave each round's answer: every rule must be reached.
  std::map<std::string, int> decided_by;
  for (int round = 0; round < 240; ++round) {
    DeleteModel();
    const size_t count = 1 + random() % 4;
    Expected expected;
    for (size_t i = 0; i < count; ++i) {
      const size_t size = random() % 3 == 0 ? 128 : sizes[random() % std::size(sizes)];
      const DWORD type = random() % 3 == 0 ? static_cast<DWORD>(random() % 12) : REG_BINARY;
      const std::vector<BYTE> value = RandomValue(random, size);
      StoreInstance(i, type, value);
      const Expected facts = ExpectedFacts(value);
      if (facts.type != 0) expected = facts;
    }
    const std::string name = "round " + std::to_string(round);
    ExpectOutputs(ReadModel(), expected, name);
    ++decided_by[expected.type != 0 ? expected.rule : "nothing classified"];
  }
  for (const char* rule : {"analog 1.3: a CRT", "digital 1.4 on: by the interface",
                           "digital 1.4: by the interface, where bit 0 says otherwise", "digital before 1.4: by bit 0",
                           "digital 1.3: by bit 0, where the interface says otherwise",
                           "digital, version not 1, revision 4 on: by bit 0, where the interface says otherwise",
                           "nothing classified"}) {
    EXPECT_GE(decided_by[rule], 1) << "no round was decided by the rule \"" << rule << "\"";
  }
}

TEST_F(BadEdid, ManyInstancesAndNoBlockAtAll) {
  // An instance without "Device Parameters", one without "EDID", 60 random
  // blocks, then an analog EDID 1.4 block (nothing) and another instance
  // without "EDID": the last classified of the random blocks gives the
  // outputs, whatever comes before or after it.
  std::mt19937 random(4711);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\0000", L"Other", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\0001\\Device Parameters", L"Other", 1),
            ERROR_SUCCESS);
  Expected expected;
  int classified = 0;
  for (size_t i = 2; i < 62; ++i) {
    const std::vector<BYTE> value = RandomValue(random, 128);
    StoreInstance(i, REG_BINARY, value);
    const Expected facts = ExpectedFacts(value);
    if (facts.type != 0) {
      expected = facts;
      ++classified;
    }
  }
  std::vector<BYTE> analog(128, 0);
  analog[18] = 1;
  analog[19] = 4;
  analog[56] = 0x80;
  analog[59] = 0x20;
  ASSERT_EQ(ExpectedFacts(analog).type, 0u);
  StoreInstance(62, REG_BINARY, analog);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\0063\\Device Parameters", L"Other", 1),
            ERROR_SUCCESS);
  ASSERT_GE(classified, 2) << "the blocks must give more than one classified instance to choose from";
  ASSERT_NE(expected.type, 0u);
  ExpectOutputs(ReadModel(), expected, "64 instances");
}

} // namespace
} // namespace vel::test
