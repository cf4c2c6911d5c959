#include "library/library.h"

#include "pe/pe_file.h"
#include "system/files.h"
#include "system/text.h"

namespace velctl {
namespace {

// Loads the library by its full path. With StartUp::kLeaveLogAlone the load
// happens while HKEY_LOCAL_MACHINE is, for this process, pointed at a key that
// holds no "Software\crvLog": the library's start-up reads the logging switch
// "Settings" there, finds none, and so neither empties nor creates the log
// file (which every program that loads the library with logging on does).
// Logging then stays off in this process, which dispatches nothing. The
// libraries it imports are loaded from the system folder first, so that none
// of them starts up while the root is pointed away; they are kept until the
// library is released.
HMODULE LoadLeavingLogAlone(const std::wstring& path, std::vector<vel::unique_hmodule>& imports) {
  std::string bytes;
  if (ReadFileBytes(path, bytes)) {
    const pe::PeFile file = pe::ReadPeFile(bytes);
    // Without its whole import list the imports cannot all be loaded first;
    // the system would not load such a file either.
    if (file.import_table == pe::Table::kDamaged) {
      ::SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    for (const pe::Import& import : file.imports) {
      const HMODULE module =
          ::LoadLibraryExW(FromUtf8(import.library).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (module != nullptr) imports.emplace_back(module);
    }
  }
  // HKLM\HARDWARE exists on every Windows and holds no "Software" key.
  vel::unique_hkey elsewhere;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE", 0, KEY_READ, elsewhere.put()) != ERROR_SUCCESS ||
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, elsewhere.get()) != ERROR_SUCCESS) {
    elsewhere.reset();
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;  // loading it now would empty the log
  }
  const HMODULE module = ::LoadLibraryW(path.c_str());
  const DWORD error = ::GetLastError();
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  elsewhere.reset();
  ::SetLastError(error);
  return module;
}

} // namespace

Library::Library(StartUp start_up) {
  const std::wstring folder = OwnFolder();
  path_ = folder.empty() ? std::wstring(kLibraryFileName) : folder + L"\\" + kLibraryFileName;
  module_.reset(start_up == StartUp::kLeaveLogAlone ? LoadLeavingLogAlone(path_, imports_)
                                                    : ::LoadLibraryW(path_.c_str()));
  if (!module_) error_ = ::GetLastError();
  exports_ = Exports::Of(module_.get());
}

Library::~Library() = default;

} // namespace velctl
