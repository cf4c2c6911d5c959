// The install folder, the installed version and the on-screen program.
//
// The exports velGetTargetDir, velGetVELVersion and velIsUIApplicationSupported
// (velservice.h) answer from what the installer recorded under
// HKEY_LOCAL_MACHINE; the sources and their order are in host/install_lookup.h.
// Nothing here writes to the registry or the error log.
#pragma once
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "common/text.h"
#include "host/install_lookup.h"
#include "host/install_path.h"
#include "store/registry_read.h"

namespace vel::host {

// The install folder for the library's own callers (the dispatcher appends
// "\" and a library's file name to it): clears all 260 characters of folder,
// then fills it as velGetTargetDir does. When no source holds the folder it
// stays the empty text, so a caller may go on without looking at the status,
// which is velGetTargetDir's.
LONG GetInstallFolder(WCHAR (&folder)[MAX_PATH]) noexcept;

// Looks the sources up in order through read (each offered the full 260-byte
// limit, into a scratch buffer). When one answers, its bytes are copied into
// out, followed by a terminator when they do not fill the limit (out holds at
// least 260 bytes); otherwise out is left as it was. The result carries the
// status of the last source tried and which source answered. Inline so that
// velctl runs the same lookup through the DLL's PadServrGetRegistry.
inline LookupResult LookUpText(store::RegistryRead read, const InstallSource* sources, std::size_t count,
                               LPWSTR out) noexcept {
  WCHAR scratch[kSourceReadLimitChars];
  DWORD bytes = 0;
  const LookupResult result = LookUp(count, [&](std::size_t i) {
    std::fill(std::begin(scratch), std::end(scratch), L'\0');
    bytes = kSourceReadLimitBytes;
    const LONG status = read(HKEY_LOCAL_MACHINE, sources[i].key, sources[i].value, nullptr,
                             reinterpret_cast<LPBYTE>(scratch), &bytes);
    return JudgeRead(status, bytes, scratch);
  });
  if (result.source >= 0) {
    // Whole characters: an odd last byte comes with the cleared byte after it.
    const std::size_t chars = (bytes + 1) / 2;
    std::copy(scratch, scratch + chars, out);
    if (chars < kSourceReadLimitChars) out[chars] = L'\0';
  }
  return result;
}

// The long form of a full path that holds a short (8.3) name, such as
// C:\PROGRA~2\Corvane\Vel, into out: the path normalised
// (host/install_path.h) and expanded by the system. False, with out
// untouched, when the path holds no "~", is no full path, or the system
// cannot expand it (a file or folder that is not there); the path is then
// judged as it is written, and a short form is inside the install folder
// only when the folder is written the same way. Inline so that velctl
// judges a record's full path exactly as the library does.
inline bool LongFormOf(const wchar_t* full_path, wchar_t (&out)[MAX_PATH]) noexcept {
  if (full_path == nullptr || !text::Contains(full_path, L"~")) return false;
  wchar_t normal[MAX_PATH];
  if (NormalizeFullPath(full_path, normal, MAX_PATH).form != PathForm::kOk) return false;
  wchar_t expanded[MAX_PATH];
  const DWORD n = ::GetLongPathNameW(normal, expanded, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  return text::Copy(out, MAX_PATH, expanded) == kOk;
}

} // namespace vel::host
