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
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/edid.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using vel::display::EdidFacts;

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

struct Instance {
  DWORD type;
  std::vector<BYTE> bytes;
};

// A base block header followed by random bytes, so that the classification
// gets past the header and looks at the input, version and timing bytes.
std::vector<BYTE> HeadedBlock(std::mt19937& random, size_t size) {
  std::vector<BYTE> bytes(size);
  for (BYTE& b : bytes) b = static_cast<BYTE>(random());
  const BYTE header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  for (size_t i = 0; i < sizeof header && i < size; ++i) bytes[i] = header[i];
  return bytes;
}

class BadEdid : public ::testing::Test {
 protected:
  void SetUp() override { DeleteModel(); }
  void TearDown() override { DeleteModel(); }
};

TEST_F(BadEdid, RandomBlocksOfAnySizeAndTypeGiveTheLastClassifiedOne) {
  std::mt19937 random(1280800);
  const size_t sizes[] = {0, 1, 19, 20, 61, 62, 127, 128, 129, 255, 256, 257, 300, 384, 4096, 32768, 32769, 65536};
  int classified_rounds = 0;
  for (int round = 0; round < 40; ++round) {
    DeleteModel();
    std::vector<Instance> instances(1 + random() % 4);
    for (Instance& instance : instances) {
      const size_t size = sizes[random() % std::size(sizes)];
      instance.type = random() % 3 == 0 ? static_cast<DWORD>(random() % 12) : REG_BINARY;
      if (random() % 2 == 0) {
        instance.bytes = HeadedBlock(random, size);
      } else {
        instance.bytes.resize(size);
        for (BYTE& b : instance.bytes) b = static_cast<BYTE>(random());
      }
    }
    // Named and created in order, so that the registry enumerates them so.
    EdidFacts expected;
    bool any = false;
    for (size_t i = 0; i < instances.size(); ++i) {
      wchar_t name[8];
      swprintf(name, 8, L"%04u", static_cast<unsigned>(i));
      const std::wstring key = std::wstring(kModelKey) + L"\\" + name + L"\\Device Parameters";
      // Exactly the block's bytes: no terminator added to a text type.
      ASSERT_EQ(WriteExactValue(HKEY_LOCAL_MACHINE, key, L"EDID", instances[i].type, instances[i].bytes.data(),
                                static_cast<DWORD>(instances[i].bytes.size())),
                ERROR_SUCCESS);
      const std::vector<BYTE>& bytes = instances[i].bytes;
      if (bytes.size() > 32768) continue;  // not read: nothing
      std::vector<BYTE> cleared(128, 0);
      std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 128), cleared.begin());
      const EdidFacts facts = vel::display::ClassifyEdid(cleared.data(), cleared.size());
      if (facts.type != vel::display::kNotClassified) {
        expected = facts;
        any = true;
      }
    }
    Outputs out;
    GetEDIDData(L"VELBAD1", &out.version.value, &out.revision.value, &out.width.value, &out.height.value,
                &out.type.value);
    const std::string name = "round " + std::to_string(round);
    EXPECT_TRUE(out.GuardsIntact()) << name << ": written past an output";
    if (!any) {
      EXPECT_EQ(out.type.value, kSentinel) << name << ": nothing classified leaves the outputs";
      EXPECT_EQ(out.width.value, kSentinel) << name;
      continue;
    }
    ++classified_rounds;
    EXPECT_EQ(out.type.value, expected.type) << name;
    EXPECT_EQ(out.version.value, expected.version) << name;
    EXPECT_EQ(out.revision.value, expected.revision) << name;
    EXPECT_EQ(out.width.value, expected.width) << name;
    EXPECT_EQ(out.height.value, expected.height) << name;
    EXPECT_LE(out.type.value, 3u) << name;
    EXPECT_LE(out.width.value, 4095u) << name;
    EXPECT_LE(out.height.value, 4095u) << name;
  }
  EXPECT_GE(classified_rounds, 5) << "the rounds must reach the classification";
}

TEST_F(BadEdid, ManyInstancesAndNoBlockAtAll) {
  // An instance without "Device Parameters", one without "EDID", and 60 of random bytes.
  std::mt19937 random(4711);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\0000", L"Other", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\0001\\Device Parameters", L"Other", 1),
            ERROR_SUCCESS);
  for (int i = 2; i < 62; ++i) {
    wchar_t name[8];
    swprintf(name, 8, L"%04d", i);
    const std::vector<BYTE> block = HeadedBlock(random, 128);
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, std::wstring(kModelKey) + L"\\" + name + L"\\Device Parameters", L"EDID",
                         REG_BINARY, block.data(), static_cast<DWORD>(block.size())),
              ERROR_SUCCESS);
  }
  Outputs out;
  GetEDIDData(L"VELBAD1", &out.version.value, &out.revision.value, &out.width.value, &out.height.value,
              &out.type.value);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_TRUE(out.type.value == kSentinel || out.type.value <= 3u);
}

} // namespace
} // namespace vel::test
