// The install folder, the installed version and whether the on-screen program
// is present.
#include "host/install.h"

#include <iterator>

#include "common/owners.h"
#include "common/text.h"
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
  WCHAR path[MAX_PATH];
  vel::host::GetInstallFolder(path);
  // With no folder recorded there is nothing to look at: the bare file name
  // would name the root of the current drive.
  if (path[0] == L'\0') return FALSE;
  vel::text::Append(path, MAX_PATH, vel::host::kOnScreenProgram);
  // No access is asked for: the open only proves that the file is there.
  const vel::unique_hfile file(
      ::CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file ? TRUE : FALSE;
}
