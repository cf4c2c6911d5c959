#include "cli/version.h"

#include <windows.h>

#include <vector>

#include "library/library.h"
#include "system/files.h"

namespace velctl {
namespace {

struct FileVersion {
  std::wstring file;     // "1.0.0.1", empty when the file has no version block
  std::wstring product;  // its product version
};

FileVersion VersionOf(const std::wstring& path) {
  FileVersion version;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return version;
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return version;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof *info) {
    return version;
  }
  auto dotted = [](DWORD high, DWORD low) {
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
           L"." + std::to_wstring(LOWORD(low));
  };
  version.file = dotted(info->dwFileVersionMS, info->dwFileVersionLS);
  version.product = dotted(info->dwProductVersionMS, info->dwProductVersionLS);
  return version;
}

struct Versions {
  std::wstring own_path;
  FileVersion own;
  std::wstring library_path;
  bool loaded = false;
  DWORD load_error = 0;
  FileVersion library;
  LONG installed_status = ERROR_MOD_NOT_FOUND;
  std::wstring installed;
};

Versions Gather() {
  // The installed version is the library's answer; its start-up leaves the log alone.
  const Library library(Library::StartUp::kLeaveLogAlone);
  Versions v;
  v.own_path = OwnPath();
  v.own = VersionOf(v.own_path);
  v.library_path = library.Path();
  v.loaded = library.Loaded();
  v.load_error = library.LoadError();
  v.library = VersionOf(library.Path());
  if (const auto version = library.exports().velGetVELVersion) {
    wchar_t text[MAX_PATH] = L"";
    v.installed_status = version(text);
    text[MAX_PATH - 1] = L'\0';
    if (v.installed_status == ERROR_SUCCESS) v.installed = text;
  }
  return v;
}

Json VersionsJson(const Versions& v) {
  return Json{{"velctl", {{"path", v.own_path}, {"fileVersion", TextOrNull(v.own.file)}}},
              {"library",
               {{"path", v.library_path},
                {"loaded", v.loaded},
                {"fileVersion", TextOrNull(v.library.file)},
                {"productVersion", TextOrNull(v.library.product)}}},
              {"installedVersion", TextOrNull(v.installed)},
              {"installedVersionStatus", StatusJson(v.installed_status)}};
}

std::wstring VersionsText(const Versions& v) {
  auto shown = [](const std::wstring& text) { return text.empty() ? std::wstring(L"(none)") : text; };
  std::wstring text = L"velctl " + shown(v.own.file) + L"\n";
  text += L"VELSERVICE.dll " + shown(v.library.file) + L" (" + v.library_path + L")" +
          (v.loaded ? L"" : L"; it cannot be loaded (error " + std::to_wstring(v.load_error) + L")") + L"\n";
  text += L"product version " + shown(v.library.product) + L" (the library's)\n";
  text += v.installed.empty()
              ? L"installed version: none recorded (status " + std::to_wstring(v.installed_status) + L")"
              : L"installed version " + v.installed + L" (the installer's record, velGetVELVersion)";
  return text;
}

} // namespace

Outcome ShowVersion() { return Report(Gather(), VersionsJson, VersionsText); }

} // namespace velctl
