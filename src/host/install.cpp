// The install folder, the installed version and whether the on-screen program
// is present.
#include "host/install.h"

#include <iterator>

#include "common/owners.h"
#include "common/text.h"
#include "host/install_path.h"
#include "velservice.h"

namespace vel::host {

LONG GetInstallFolder(WCHAR (&folder)[MAX_PATH]) noexcept {
  std::fill(std::begin(folder), std::end(folder), L'\0');
  return velGetTargetDir(folder);
}

} // namespace vel::host

extern "C" LONG WINAPI velGetTargetDir(LPWSTR szTargetDir) noexcept {
  if (szTargetDir == nullptr) return ERROR_INVALID_PARAMETER;
  return vel::host::LookUpText(PadServrGetRegistry, vel::host::kInstallFolderSources,
                               std::size(vel::host::kInstallFolderSources), szTargetDir)
      .status;
}

extern "C" LONG WINAPI velGetVELVersion(LPWSTR szDisplayVersion) noexcept {
  if (szDisplayVersion == nullptr) return ERROR_INVALID_PARAMETER;
  return vel::host::LookUpText(PadServrGetRegistry, vel::host::kVersionSources,
                               std::size(vel::host::kVersionSources), szDisplayVersion)
      .status;
}

extern "C" BOOL WINAPI velIsUIApplicationSupported() noexcept {
  WCHAR folder[MAX_PATH];
  vel::host::GetInstallFolder(folder);
  // The install folder's rule, as for a press: an empty folder, a relative
  // one and one rooted only on the current drive are none (the file would
  // be looked for under the current directory or the current drive's root),
  // and a path that does not fit names some other file. Then nothing is
  // opened.
  WCHAR path[MAX_PATH];
  if (vel::host::ComposeInstalledLibraryPath(folder, vel::host::kOnScreenProgramName, path, MAX_PATH) !=
      vel::host::InstalledPath::kOk) {
    return FALSE;
  }
  // No access is asked for: the open only proves that the file is there.
  const vel::unique_hfile file(
      ::CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file ? TRUE : FALSE;
}
