#include "system/packages.h"

#include <windows.h>
#include <msi.h>

#include <iterator>

#include "host/install_lookup.h"

namespace velctl {

std::vector<doctor::InstalledPackage> FindInstalledPackages() {
  std::vector<doctor::InstalledPackage> packages;
  for (DWORD i = 0;; ++i) {
    wchar_t code[39] = L"";  // a GUID in braces
    if (::MsiEnumRelatedProductsW(vel::host::kUpgradeCode, 0, i, code) != ERROR_SUCCESS) break;
    wchar_t version[64] = L"";
    DWORD length = static_cast<DWORD>(std::size(version));
    if (::MsiGetProductInfoW(code, INSTALLPROPERTY_VERSIONSTRING, version, &length) != ERROR_SUCCESS) version[0] = 0;
    packages.push_back({code, version});
  }
  return packages;
}

} // namespace velctl
