// What several commands (and the doctor) read of the product's settings,
// each read through the library's own readers over a registry read: the
// DLL's PadServrGetRegistry, or the raw read itself when the DLL cannot be
// used.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doctor/install.h"
#include "library/exports.h"
#include "store/registry_read.h"

namespace velctl::commands {

// What the installer recorded, as the library answers it: the install
// folder (velGetTargetDir) and which record gave it, the version
// (velGetVELVersion), whether the on-screen program is there
// (velIsUIApplicationSupported), and the releases of the package that
// Windows Installer has installed. velctl install shows it; the doctor
// judges it.
struct RecordedInstall {
  LONG folder_status = ERROR_FILE_NOT_FOUND;
  std::wstring folder;
  int source = -1;  // which of vel::host::kInstallFolderSources gave it (InstallFolderSource)
  LONG version_status = ERROR_FILE_NOT_FOUND;
  std::wstring version;
  bool on_screen = false;
  std::vector<doctor::InstalledPackage> packages;
  bool found() const { return folder_status == ERROR_SUCCESS; }
};
RecordedInstall ReadRecordedInstall(const Exports& x);

// Which of the library's install-folder records (vel::host::kInstallFolderSources)
// gave the folder that velGetTargetDir answered with folder_status: the
// library's own lookup, run again through read; -1 when none did or the
// record holds another folder.
int InstallFolderSource(vel::store::RegistryRead read, LONG folder_status, const std::wstring& folder);

// The user's stored quick-menu list as the library takes it: its bytes as
// 32-bit IDs, a last part shorter than 4 bytes left out. The registry status
// (ids empty unless 0), the value's type and its size in bytes.
LONG ReadMenuList(vel::store::RegistryRead read, std::vector<std::uint32_t>& ids, DWORD& type, DWORD& size);

// The logging switch as the library's start-up reads it, 4 bytes at most:
// the registry status, the value's type and size, the bytes read as a
// number (settings stays 0 unless they were read).
LONG ReadLogSettings(vel::store::RegistryRead read, DWORD& settings, DWORD& type, DWORD& size);

} // namespace velctl::commands
