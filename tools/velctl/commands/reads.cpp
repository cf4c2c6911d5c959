/*
 * Gathers what the product has stored about its installation, quick menu and logging, for commands
 * to show or judge. ReadRecordedInstall asks the library's exports, then has InstallFolderSource
 * repeat the folder lookup through the same library's registry read. ReadMenuList and
 * ReadLogSettings reset their outputs before reading, so no earlier value of the caller's survives
 * a failure.
 */
#include "commands/reads.h"

#include <iterator>

#include "frame/log_format.h"
#include "host/install.h"
#include "menu/menu_list.h"
#include "store/action_keys.h"
#include "store/store_reads.h"
#include "system/packages.h"

namespace velctl::commands {

int InstallFolderSource(vel::store::RegistryRead read, LONG folder_status, const std::wstring& folder) {
  wchar_t scratch[MAX_PATH] = L"";
  const vel::host::LookupResult lookup = vel::host::LookUpText(
      read, vel::host::kInstallFolderSources, std::size(vel::host::kInstallFolderSources), scratch);
  // The exact comparison guards against a record that differs from the answer already given, for
  // example one changed between the two lookups.
  return folder_status == ERROR_SUCCESS && lookup.source >= 0 && folder == scratch ? lookup.source : -1;
}

RecordedInstall ReadRecordedInstall(const Exports& x) {
  RecordedInstall recorded;
  wchar_t folder[MAX_PATH] = L"";
  recorded.folder_status = x.velGetTargetDir(folder);
  folder[MAX_PATH - 1] = L'\0';
  recorded.folder = folder;
  recorded.source = InstallFolderSource(x.PadServrGetRegistry, recorded.folder_status, recorded.folder);
  wchar_t version[MAX_PATH] = L"";
  recorded.version_status = x.velGetVELVersion(version);
  version[MAX_PATH - 1] = L'\0';
  recorded.version = version;
  recorded.on_screen = x.velIsUIApplicationSupported() == TRUE;
  recorded.packages = FindInstalledPackages();
  return recorded;
}

LONG ReadMenuList(vel::store::RegistryRead read, std::vector<std::uint32_t>& ids, DWORD& type, DWORD& size) {
  ids.clear();
  type = REG_NONE;
  size = 0;
  // With no buffer, this call only learns the size; the second one fetches the bytes.
  LONG status = read(HKEY_CURRENT_USER, vel::store::kProductKeyW, vel::menu::kMenuListValue, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  std::vector<BYTE> bytes(size);
  status = read(HKEY_CURRENT_USER, vel::store::kProductKeyW, vel::menu::kMenuListValue, &type, bytes.data(), &size);
  if (status != ERROR_SUCCESS) return status;
  // Uses the size the second read gave. Ten bytes make two IDs, and the last two bytes are
  // dropped.
  for (size_t i = 0; i < vel::menu::MenuListCount(size); ++i) ids.push_back(vel::menu::MenuListId(bytes.data(), i));
  return status;
}

LONG ReadLogSettings(vel::store::RegistryRead read, DWORD& settings, DWORD& type, DWORD& size) {
  settings = 0;
  type = REG_DWORD;
  // Tells the reader how much room there is, and then holds the value's size.
  size = sizeof settings;
  return vel::store::ReadNumber(read, HKEY_LOCAL_MACHINE, vel::log::kSwitchKey, vel::log::kSwitchValue, &settings,
                                &type, &size);
}

} // namespace velctl::commands
