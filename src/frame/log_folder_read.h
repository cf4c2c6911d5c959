// The crvLog folder's owner and access list, read through a handle on the
// folder and judged by frame/log_folder.h, and the folder made with its
// access list. Inline so that velctl's doctor reads and judges the folder
// exactly as the library does, and the package makes it as the library does.
#pragma once
#include <windows.h>
#include <sddl.h>

#include "common/owners.h"
#include "frame/log_folder.h"
#include "frame/log_format.h"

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

// Creates the folder at path (no trailing backslash) with the access list
// of kLogFolderSddl, as the library and the package make it. descriptor
// receives that access list converted, for a caller that compares an
// existing folder's with it; it stays empty when the system cannot convert
// it. ERROR_SUCCESS when the folder was made, else the system's error
// (ERROR_ALREADY_EXISTS when something is there already).
inline DWORD MakeLogFolder(const wchar_t* path, unique_hlocal& descriptor) noexcept {
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          kLogFolderSddl, SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put()), nullptr)) {
    return ::GetLastError();
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
  return ::CreateDirectoryW(path, &attributes) ? ERROR_SUCCESS : ::GetLastError();
}

} // namespace vel::log
