#include "frame/log_folder.h"

#include <cstring>
#include <initializer_list>

namespace vel::log {
namespace {

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Long(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// An identifier from its authority and sub-authorities.
constexpr Sid MakeSid(std::uint8_t authority, std::initializer_list<std::uint32_t> subs) {
  Sid sid;
  sid.bytes[0] = 1;
  sid.bytes[1] = static_cast<std::uint8_t>(subs.size());
  sid.bytes[7] = authority;
  std::size_t at = 8;
  for (std::uint32_t sub : subs) {
    for (int i = 0; i < 4; ++i) sid.bytes[at++] = static_cast<std::uint8_t>(sub >> (8 * i));
  }
  sid.size = at;
  return sid;
}

constexpr Sid kEveryone = MakeSid(1, {0});                  // S-1-1-0
constexpr Sid kCreatorOwner = MakeSid(3, {0});              // S-1-3-0
constexpr Sid kOwnerRights = MakeSid(3, {4});               // S-1-3-4
constexpr Sid kAuthenticatedUsers = MakeSid(5, {11});       // S-1-5-11
constexpr Sid kSystem = MakeSid(5, {18});                   // S-1-5-18
constexpr Sid kAdministrators = MakeSid(5, {32, 544});      // S-1-5-32-544
constexpr Sid kUsers = MakeSid(5, {32, 545});               // S-1-5-32-545
constexpr Sid kTrustedInstaller = MakeSid(5, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u});

// Owners and holders of control that the folder may have.
bool IsTrustedPrincipal(const Sid& sid, const Sid* writer) {
  return SameSid(sid, kSystem) || SameSid(sid, kAdministrators) || SameSid(sid, kTrustedInstaller) ||
         (writer != nullptr && writer->size != 0 && SameSid(sid, *writer));
}

// An entry of an access list at p, of size bytes (its header's size). False
// when it is cut short.
bool ReadEntry(const std::uint8_t* p, std::size_t size, AccessEntry& entry) {
  if (size < 8) return false;
  entry.type = p[0];
  entry.flags = p[1];
  entry.mask = Long(p + 4);
  std::size_t sid_at = 8;
  switch (entry.type) {
    case 0x05:  // the object forms: a flags word, then the object types it names
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0B:
    case 0x0C:
    case 0x0F:
    case 0x10: {
      if (size < 12) return false;
      const std::uint32_t present = Long(p + 8);
      sid_at = 12 + ((present & 1) ? 16 : 0) + ((present & 2) ? 16 : 0);
      break;
    }
    case 0x04:  // a compound entry names two principals: it is not read
      entry.sid = Sid{};
      return true;
    default:
      break;
  }
  entry.sid = Sid{};
  if (sid_at < size) ReadSid(p + sid_at, size - sid_at, entry.sid);
  return true;
}

} // namespace

bool ReadSid(const std::uint8_t* data, std::size_t size, Sid& sid) {
  sid = Sid{};
  if (data == nullptr || size < 8 || data[0] != 1 || data[1] > 15) return false;
  const std::size_t length = 8 + 4 * static_cast<std::size_t>(data[1]);
  if (length > size) return false;
  std::memcpy(sid.bytes, data, length);
  sid.size = length;
  return true;
}

bool SameSid(const Sid& a, const Sid& b) {
  return a.size == b.size && a.size != 0 && std::memcmp(a.bytes, b.bytes, a.size) == 0;
}

const Sid& SystemSid() { return kSystem; }
const Sid& AdministratorsSid() { return kAdministrators; }
const Sid& TrustedInstallerSid() { return kTrustedInstaller; }

const char* WellKnownName(const Sid& sid) {
  const struct {
    const Sid* sid;
    const char* name;
  } names[] = {
      {&kSystem, "SYSTEM"},
      {&kAdministrators, "Administrators"},
      {&kTrustedInstaller, "TrustedInstaller"},
      {&kEveryone, "Everyone"},
      {&kUsers, "Users"},
      {&kAuthenticatedUsers, "Authenticated Users"},
      {&kCreatorOwner, "CREATOR OWNER"},
      {&kOwnerRights, "OWNER RIGHTS"},
  };
  for (const auto& known : names) {
    if (SameSid(sid, *known.sid)) return known.name;
  }
  return nullptr;
}

std::uint32_t MapGenericFileRights(std::uint32_t mask) {
  constexpr std::uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericExecute = 0x20000000u,
                          kGenericAll = 0x10000000u, kMaximumAllowed = 0x02000000u;
  constexpr std::uint32_t kFileGenericRead = 0x00120089u, kFileGenericWrite = 0x00120116u,
                          kFileGenericExecute = 0x001200A0u, kFileAllAccess = 0x001F01FFu;
  std::uint32_t rights = mask & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (mask & kGenericRead) rights |= kFileGenericRead;
  if (mask & kGenericWrite) rights |= kFileGenericWrite;
  if (mask & kGenericExecute) rights |= kFileGenericExecute;
  if (mask & (kGenericAll | kMaximumAllowed)) rights |= kFileAllAccess;
  return rights;
}

std::uint32_t FolderControlRights(const AccessEntry& entry) {
  if (IsDenyEntry(entry.type) || (entry.flags & kInheritOnly) != 0) return 0;
  return MapGenericFileRights(entry.mask) & kFolderControlRights;
}

namespace {

// The owner's part of the judgement; kTrusted when it passes.
FolderVerdict JudgeOwner(const Sid& owner, bool has_access_list, const Sid* writer) {
  FolderVerdict verdict;
  if (!IsTrustedPrincipal(owner, writer)) {
    verdict.trust = FolderTrust::kOwner;
    verdict.principal = owner;
  } else if (!has_access_list) {
    verdict.trust = FolderTrust::kNoAccessList;
  } else {
    verdict.trust = FolderTrust::kTrusted;
  }
  return verdict;
}

// One entry's part; kTrusted when it passes.
FolderVerdict JudgeEntry(const AccessEntry& entry, std::size_t index, const Sid* writer) {
  FolderVerdict verdict;
  verdict.trust = FolderTrust::kTrusted;
  const std::uint32_t rights = FolderControlRights(entry);
  // The folder's owner is trusted by now, so what OWNER RIGHTS grants, the trusted owner holds.
  if (rights == 0 || IsTrustedPrincipal(entry.sid, writer) || SameSid(entry.sid, kOwnerRights)) return verdict;
  verdict.trust = FolderTrust::kEntry;
  verdict.principal = entry.sid;
  verdict.entry = index;
  verdict.entry_type = entry.type;
  verdict.entry_flags = entry.flags;
  verdict.entry_mask = entry.mask;
  verdict.rights = rights;
  return verdict;
}

} // namespace

FolderVerdict JudgeLogFolder(const Sid& owner, bool has_access_list, const AccessEntry* entries, std::size_t count,
                             const Sid* writer) {
  FolderVerdict verdict = JudgeOwner(owner, has_access_list, writer);
  for (std::size_t i = 0; verdict.trusted() && entries != nullptr && i < count; ++i) {
    verdict = JudgeEntry(entries[i], i, writer);
  }
  return verdict;
}

FolderVerdict JudgeLogFolderSecurity(const std::uint8_t* descriptor, std::size_t size, const Sid* writer) {
  constexpr std::uint16_t kDaclPresent = 0x0004, kSelfRelative = 0x8000;
  FolderVerdict unreadable;
  if (descriptor == nullptr || size < 20 || descriptor[0] != 1) return unreadable;
  const std::uint16_t control = Word(descriptor + 2);
  if ((control & kSelfRelative) == 0) return unreadable;
  const std::uint32_t owner_at = Long(descriptor + 4);
  const std::uint32_t dacl_at = Long(descriptor + 16);
  Sid owner;
  if (owner_at != 0 && (owner_at >= size || !ReadSid(descriptor + owner_at, size - owner_at, owner))) {
    return unreadable;
  }
  const bool has_access_list = (control & kDaclPresent) != 0 && dacl_at != 0;
  FolderVerdict verdict = JudgeOwner(owner, has_access_list, writer);
  if (!verdict.trusted()) return verdict;

  // The access list: a header of 8 bytes (revision, size, entry count), then the entries.
  if (dacl_at > size || size - dacl_at < 8) return unreadable;
  const std::uint8_t* acl = descriptor + dacl_at;
  const std::size_t acl_size = Word(acl + 2);
  const std::size_t count = Word(acl + 4);
  if (acl_size < 8 || acl_size > size - dacl_at) return unreadable;
  std::size_t at = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (acl_size - at < 4) return unreadable;
    const std::size_t entry_size = Word(acl + at + 2);
    if (entry_size < 4 || entry_size > acl_size - at) return unreadable;
    AccessEntry entry;
    if (!ReadEntry(acl + at, entry_size, entry)) return unreadable;
    verdict = JudgeEntry(entry, i, writer);
    if (!verdict.trusted()) return verdict;
    at += entry_size;
  }
  return verdict;
}

} // namespace vel::log
