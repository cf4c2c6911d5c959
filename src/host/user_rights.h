// User rights: the state of the Administrators group in the calling
// process's access token, gathered from the token and decided by the
// token-group rule (host/token_groups.h). Inline so that velctl admin reads
// the token exactly as crvIsAdministrator does.
#pragma once
#include <windows.h>

#include "common/owners.h"
#include "host/token_groups.h"

namespace vel::rights {

// The group list's size is asked first and the list read only into a buffer
// of that size; false (state untouched) when any step fails.
inline bool AdministratorsGroupState(GroupState& state) noexcept {
  vel::unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;

  DWORD size = 0;
  if (::GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  vel::heap_array<BYTE> buffer;  // zero-filled
  if (!buffer.allocate(size)) return false;
  if (!::GetTokenInformation(token.get(), TokenGroups, buffer.data(), size, &size)) return false;

  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  vel::unique_sid administrators;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, administrators.put())) {
    return false;
  }

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  vel::heap_array<TokenGroup> entries;
  if (!entries.allocate(groups->GroupCount)) return false;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    entries[i].sid = static_cast<const std::uint8_t*>(groups->Groups[i].Sid);
    entries[i].sid_size = ::GetLengthSid(groups->Groups[i].Sid);
    entries[i].attributes = groups->Groups[i].Attributes;
  }
  state = FindGroup(entries.data(), entries.size(), static_cast<const std::uint8_t*>(administrators.get()),
                    ::GetLengthSid(administrators.get()));
  return true;
}

} // namespace vel::rights
