// Whether the crvLog folder may carry the error log: who owns it and what
// its access list lets others do to it. Plain functions over bytes (no
// Windows header): the library judges the folder it writes into, and
// velctl's doctor judges it to say what to mend.
//
// Every program that loads the library, elevated ones and services too,
// writes the log into this folder, which lies where any user may create
// folders. Whoever controls the folder (owns it, may delete or rename it,
// change its access list or owner, change its attributes, or make folders
// in it or remove entries from it) can turn it into a mount point and send
// those writes to any file. So the folder is trusted only when
//   - its owner is SYSTEM, Administrators or TrustedInstaller, or the
//     account the writing program runs as (a folder of one's own redirects
//     only one's own writes), and
//   - no entry of its access list that applies to the folder itself (one
//     not marked inherit-only) grants any other principal DELETE,
//     WRITE_DAC, WRITE_OWNER, FILE_WRITE_ATTRIBUTES, FILE_ADD_SUBDIRECTORY
//     or FILE_DELETE_CHILD, generic rights read as the file rights they
//     stand for (GENERIC_ALL and GENERIC_WRITE hold some of those).
// A folder without an access list (a null DACL) lets everyone do
// everything and is never trusted. Deny entries grant nothing and are not
// counted in the folder's favour either; any entry type that is not a deny
// entry is read as granting its rights.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::log {

// ---- Security identifiers ---------------------------------------------------------

// A security identifier in its binary form: revision 1, a count of
// sub-authorities (at most 15), a 48-bit authority, the sub-authorities.
struct Sid {
  std::uint8_t bytes[68] = {};
  std::size_t size = 0;  // 0: none
};

// Reads a binary identifier of size bytes at most; false when it is not one.
bool ReadSid(const std::uint8_t* data, std::size_t size, Sid& sid);

bool SameSid(const Sid& a, const Sid& b);

// The principals a trusted folder may belong to.
const Sid& SystemSid();           // S-1-5-18
const Sid& AdministratorsSid();   // S-1-5-32-544
const Sid& TrustedInstallerSid(); // S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464

// "SYSTEM", "Administrators", "TrustedInstaller", "Everyone", "Users",
// "Authenticated Users", "CREATOR OWNER", "OWNER RIGHTS" for those
// identifiers; null for any other (ask the system for its account name).
const char* WellKnownName(const Sid& sid);

// The text form, "S-1-5-32-544" (an authority of 2^32 or more in hex,
// "S-1-0x123456789ABC-..."), into out (size characters, terminator
// included; 190 always suffice); an empty text for no identifier. The
// length written.
template <typename Ch>
std::size_t FormatSid(const Sid& sid, Ch* out, std::size_t size);

// ---- Access entries ----------------------------------------------------------------

// The rights that give control of the folder.
constexpr std::uint32_t kDelete = 0x00010000u;               // DELETE
constexpr std::uint32_t kWriteDac = 0x00040000u;             // WRITE_DAC
constexpr std::uint32_t kWriteOwner = 0x00080000u;           // WRITE_OWNER
constexpr std::uint32_t kFileWriteAttributes = 0x00000100u;  // FILE_WRITE_ATTRIBUTES
constexpr std::uint32_t kFileAddSubdirectory = 0x00000004u;  // FILE_ADD_SUBDIRECTORY
constexpr std::uint32_t kFileDeleteChild = 0x00000040u;      // FILE_DELETE_CHILD
constexpr std::uint32_t kFolderControlRights =
    kDelete | kWriteDac | kWriteOwner | kFileWriteAttributes | kFileAddSubdirectory | kFileDeleteChild;

// The names of those rights, in this order, for a doctor's wording.
struct RightName {
  std::uint32_t right;
  const char* name;
};
inline constexpr RightName kFolderControlRightNames[] = {
    {kDelete, "DELETE"},
    {kWriteDac, "WRITE_DAC"},
    {kWriteOwner, "WRITE_OWNER"},
    {kFileWriteAttributes, "FILE_WRITE_ATTRIBUTES"},
    {kFileAddSubdirectory, "FILE_ADD_SUBDIRECTORY"},
    {kFileDeleteChild, "FILE_DELETE_CHILD"},
};

// A mask with its generic rights (GENERIC_READ, _WRITE, _EXECUTE, _ALL, and
// MAXIMUM_ALLOWED, read as _ALL) replaced by the file rights they stand for.
std::uint32_t MapGenericFileRights(std::uint32_t mask);

// The entry types of a deny entry: ACCESS_DENIED, its object, callback and
// callback-object forms.
constexpr bool IsDenyEntry(std::uint8_t type) { return type == 0x01 || type == 0x06 || type == 0x0A || type == 0x0C; }

constexpr std::uint8_t kInheritOnly = 0x08;  // INHERIT_ONLY_ACE

// One entry of an access list.
struct AccessEntry {
  std::uint8_t type = 0;   // ACCESS_ALLOWED_ACE_TYPE (0), ACCESS_DENIED_ACE_TYPE (1), ...
  std::uint8_t flags = 0;  // OBJECT_INHERIT_ACE, CONTAINER_INHERIT_ACE, INHERIT_ONLY_ACE, ...
  std::uint32_t mask = 0;
  Sid sid;                 // size 0 when the entry's principal cannot be read
};

// The control rights an entry gives on the folder itself: none for a deny
// entry or an inherit-only one.
std::uint32_t FolderControlRights(const AccessEntry& entry);

// ---- The judgement -------------------------------------------------------------------

enum class FolderTrust {
  kTrusted,
  kUnreadable,    // the security descriptor, the owner or an entry cannot be read
  kOwner,         // owned by a principal other than the trusted ones
  kNoAccessList,  // no access list at all (a null DACL): everyone may do everything
  kEntry,         // an entry gives another principal control of the folder
};

// The judgement with its reason, in a shape a doctor can put into words:
// "owned by <principal>", or "entry <entry + 1> gives <principal> <rights>".
struct FolderVerdict {
  FolderTrust trust = FolderTrust::kUnreadable;
  Sid principal;               // kOwner: the owner; kEntry: the entry's principal
  std::size_t entry = 0;       // kEntry: the entry's index in the access list, from 0
  std::uint8_t entry_type = 0; // kEntry: the entry as it stands
  std::uint8_t entry_flags = 0;
  std::uint32_t entry_mask = 0;
  std::uint32_t rights = 0;    // kEntry: the control rights it gives (a part of kFolderControlRights)

  bool trusted() const { return trust == FolderTrust::kTrusted; }
};

// owner: the folder's owner (size 0: none could be read). entries: its
// access list, count entries, or has_access_list false for a null DACL.
// writer: the account the writing program runs as, trusted as well; null
// (as the doctor asks) trusts only SYSTEM, Administrators and
// TrustedInstaller. The first fault found: the owner, then the entries in
// order.
FolderVerdict JudgeLogFolder(const Sid& owner, bool has_access_list, const AccessEntry* entries, std::size_t count,
                             const Sid* writer);

// The same over a self-relative security descriptor (as the system hands
// it out for a handle, with owner and access list requested), size bytes.
FolderVerdict JudgeLogFolderSecurity(const std::uint8_t* descriptor, std::size_t size, const Sid* writer);

// ---- Templates ---------------------------------------------------------------------

namespace detail {
template <typename Ch>
void PutDecimal(std::uint64_t value, Ch* out, std::size_t size, std::size_t& n) {
  Ch digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<Ch>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0 && n + 1 < size) out[n++] = digits[--count];
}
template <typename Ch>
void PutText(const char* text, Ch* out, std::size_t size, std::size_t& n) {
  for (; *text != '\0' && n + 1 < size; ++text) out[n++] = static_cast<Ch>(*text);
}
} // namespace detail

template <typename Ch>
std::size_t FormatSid(const Sid& sid, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return 0;
  std::size_t n = 0;
  out[0] = Ch(0);
  if (sid.size < 8) return 0;
  std::uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | sid.bytes[i];
  detail::PutText("S-1-", out, size, n);
  if (authority >= (std::uint64_t{1} << 32)) {
    static const char kHex[] = "0123456789ABCDEF";
    detail::PutText("0x", out, size, n);
    for (int i = 2; i < 8 && n + 2 < size; ++i) {
      out[n++] = static_cast<Ch>(kHex[sid.bytes[i] >> 4]);
      out[n++] = static_cast<Ch>(kHex[sid.bytes[i] & 15]);
    }
  } else {
    detail::PutDecimal(authority, out, size, n);
  }
  const std::size_t count = sid.bytes[1];
  for (std::size_t i = 0; i < count && 8 + 4 * i + 4 <= sid.size; ++i) {
    const std::uint8_t* p = sid.bytes + 8 + 4 * i;
    const std::uint32_t sub = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    detail::PutText("-", out, size, n);
    detail::PutDecimal(sub, out, size, n);
  }
  out[n] = Ch(0);
  return n;
}

} // namespace vel::log
