/*
 * Examines library files on disk the way the loader would find them, and words why one cannot be
 * used. A LibraryFiles object keeps two caches: Read fills the first with each file's own facts,
 * taken from a mapped view, and Walked fills the second with the tree of the libraries a file
 * needs, reading each of those through Read. Examine and FindBare choose the path and lead into
 * Walked. The three text functions at the end each build a fresh object for velctl's own folder,
 * judge the file found and turn the verdict into a sentence.
 */
#include "doctor/examine.h"

#include <windows.h>

#include <utility>

#include "actions/action_rules.h"
#include "common/owners.h"
#include "doctor/library_check.h"
#include "pe/pe_file.h"
#include "system/files.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

namespace rules = vel::actions;

// Gives UnmapViewOfFile the shape unique_view needs of its closing function: no result, and
// noexcept.
void UnmapView(const void* view) noexcept { ::UnmapViewOfFile(view); }
using unique_view = vel::unique_any<vel::detail::null_traits<const void*, UnmapView>>;

constexpr wchar_t kKnownDllsKey[] = L"System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs";

// The key of a path: the file system ignores case, and takes "/" for "\".
std::wstring PathKey(std::wstring path) {
  // Serves as a map key only; files are opened by the path as given. "C:/Vel/Ops.dll" and
  // "c:\vel\ops.dll" both become "c:\vel\ops.dll".
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  if (!path.empty()) ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

// The KnownDLLs' file names, lower case: the libraries the loader takes from
// the system folder whatever the search order (its folder values left out).
std::vector<std::string> KnownDlls() {
  std::vector<std::string> names;
  vel::unique_hkey key;
  // Without access to the key the list is empty, and the search goes on with no known libraries.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKnownDllsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return names;
  for (DWORD i = 0; i < 4096; ++i) {
    wchar_t name[256];
    DWORD name_length = 256;
    wchar_t data[MAX_PATH] = L"";
    // Registry strings need not end in a null, so one character is held back for it: of 520 bytes
    // 518 are offered, and a value that fills them gets its null at index 259, the last one. A
    // longer value fails with ERROR_MORE_DATA and is skipped.
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = REG_NONE;
    const LONG status =
        ::RegEnumValueW(key.get(), i, name, &name_length, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    if (::lstrcmpiW(name, L"DllDirectory") == 0 || ::lstrcmpiW(name, L"DllDirectory32") == 0) continue;
    data[size / sizeof(wchar_t)] = L'\0';
    std::string lower;
    for (const wchar_t* c = data; *c != L'\0'; ++c) {
      // A character outside ASCII becomes "?", which no Windows file name can contain, so such an
      // entry cannot match another library by accident.
      lower.push_back(*c < 0x80 ? static_cast<char>(*c >= L'A' && *c <= L'Z' ? *c - L'A' + L'a' : *c) : '?');
    }
    if (!lower.empty()) names.push_back(lower);
  }
  return names;
}

// The file's facts from a view of it: only the pages its headers and tables
// lie in are read.
void ReadMapped(const std::wstring& path, LibraryFile& file) {
  const vel::unique_hfile handle(::CreateFileW(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Each early return from here on leaves readable false, except for the empty file, which is read
  // but holds nothing.
  if (!handle) return;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return;
  // Windows refuses to map a file of length 0, so it goes to the reader as zero bytes and gets its
  // verdict there.
  if (size.QuadPart == 0) {
    file.readable = true;
    file.pe = pe::ReadPeFile(nullptr, 0);
    return;
  }
  // In a 32-bit build the limit is 2147483647 bytes. It also keeps the casts to size_t below from
  // cutting the size short.
  if (static_cast<unsigned long long>(size.QuadPart) > static_cast<SIZE_T>(-1) / 2) return;  // more than a view holds
  const vel::unique_handle mapping(::CreateFileMappingW(handle.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return;
  const unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return;
  file.readable = true;
  const auto* bytes = static_cast<const unsigned char*>(view.get());
  file.pe = pe::ReadPeFile(bytes, static_cast<std::size_t>(size.QuadPart));
  // Needs file.pe from the line before. The view is unmapped on return, so nothing kept in file
  // may point into it.
  file.entry_code = ScanEntryCode(bytes, static_cast<std::size_t>(size.QuadPart), file.pe);
}

}  // namespace

LibraryFiles::LibraryFiles(std::wstring program_folder)
    : program_folder_(std::move(program_folder)), system_folder_(SystemFolder()), known_dlls_(KnownDlls()) {}

// The reference stays good while later calls add files, because a std::map does not move its
// elements; the tree walk relies on that. A missing file is cached as well, with exists and folder
// both false.
const LibraryFile& LibraryFiles::Read(const std::wstring& path) {
  const std::wstring key = PathKey(path);
  const auto found = read_.find(key);
  if (found != read_.end()) return found->second;
  LibraryFile file;
  file.path = path;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      file.folder = true;
    } else {
      file.exists = true;
      ReadMapped(path, file);
    }
  }
  return read_.emplace(key, std::move(file)).first->second;
}

LibraryFile LibraryFiles::Walked(const std::wstring& path, bool bare) {
  // The same file can be reached by a bare name or by its path, and the search for its
  // dependencies differs between the two, so each way has its own entry and tree.
  const std::wstring key = (bare ? L"bare:" : L"path:") + PathKey(path);
  auto found = examined_.find(key);
  if (found == examined_.end()) {
    LibraryFile file = Read(path);
    // A file that is unusable by itself gets no tree, as the loader would not come to its imports.
    if (JudgeFileAlone(file, true).usable()) {
      // The stated return type matters: without it the lambda would return a copy of each file
      // instead of the cached one.
      const FileFacts facts = [this](const std::wstring& p) -> const LibraryFile& { return Read(p); };
      file.tree = WalkImportTree(path, DependencySearch(path, bare, program_folder_, system_folder_, known_dlls_),
                                 facts, kEntryPoints);
    }
    found = examined_.emplace(key, std::move(file)).first;
  }
  LibraryFile file = found->second;
  file.path = path;  // as asked for: the file system ignores case, the reader does not
  return file;
}

LibraryFile LibraryFiles::Examine(const std::wstring& path) { return Walked(LoaderFile(path), false); }

LibraryFile LibraryFiles::FindBare(const std::wstring& name) {
  LibraryFile missing;
  for (const std::wstring& folder : {program_folder_, system_folder_}) {
    if (folder.empty()) continue;
    const std::wstring path = LoaderFile(folder + L"\\" + name);
    missing.path = path;
    // A folder of that name ends the search too, so the verdict speaks of it rather than of a
    // later place.
    const LibraryFile& file = Read(path);
    if (file.exists || file.folder) return Walked(path, true);
  }
  return missing;
}

namespace {

// The file a call that named the library uses, as velctl loads it.
LibraryFile AsVelctlLoadsIt(const std::wstring& name, bool& bare) {
  // The object lives for this call only, so each question looks at the disk afresh. bare tells the
  // caller how the name was taken.
  LibraryFiles files(OwnFolder());
  bare = rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kBare;
  return bare ? files.FindBare(name) : files.Examine(name);
}

}  // namespace

std::wstring UnusableLibraryReason(const std::wstring& name, Role role) {
  bool bare = false;
  const LibraryFile file = AsVelctlLoadsIt(name, bare);
  const FileVerdict verdict = JudgeLibraryFile(file, role);
  // Only a bare name was looked for in two places; a missing full path is told by its own verdict
  // below.
  if (verdict.fault == FileFault::kMissing && bare) {
    return name + L" is found neither beside velctl.exe nor in the system folder";
  }
  if (!verdict.usable()) return file.path + L" " + verdict.what;
  return file.path + L" is a usable library, so the library itself refused: its start-up failed, or the entry "
                     L"point answered E_FAIL";
}

std::wstring RefusedForAFunction(const std::wstring& name, Role role) {
  bool bare = false;
  const LibraryFile file = AsVelctlLoadsIt(name, bare);
  const FileVerdict verdict = JudgeLibraryFile(file, role);
  // Any other fault gives an empty text here, also one that makes the library unusable;
  // UnusableLibraryReason is the one that words those.
  return verdict.fault == FileFault::kImportLacks ? file.path + L" " + verdict.what : std::wstring();
}

std::wstring ConventionMismatchText(const std::wstring& name, Role role, const std::string& entry) {
  bool bare = false;
  const LibraryFile file = AsVelctlLoadsIt(name, bare);
  // The entry point's code is judged only in a file that could be loaded for the role.
  if (!JudgeLibraryFile(file, role).usable()) return L"";
  const ConventionVerdict verdict = JudgeConvention(file, entry);
  if (verdict.convention != Convention::kMismatch) return L"";
  return Widen(entry.c_str()) + L" of " + file.path + L" " + verdict.what;
}

}  // namespace velctl::doctor
