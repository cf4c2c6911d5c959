// User rights: whether the Administrators group is in force in the calling
// process's access token.
#include <windows.h>

#include "common/owners.h"
#include "host/token_groups.h"
#include "velservice.h"

namespace {

BOOL AdministratorsInForce() {
  vel::unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return FALSE;

  DWORD size = 0;
  if (::GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size) ||
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return FALSE;
  }
  vel::heap_array<BYTE> buffer;  // zero-filled
  if (!buffer.allocate(size)) return FALSE;
  if (!::GetTokenInformation(token.get(), TokenGroups, buffer.data(), size, &size)) return FALSE;

  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  vel::unique_sid administrators;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, administrators.put())) {
    return FALSE;
  }

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  vel::heap_array<vel::rights::TokenGroup> entries;
  if (!entries.allocate(groups->GroupCount)) return FALSE;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    entries[i].sid = static_cast<const std::uint8_t*>(groups->Groups[i].Sid);
    entries[i].sid_size = ::GetLengthSid(groups->Groups[i].Sid);
    entries[i].attributes = groups->Groups[i].Attributes;
  }
  const auto state = vel::rights::FindGroup(entries.data(), entries.size(),
                                            static_cast<const std::uint8_t*>(administrators.get()),
                                            ::GetLengthSid(administrators.get()));
  return vel::rights::GroupInForce(state) ? TRUE : FALSE;
}

} // namespace

extern "C" BOOL WINAPI crvIsAdministrator() noexcept { return AdministratorsInForce(); }
