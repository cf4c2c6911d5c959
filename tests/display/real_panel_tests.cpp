// Real panels end to end: EDID dumps of real notebook panels and monitors
// (tests/data/edid/blocks.tsv, copied beside the test program by the build
// as edid-blocks.tsv; NOTICE.md there names their sources), each
// recorded where Windows records a monitor's EDID and answered by the
// exported crvIsWideScreenType, walk and read and rule as they are in the
// DLL. Wine lists only its "Default_Monitor", so the test gives the library
// the device list: VELSERVICE.dll's import of EnumDisplayDevicesW is pointed
// at a fake that lists one adapter with one monitor of the row's model.
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import_patch.h"
#include "vel_test.h"
#include "velservice.h"

namespace vel::test {
namespace {

constexpr wchar_t kDisplayEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";
constexpr wchar_t kInstance[] = L"VelTestPanel";
constexpr wchar_t kAdapterName[] = L"\\\\.\\DISPLAY1";

// One row of the dumps: what the product answers on a machine whose only
// monitor is this one, with the whole dump as its recorded "EDID" value.
struct PanelRow {
  std::string id;
  std::string category;
  std::wstring pnp_id;  // the model: the dump's maker folder names it
  size_t bytes = 0;
  unsigned byte20 = 0;
  int wide = -1;
  std::vector<BYTE> edid;
};

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts(1);
  for (char c : line) {
    if (c == separator) {
      parts.emplace_back();
    } else if (c != '\r') {
      parts.back().push_back(c);
    }
  }
  return parts;
}

std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The rows of edid-blocks.tsv (columns id, source, category, bytes, version,
// byte20, dtd1, wide, hex); empty when the file is missing.
std::vector<PanelRow> LoadRows() {
  std::vector<PanelRow> rows;
  const auto file = ReadFileBytes(ExeDir() + L"\\edid-blocks.tsv");
  if (!file) return rows;
  const auto lines = Split(*file, '\n');
  for (size_t i = 1; i < lines.size(); ++i) {  // after the header
    const auto cells = Split(lines[i], '\t');
    if (cells.size() < 9) continue;
    PanelRow row;
    row.id = cells[0];
    row.category = cells[2];
    const auto source = Split(cells[1], '/');
    if (source.size() >= 2) row.pnp_id = std::wstring(source[source.size() - 2].begin(), source[source.size() - 2].end());
    row.bytes = std::stoul(cells[3]);
    row.byte20 = std::stoul(cells[5], nullptr, 16);
    row.wide = std::stoi(cells[7]);
    row.edid = FromHex(cells[8]);
    rows.push_back(row);
  }
  return rows;
}

// The device list the library sees while a case runs.
struct FakeDisplays {
  static inline std::wstring monitor_pnp_id;
  static inline int calls = 0;

  static BOOL WINAPI Enum(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW info, DWORD /*flags*/) {
    ++calls;
    if (info == nullptr || info->cb < sizeof(DISPLAY_DEVICEW) || index != 0) return FALSE;
    const DWORD cb = info->cb;
    ZeroMemory(info, cb);
    info->cb = cb;
    if (device == nullptr) {  // the adapter: attached to the desktop, primary
      lstrcpynW(info->DeviceName, kAdapterName, 32);
      lstrcpynW(info->DeviceString, L"Test display adapter", 128);
      info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
      return TRUE;
    }
    if (lstrcmpW(device, kAdapterName) != 0) return FALSE;
    // Its one monitor, active and attached, named by its model's PnP id.
    lstrcpynW(info->DeviceName, L"\\\\.\\DISPLAY1\\Monitor0", 32);
    lstrcpynW(info->DeviceString, L"Test panel", 128);
    info->StateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    const std::wstring id = L"MONITOR\\" + monitor_pnp_id + L"\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
    lstrcpynW(info->DeviceID, id.c_str(), 128);
    return TRUE;
  }
};

class RealPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDisplays::calls = 0;
    patch_ = std::make_unique<ImportPatch>(VelService(), "EnumDisplayDevicesW",
                                           reinterpret_cast<void*>(&FakeDisplays::Enum));
    ASSERT_TRUE(patch_->ok()) << "VELSERVICE.dll imports EnumDisplayDevicesW";
  }
  void TearDown() override {
    patch_.reset();
    Forget();
  }

  // The value recorded for the model's one instance, as Windows records it.
  void Record(const std::wstring& pnp_id, const std::vector<BYTE>& edid) {
    Forget();
    model_ = std::wstring(kDisplayEnum) + L"\\" + pnp_id;
    created_model_ = !KeyExists(HKEY_LOCAL_MACHINE, model_);
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, model_ + L"\\" + kInstance + L"\\Device Parameters", L"EDID",
                         REG_BINARY, edid.data(), static_cast<DWORD>(edid.size())),
              ERROR_SUCCESS);
    FakeDisplays::monitor_pnp_id = pnp_id;
  }

  // Removes what Record wrote: the instance, and the model's key when the test made it.
  void Forget() {
    if (model_.empty()) return;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, model_.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      ::RegDeleteTreeW(key, kInstance);
      ::RegCloseKey(key);
    }
    if (created_model_) ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, model_.c_str());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, model_ + L"\\" + kInstance));
    model_.clear();
  }

  static HRESULT Ask(DWORD& answer) {
    auto wide = VelExport<decltype(&crvIsWideScreenType)>("crvIsWideScreenType");
    if (wide == nullptr) return E_NOTIMPL;
    answer = 0xdeadbeef;
    return wide(&answer);
  }

 private:
  std::unique_ptr<ImportPatch> patch_;
  std::wstring model_;
  bool created_model_ = false;
};

TEST_F(RealPanels, EveryDumpGivesItsAnswerThroughTheExport) {
  const auto rows = LoadRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << Narrow(ExeDir()) << "\\edid-blocks.tsv (copied from "
                             << "tests/data/edid/blocks.tsv at configure time)";
  EXPECT_EQ(rows.size(), 60u) << "the dumps of tests/data/edid/blocks.tsv, each a whole row";
  std::set<std::string> categories;
  for (const auto& row : rows) {
    categories.insert(row.category);
    ASSERT_EQ(row.edid.size(), row.bytes) << row.id << ": the dump's length";
    ASSERT_GE(row.edid.size(), 128u) << row.id;
    ASSERT_EQ(row.edid[20], row.byte20) << row.id << ": the video input byte";
    ASSERT_EQ(row.pnp_id.size(), 7u) << row.id << ": a PnP id from the dump's source";
    Record(row.pnp_id, row.edid);
    FakeDisplays::calls = 0;
    DWORD answer = 0;
    EXPECT_EQ(Ask(answer), S_OK) << row.id;
    EXPECT_EQ(answer, static_cast<DWORD>(row.wide)) << row.id << " " << row.category << " " << Narrow(row.pnp_id);
    EXPECT_GE(FakeDisplays::calls, 2) << row.id << ": the library walked the test's devices";
  }
  // The kinds of panel the answers depend on are all there.
  for (const char* category : {"panel-1.3", "panel-1.4", "panel-1.4-long", "external-1.4-dp", "analog-1.3"}) {
    EXPECT_EQ(categories.count(category), 1u) << category;
  }
}

// The panel's facts as the walk hands them to the rule: each field tested by
// a block whose answer changes when that field is taken from another one.
TEST_F(RealPanels, EachOfThePanelsFactsReachesTheRule) {
  struct Case {
    const char* name;
    BYTE version, revision, input;
    unsigned width, height;
    DWORD wide;
  };
  const Case cases[] = {
      {"1.4 DisplayPort 1920x1080", 1, 4, 0xA5, 1920, 1080, 1},
      {"portrait 1080x1920", 1, 4, 0xA5, 1080, 1920, 0},
      {"square 1080x1080", 1, 4, 0xA5, 1080, 1080, 0},
      {"version 0, revision 3", 0, 3, 0x80, 1280, 800, 0},
      {"version 2, revision 0", 2, 0, 0x80, 1280, 800, 0},
      {"version 2, revision 2", 2, 2, 0x80, 1280, 800, 1},
      {"1.1: revision below 2", 1, 1, 0x80, 1280, 800, 0},
      {"1.4 HDMI-a: a flat panel is no built-in panel", 1, 4, 0xA2, 1920, 1080, 0},
      {"1.3 bit 0 set: a flat panel", 1, 3, 0x81, 1920, 1080, 0},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> block(128, 0);
    block[18] = c.version;
    block[19] = c.revision;
    block[20] = c.input;
    block[56] = static_cast<BYTE>(c.width & 0xFF);
    block[58] = static_cast<BYTE>(((c.width >> 8) & 0x0F) << 4);
    block[59] = static_cast<BYTE>(c.height & 0xFF);
    block[61] = static_cast<BYTE>(((c.height >> 8) & 0x0F) << 4);
    Record(L"VELP001", block);
    DWORD answer = 0;
    EXPECT_EQ(Ask(answer), S_OK) << c.name;
    EXPECT_EQ(answer, c.wide) << c.name;
  }
}

TEST_F(RealPanels, NothingRecordedForTheMonitorAnswersZero) {
  FakeDisplays::monitor_pnp_id = L"VELNONE";
  DWORD answer = 0;
  EXPECT_EQ(Ask(answer), S_OK);
  EXPECT_EQ(answer, 0u);
  EXPECT_GE(FakeDisplays::calls, 2);
}

// The read buffer (32 KiB, every recorded value is read whole into it) comes
// from the process heap; when it cannot be had the export says so and
// examines nothing. The DLL's import of HeapAlloc fails for the call.
struct FailingHeap {
  static inline int calls = 0;
  static LPVOID WINAPI Alloc(HANDLE, DWORD, SIZE_T) {
    ++calls;
    return nullptr;
  }
};

TEST_F(RealPanels, NoMemoryForTheReadIsEOutOfMemoryWithNothingWritten) {
  const auto rows = LoadRows();
  ASSERT_FALSE(rows.empty());
  Record(rows.front().pnp_id, rows.front().edid);  // a wide panel, once memory is there
  ASSERT_EQ(rows.front().wide, 1);
  DWORD answer = 0;
  {
    FailingHeap::calls = 0;
    const ImportPatch no_memory(VelService(), "HeapAlloc", reinterpret_cast<void*>(&FailingHeap::Alloc));
    ASSERT_TRUE(no_memory.ok());
    FakeDisplays::calls = 0;
    EXPECT_EQ(Ask(answer), E_OUTOFMEMORY);
    EXPECT_EQ(answer, 0xdeadbeefu) << "nothing written";
    EXPECT_GE(FailingHeap::calls, 1);
    EXPECT_EQ(FakeDisplays::calls, 0) << "nothing examined";
  }
  EXPECT_EQ(Ask(answer), S_OK);
  EXPECT_EQ(answer, 1u);
}

} // namespace
} // namespace vel::test
