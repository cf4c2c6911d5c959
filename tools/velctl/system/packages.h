// The releases of the product's Windows Installer package that are
// installed, as Windows Installer knows them: read-only.
#pragma once
#include <vector>

#include "doctor/install.h"

namespace velctl {

// The releases installed, found through the UpgradeCode every release
// shares (vel::host::kUpgradeCode), each with its own ProductCode and its
// version (empty when Windows Installer does not give it). None when
// Windows Installer knows no release.
std::vector<doctor::InstalledPackage> FindInstalledPackages();

} // namespace velctl
