// The doctor's checks of the install folder, the version and the on-screen
// program, as velGetTargetDir, velGetVELVersion and
// velIsUIApplicationSupported answer them, and of the installed package.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/findings.h"

namespace velctl::doctor {

// A release of the product's package that Windows Installer has installed:
// its own ProductCode (each release has one) and version. velctl finds them
// through the UpgradeCode every release shares (system/packages.h).
struct InstalledPackage {
  std::wstring product_code;
  std::wstring version;
};

// How to put the installation right from its package, for the mends: the
// repair of the one release installed, by its ProductCode; else an
// installation of the package.
std::wstring RepairMend(const std::vector<InstalledPackage>& packages);

struct InstallFacts {
  std::int32_t folder_status = 2;       // velGetTargetDir's registry status
  std::wstring folder;                  // what it gave
  std::wstring source;                  // which record gave it ("product key" ...); empty when unknown
  bool folder_exists = false;           // a folder is there on disk
  bool folder_is_file = false;          // a file is there instead
  bool recorded_in_64bit_view = false;  // InstalledLocation exists only where the 32-bit library does not look
  std::int32_t version_status = 2;      // velGetVELVersion's registry status
  std::wstring version;
  bool on_screen_program = false;  // velIsUIApplicationSupported
  std::vector<InstalledPackage> packages;  // the releases of the package installed
};

// Whether the folder that velGetTargetDir gives is one that crvExecAction
// loads libraries from: recorded and absolute.
bool UsableInstallFolder(const InstallFacts& facts);

// Whether the product is installed: the installer recorded an install folder
// (also one in the 64-bit registry view only) or a version, or Windows
// Installer knows a release of the package. When there is none of these,
// CheckInstall says only that the product is not installed, and nothing else
// is worth checking.
bool ProductInstalled(const InstallFacts& facts);

Findings CheckInstall(const InstallFacts& facts);

}  // namespace velctl::doctor
