// Test support for the quick menu: action records and the stored list
// arranged straight in the registry, a VMenuData with a guard region after
// its 64th entry, the touch-settings tool file, and the firmware's key table
// through the stand-in bridge.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "../platform/bridge_fixture.h"
#include "../store/store_test.h"
#include "velservice.h"
#include "vel_test.h"

namespace vel::test {

using Ids = std::vector<DWORD>;

inline constexpr wchar_t kListValue[] = L"VMenuActionIDList";

// An action's record in one database, written straight to the registry:
// "Name" is name, "szActionDll" name + ".dll", "IDS" ids when given.
inline void PutAction(HKEY root, DWORD id, const std::wstring& name, std::optional<DWORD> ids = std::nullopt) {
  const std::wstring key = ActionKey(id);
  ASSERT_EQ(WriteString(root, key, L"Name", name), ERROR_SUCCESS) << id;
  ASSERT_EQ(WriteString(root, key, L"szActionDll", name + L".dll"), ERROR_SUCCESS) << id;
  if (ids) {
    ASSERT_EQ(WriteDword(root, key, L"IDS", *ids), ERROR_SUCCESS) << id;
  }
}

// Global records named "action <ID>" for each ID.
inline void PutGlobalActions(const Ids& ids) {
  for (DWORD id : ids) PutAction(HKEY_LOCAL_MACHINE, id, L"action " + std::to_wstring(id));
}

inline void StoreList(const Ids& ids) {
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, kListValue, REG_BINARY, ids.data(),
                       static_cast<DWORD>(ids.size() * sizeof(DWORD))),
            ERROR_SUCCESS);
}

inline void StoreBytes(const std::vector<BYTE>& bytes, DWORD type = REG_BINARY) {
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, kListValue, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

// The stored list's IDs; nullopt when there is none. A size that is not a
// multiple of 4 is reported as an extra ID 0xFFFFFFFF.
inline std::optional<Ids> StoredList() {
  const auto value = ReadValue(HKEY_CURRENT_USER, kProduct, kListValue);
  if (!value) return std::nullopt;
  Ids ids(value->data.size() / 4);
  if (!ids.empty()) std::memcpy(ids.data(), value->data.data(), ids.size() * 4);
  if (value->data.size() % 4 != 0) ids.push_back(0xFFFFFFFF);
  return ids;
}

// The default lists in menu order: the Falun list, the general list (the
// Falun list without its last entry, 8610) and the short list.
inline const Ids kFalunList = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537, 8538,
                               8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544, 8610};
inline const Ids kGeneralList(kFalunList.begin(), kFalunList.end() - 1);
inline const Ids kShortList = {305, 8549, 8530, 8532, 8533, 8534, 8535, 8550, 8536, 414, 8546};

// The list with the entries at the indexes 0, as the default list is stored
// where the machine lacks an entry's feature.
inline Ids Blanked(Ids list, std::initializer_list<size_t> indexes) {
  for (size_t i : indexes) list[i] = 0;
  return list;
}

inline void StoreBrand(DWORD brand) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", brand), ERROR_SUCCESS);
}

inline void StoreBoard(const wchar_t* board) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"SystemID", board), ERROR_SUCCESS);
}

// A VMenuData of 64 entries filled with 0xBD, followed by a guard region of
// 0xBD that no read may touch.
class GuardedMenu {
 public:
  static constexpr size_t kGuardBytes = 3 * sizeof(PadRegButtonDataEx);

  GuardedMenu() : bytes_(sizeof(VMenuData) + kGuardBytes, 0xBD) {}
  VMenuData* get() { return reinterpret_cast<VMenuData*>(bytes_.data()); }
  VMenuData* operator->() { return get(); }
  const PadRegButtonDataEx& entry(size_t i) const {
    return reinterpret_cast<const VMenuData*>(bytes_.data())->actionData[i];
  }

  bool GuardIntact() const {
    for (size_t i = sizeof(VMenuData); i < bytes_.size(); ++i) {
      if (bytes_[i] != 0xBD) return false;
    }
    return true;
  }
  bool Untouched() const {
    for (BYTE b : bytes_) {
      if (b != 0xBD) return false;
    }
    return true;
  }

  // The IDs of the filled entries.
  Ids Entries() {
    Ids ids;
    for (DWORD i = 0; i < get()->dwNumEntries && i < VMENU_MAX_ENTRIES; ++i) {
      ids.push_back(entry(i).padData.padButton.ulButtonOrdinal);
    }
    return ids;
  }

 private:
  std::vector<BYTE> bytes_;
};

// The touch-settings tool in the 64-bit program-files folder, present for the
// object's lifetime: "C:\Program Files" on both 32-bit and 64-bit Windows (a
// 32-bit program on 64-bit Windows finds it through ProgramW6432).
class TouchSettingsTool {
 public:
  TouchSettingsTool() {
    wchar_t folder[MAX_PATH] = L"";
    if (::GetEnvironmentVariableW(L"ProgramW6432", folder, MAX_PATH) == 0) {
      ::GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    }
    dir_ = std::wstring(folder) + L"\\TouchSet";
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    ok_ = WriteFileBytes(dir_ + L"\\TouchSetCPL.exe", "MZ");
  }
  ~TouchSettingsTool() { DeleteTree(dir_); }
  TouchSettingsTool(const TouchSettingsTool&) = delete;
  TouchSettingsTool& operator=(const TouchSettingsTool&) = delete;
  bool ok() const { return ok_; }
  const std::wstring& dir() const { return dir_; }

 private:
  std::wstring dir_;
  bool ok_ = false;
};

// The firmware's key table: the hot-key codes, the separator and the
// bezel-button codes, each 16 bits, low byte first, then the end.
inline std::vector<BYTE> KeyTable(const std::vector<WORD>& hot_keys, const std::vector<WORD>& bezel_buttons) {
  std::vector<BYTE> bytes;
  auto put = [&bytes](WORD code) {
    bytes.push_back(LOBYTE(code));
    bytes.push_back(HIBYTE(code));
  };
  for (WORD code : hot_keys) put(code);
  put(0xFFFF);
  for (WORD code : bezel_buttons) put(code);
  bytes.push_back(0);
  return bytes;
}

inline void SetKeyTable(const std::vector<WORD>& hot_keys, const std::vector<WORD>& bezel_buttons) {
  SetReply(kKeyTable, KeyTable(hot_keys, bezel_buttons));
}

// The product's keys reset around each case (the bridge's reply table lives
// under them: without a reply the firmware answers no key table), the
// stand-in bridge registered in process, and COM initialised on the thread:
// the quick menu asks the firmware through COM, and the library leaves
// initialising it to its callers.
class MenuTest : public BridgeTest {};

} // namespace vel::test
