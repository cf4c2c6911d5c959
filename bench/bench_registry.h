// The bare registry sequences the action database makes, for the figures
// that set the library against them: one value read (open, query, close),
// one value write (create, set, close), the existence test of an action's
// key, and a whole record read or written value by value in the store's
// order ("Assignment", "szActionDll", "Name", "Icon", "AssignmentDisplay",
// "Alias", "Flags", "IconId", "AltIconId", "HelpId").
#pragma once
#include <windows.h>

#include <cwchar>
#include <string>

#include "../tests/store/store_test.h"
#include "velservice.h"

namespace velbench {

// The product's key and an action's key in the "Default" scheme, as the store's tests name them.
inline const std::wstring& kProductKey = vel::test::kProduct;
using vel::test::ActionKey;

// The registry calls of one value read: open, query, close. Texts are read
// with the store's limit of 260 bytes.
inline void BareRead(HKEY root, const wchar_t* key, const wchar_t* name, void* data, DWORD size) {
  DWORD type = REG_NONE;
  vel::test::BareGetValue(root, key, name, &type, static_cast<BYTE*>(data), &size);
}

// The registry calls of one value write: create (or open), set, close.
inline void BareWrite(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  vel::test::BareSetValue(root, key, name, type, static_cast<const BYTE*>(data), size);
}

// The existence test of an action: its key opened and closed again.
inline bool BareExists(HKEY root, const wchar_t* key) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  ::RegCloseKey(opened);
  return true;
}

// The ten value reads of a record.
inline void BareReadRecord(HKEY root, const wchar_t* key, PadData& d) {
  constexpr DWORD kTextLimit = 260;
  BareRead(root, key, L"Assignment", d.szAssignment, kTextLimit);
  BareRead(root, key, L"szActionDll", d.szActionDll, kTextLimit);
  BareRead(root, key, L"Name", d.szName, kTextLimit);
  BareRead(root, key, L"Icon", d.szIcon, kTextLimit);
  BareRead(root, key, L"AssignmentDisplay", d.szAssignmentDisplay, kTextLimit);
  BareRead(root, key, L"Alias", &d.dwAlias, 4);
  BareRead(root, key, L"Flags", &d.dwFlags, 4);
  BareRead(root, key, L"IconId", &d.dwIconId, 4);
  BareRead(root, key, L"AltIconId", &d.dwIconId, 4);
  BareRead(root, key, L"HelpId", &d.dwHelpId, 4);
}

// The ten value writes of a record; texts without their terminator.
inline void BareWriteRecord(HKEY root, const wchar_t* key, const PadData& d) {
  auto text = [&](const wchar_t* name, const WCHAR* value) {
    BareWrite(root, key, name, REG_SZ, value, static_cast<DWORD>(wcsnlen(value, VEL_TEXT_CHARS) * sizeof(WCHAR)));
  };
  auto number = [&](const wchar_t* name, DWORD value) { BareWrite(root, key, name, REG_DWORD, &value, 4); };
  text(L"Assignment", d.szAssignment);
  text(L"szActionDll", d.szActionDll);
  text(L"Name", d.szName);
  text(L"Icon", d.szIcon);
  text(L"AssignmentDisplay", d.szAssignmentDisplay);
  number(L"Alias", d.dwAlias);
  number(L"Flags", d.dwFlags);
  number(L"IconId", d.dwIconId);
  number(L"AltIconId", d.dwIconId);
  number(L"HelpId", d.dwHelpId);
}

// Creates the key of the action id in the Default scheme as a volatile key,
// kept in memory and never saved with the registry, and hands it to
// write(HKEY) for its values: for figures that store and remove thousands
// of actions between their timed runs. Wine saves a changed registry to
// disk every so often, and a save of thousands of stored actions made while
// a run is timed would weigh on that run alone. The scheme's keys above it
// are made as usual. False when the key cannot be created.
template <typename Write>
bool StoreVolatileAction(HKEY root, DWORD id, Write&& write) {
  const std::wstring key = ActionKey(id);
  const size_t last = key.rfind(L'\\');
  HKEY scheme = nullptr;
  if (::RegCreateKeyExW(root, key.substr(0, last).c_str(), 0, nullptr, 0, KEY_CREATE_SUB_KEY, nullptr, &scheme,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  HKEY action = nullptr;
  const LONG created = ::RegCreateKeyExW(scheme, key.c_str() + last + 1, 0, nullptr, REG_OPTION_VOLATILE,
                                         KEY_SET_VALUE, nullptr, &action, nullptr);
  ::RegCloseKey(scheme);
  if (created != ERROR_SUCCESS) return false;
  write(action);
  ::RegCloseKey(action);
  return true;
}

// Removes the keys of the actions first to last - 1 of the Default scheme.
inline void RemoveActions(HKEY root, DWORD first, DWORD last) {
  for (DWORD id = first; id < last; ++id) ::RegDeleteKeyW(root, ActionKey(id).c_str());
}

} // namespace velbench
