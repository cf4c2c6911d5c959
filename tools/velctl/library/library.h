// VELSERVICE.dll, loaded from velctl's own folder for one run, with its
// export table looked up once.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "library/exports.h"

namespace velctl {

inline constexpr wchar_t kLibraryFileName[] = L"VELSERVICE.dll";

class Library {
 public:
  // How the library starts up in velctl's process.
  enum class StartUp {
    // As in every program that loads it: with logging switched on, its
    // start-up empties the log file (or creates it).
    kFull,
    // Without touching the log file, for commands that only look (the
    // doctor, the log's own command): the start-up does not see the logging
    // switch, so that in this process logging stays off. See library.cpp.
    kLeaveLogAlone,
  };

  explicit Library(StartUp start_up = StartUp::kFull);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return static_cast<bool>(module_); }
  const std::wstring& Path() const { return path_; }
  DWORD LoadError() const { return error_; }
  // The exports; all null when the library is not loaded.
  const Exports& exports() const { return exports_; }

 private:
  std::wstring path_;
  // Loaded ahead of the library (StartUp::kLeaveLogAlone); declared before
  // module_ so that the library is released first.
  std::vector<vel::unique_hmodule> imports_;
  vel::unique_hmodule module_;
  DWORD error_ = 0;
  Exports exports_;
};

} // namespace velctl
