// The doctor's check of the error log: its machine-wide switch, its folder
// and its file.
#pragma once
#include <cstdint>
#include <string>

#include "doctor/findings.h"

namespace velctl::doctor {

struct LogFacts {
  std::int32_t settings_status = 2;  // PadServrGetRegistry of HKLM Software\crvLog "Settings", 4 bytes
  std::uint32_t settings_type = 0;
  std::uint32_t settings_size = 0;
  std::uint32_t settings = 0;  // the bytes read, as the library takes them
  bool folder_known = true;    // the common application-data folder is known
  std::wstring folder;         // ...\crvLog
  bool folder_exists = false;
  bool folder_is_file = false;
  std::wstring file;  // ...\crvLog\VELSERVICE.log
  bool file_exists = false;
  bool file_is_folder = false;
  std::uint64_t file_size = 0;
};

Findings CheckLog(const LogFacts& facts);

}  // namespace velctl::doctor
