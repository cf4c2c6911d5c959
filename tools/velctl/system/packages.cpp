#include "system/packages.h"

#include <windows.h>
#include <msi.h>

#include <iterator>

#include "common/owners.h"
#include "host/install_lookup.h"

namespace velctl {
namespace {

// Windows Installer's library, loaded from the system folder when a command
// asks about the package, not when velctl starts: it brings a score of other
// libraries with it, and under Wine loading them costs a command that never
// asks (an export, an import, a list) several hundredths of a second.
class InstallerLibrary {
 public:
  InstallerLibrary() : module_(::LoadLibraryExW(L"msi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (!module_) return;
    enumerate_ = reinterpret_cast<decltype(&::MsiEnumRelatedProductsW)>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), "MsiEnumRelatedProductsW")));
    product_info_ = reinterpret_cast<decltype(&::MsiGetProductInfoW)>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), "MsiGetProductInfoW")));
  }
  explicit operator bool() const { return enumerate_ != nullptr && product_info_ != nullptr; }
  decltype(&::MsiEnumRelatedProductsW) enumerate() const { return enumerate_; }
  decltype(&::MsiGetProductInfoW) product_info() const { return product_info_; }

 private:
  vel::unique_hmodule module_;
  decltype(&::MsiEnumRelatedProductsW) enumerate_ = nullptr;
  decltype(&::MsiGetProductInfoW) product_info_ = nullptr;
};

} // namespace

std::vector<doctor::InstalledPackage> FindInstalledPackages() {
  std::vector<doctor::InstalledPackage> packages;
  const InstallerLibrary msi;
  if (!msi) return packages;  // no Windows Installer: it knows no release
  for (DWORD i = 0;; ++i) {
    wchar_t code[39] = L"";  // a GUID in braces
    if (msi.enumerate()(vel::host::kUpgradeCode, 0, i, code) != ERROR_SUCCESS) break;
    wchar_t version[64] = L"";
    DWORD length = static_cast<DWORD>(std::size(version));
    if (msi.product_info()(code, INSTALLPROPERTY_VERSIONSTRING, version, &length) != ERROR_SUCCESS) version[0] = 0;
    packages.push_back({code, version});
  }
  return packages;
}

} // namespace velctl
