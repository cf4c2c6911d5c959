// The crvLog folder's owner and access list, read through a handle on the
// folder and judged by frame/log_folder.h. Inline so that velctl's doctor
// reads and judges the folder exactly as the library does.
#pragma once
#include <windows.h>

#include "common/owners.h"
#include "frame/log_folder.h"

namespace vel::log {

// The account the calling thread acts as: its impersonation token's user,
// or else the process's. False when it cannot be read.
inline bool EffectiveUser(Sid& user) noexcept {
  unique_handle token;
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()) &&
      !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return false;
  }
  DWORD needed = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  heap_array<BYTE> buffer;
  if (needed == 0 || !buffer.allocate(needed) ||
      !::GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) {
    return false;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  return ReadSid(static_cast<const std::uint8_t*>(sid), ::GetLengthSid(sid), user);
}

// Judges the folder open as folder (a handle with READ_CONTROL): its owner
// and its access list, as the system hands them out for the handle. writer:
// the account of the program that writes the log, trusted as well; null
// trusts SYSTEM, Administrators and TrustedInstaller only. A descriptor
// that cannot be read is kUnreadable.
inline FolderVerdict JudgeFolderHandle(HANDLE folder, const Sid* writer) noexcept {
  const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  ::GetKernelObjectSecurity(folder, what, nullptr, 0, &needed);
  heap_array<BYTE> descriptor;
  if (needed == 0 || !descriptor.allocate(needed) ||
      !::GetKernelObjectSecurity(folder, what, descriptor.data(), needed, &needed)) {
    return FolderVerdict{};
  }
  return JudgeLogFolderSecurity(descriptor.data(), needed, writer);
}

} // namespace vel::log
