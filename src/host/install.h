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

#include "host/install_lookup.h"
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

} // namespace vel::host
