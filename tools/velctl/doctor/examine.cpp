#include "doctor/examine.h"

#include <windows.h>

#include <cstring>

#include "actions/action_rules.h"
#include "pe_file.h"
#include "velctl.h"

namespace velctl::doctor {

namespace {

namespace rules = vel::actions;

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }
bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The system resolves the API-set names itself; no file of that name need be there.
bool IsApiSet(const std::string& name) {
  auto starts = [&](const char* prefix) { return ::_strnicmp(name.c_str(), prefix, std::strlen(prefix)) == 0; };
  return starts("api-ms-") || starts("ext-ms-");
}

std::vector<std::string> MissingImports(const pe::PeFile& file, const std::wstring& own_folder,
                                        const std::vector<std::wstring>& folders) {
  std::vector<std::string> missing;
  for (const pe::Import& import : file.imports) {
    const std::string& name = import.library;
    if (IsApiSet(name)) continue;
    const std::wstring wide = FromUtf8(name);
    bool found = !own_folder.empty() && Exists(own_folder + L"\\" + wide);
    for (const std::wstring& folder : folders) found = found || (!folder.empty() && Exists(folder + L"\\" + wide));
    if (!found) missing.push_back(name);
  }
  return missing;
}

}  // namespace


LibraryFile ExamineLibraryFile(const std::wstring& path, const std::vector<std::wstring>& folders) {
  LibraryFile file;
  file.path = LoaderFile(path);
  const DWORD attributes = Attributes(file.path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return file;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    file.folder = true;
    return file;
  }
  file.exists = true;
  std::string bytes;
  file.readable = ReadFileBytes(file.path, bytes);
  if (!file.readable) return file;
  file.pe = pe::ReadPeFile(bytes);
  if (file.pe.import_table == pe::Table::kRead) file.missing_imports = MissingImports(file.pe, FolderOf(file.path), folders);
  return file;
}

LibraryFile FindBareLibrary(const std::wstring& name, const std::vector<std::wstring>& folders) {
  LibraryFile missing;
  for (const std::wstring& folder : folders) {
    if (folder.empty()) continue;
    const std::wstring path = LoaderFile(folder + L"\\" + name);
    missing.path = path;
    if (Exists(path)) return ExamineLibraryFile(path, folders);
  }
  return missing;
}

std::vector<std::wstring> VelctlSearchFolders() {
  wchar_t program[MAX_PATH];
  wchar_t folder[MAX_PATH] = L"";
  const DWORD n = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !rules::FolderOf(program, folder, MAX_PATH)) folder[0] = L'\0';
  wchar_t system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  return {folder, system};
}

std::wstring UnusableLibraryReason(const std::wstring& name, Role role) {
  const std::vector<std::wstring> folders = VelctlSearchFolders();
  const bool bare = rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kBare;
  const LibraryFile file = bare ? FindBareLibrary(name, folders) : ExamineLibraryFile(name, folders);
  const FileVerdict verdict = JudgeLibraryFile(file, role);
  if (verdict.fault == FileFault::kMissing && bare) {
    return name + L" is found neither beside velctl.exe nor in the system folder";
  }
  if (!verdict.usable()) return file.path + L" " + verdict.what;
  return file.path + L" is a usable library, so the library itself refused: its start-up failed, or the entry "
                     L"point answered E_FAIL";
}

}  // namespace velctl::doctor
