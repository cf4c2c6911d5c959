// The test fakes (build/bin/fakes) placed where the figures and the soak
// load them: the action library under a name of the caller's, and one under
// each file name of the initialisation table.
#pragma once
#include <windows.h>

#include <set>
#include <string>

#include "actions/init_table.h"
#include "vel_test.h"

namespace velbench {

// Copies the fake of that variant (fake_action, fake_keypush) into folder
// under name; false when the copy failed.
inline bool PlaceFake(const std::wstring& folder, const std::wstring& name, const wchar_t* variant = L"fake_action") {
  const std::wstring fake = vel::test::ExeDir() + L"\\fakes\\" + variant + L".dll";
  return ::CopyFileW(fake.c_str(), (folder + L"\\" + name).c_str(), FALSE) != FALSE;
}

// A fake action library under every file name the initialisation table names.
inline void PlaceInitLibraries(const std::wstring& folder) {
  std::set<std::string> names;
  for (const vel::actions::InitRow& row : vel::actions::kInitTable) names.insert(row.library);
  for (const std::string& name : names) PlaceFake(folder, std::wstring(name.begin(), name.end()));
}

} // namespace velbench
