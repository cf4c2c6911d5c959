// The doctor's check of the error log: its machine-wide switch, its folder
// and its file, and whether the library would write into that folder: one
// that no other account controls, judged by the library's own rule
// (frame/log_folder.h).
#pragma once
#include <cstdint>
#include <string>

#include "doctor/findings.h"
#include "frame/log_folder.h"

namespace velctl::doctor {

// The crvLog folder's owner and access list, as the library reads them
// through a handle on the folder before it writes.
struct LogFolderTrust {
  bool read = false;          // the folder was opened and its owner and access list read
  std::uint32_t error = 0;    // the system's error when it could not be opened
  bool link = false;          // the folder is a reparse point: a junction, a symbolic link or a mount point
  // The judgement for every program: only SYSTEM, Administrators and
  // TrustedInstaller trusted, as for a program of any account.
  vel::log::FolderVerdict verdict;
  std::wstring principal_name;  // the verdict's principal as the system names its account ("HOST\user"), or empty
  // The same judgement with the account velctl runs as trusted too, as the
  // library judges it in a program of that account.
  vel::log::FolderVerdict own_verdict;
  std::wstring own_principal_name;  // its principal's account name, or empty
  vel::log::Sid own_account;
  std::wstring own_account_name;
  bool own_account_administrator = false;  // that account is in the Administrators group (in force or deny-only)
  bool file_link = false;  // the log file is a reparse point or has a second name (a hard link)
};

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
  LogFolderTrust trust;  // when the folder exists
};

Findings CheckLog(const LogFacts& facts);

}  // namespace velctl::doctor
