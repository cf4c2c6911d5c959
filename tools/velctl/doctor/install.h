// The doctor's checks of the install folder, the version and the on-screen
// program, as velGetTargetDir, velGetVELVersion and
// velIsUIApplicationSupported answer them.
#pragma once
#include <cstdint>
#include <string>

#include "doctor/findings.h"

namespace velctl::doctor {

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
};

// Whether the folder that velGetTargetDir gives is one that crvExecAction
// loads libraries from: recorded and absolute.
bool UsableInstallFolder(const InstallFacts& facts);

// Whether the product is installed: the installer recorded an install folder
// (also one in the 64-bit registry view only) or a version. When it recorded
// neither, CheckInstall says only that the product is not installed, and
// nothing else is worth checking.
bool ProductInstalled(const InstallFacts& facts);

Findings CheckInstall(const InstallFacts& facts);

}  // namespace velctl::doctor
