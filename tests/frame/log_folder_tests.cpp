// The judgement of the crvLog folder as decision functions: which owners
// and which entries of its access list leave it to no other account, over
// entry lists and over security descriptors as the system writes them.
#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "frame/log_folder.h"
#include "frame/log_format.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using log::AccessEntry;
using log::FolderTrust;
using log::Sid;

// An identifier from its text form, by the system's own conversion.
Sid SidOf(const wchar_t* text) {
  Sid sid;
  PSID converted = nullptr;
  if (!::ConvertStringSidToSidW(text, &converted)) return sid;
  log::ReadSid(static_cast<const std::uint8_t*>(converted), ::GetLengthSid(converted), sid);
  ::LocalFree(converted);
  return sid;
}

std::string Text(const Sid& sid) {
  char text[200];
  log::FormatSid(sid, text, sizeof text);
  return text;
}

constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";   // a standard user
constexpr wchar_t kWriter[] = L"S-1-5-21-1004336348-1177238915-682003330-1002"; // the writing program's account
constexpr wchar_t kTrustedInstaller[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

AccessEntry Entry(std::uint8_t type, std::uint8_t flags, std::uint32_t mask, const wchar_t* sid) {
  AccessEntry entry;
  entry.type = type;
  entry.flags = flags;
  entry.mask = mask;
  entry.sid = SidOf(sid);
  return entry;
}

TEST(LogFolder, WellKnownIdentifiersAreReadAndWritten) {
  EXPECT_TRUE(log::SameSid(SidOf(L"S-1-5-18"), log::SystemSid()));
  EXPECT_TRUE(log::SameSid(SidOf(L"S-1-5-32-544"), log::AdministratorsSid()));
  EXPECT_TRUE(log::SameSid(SidOf(kTrustedInstaller), log::TrustedInstallerSid()));
  EXPECT_FALSE(log::SameSid(Sid{}, Sid{})) << "no identifier is no one";
  struct Case {
    const wchar_t* sid;
    const char* name;  // null: not one the judgement knows by name
  };
  const Case cases[] = {
      {L"S-1-5-18", "SYSTEM"},        {L"S-1-5-32-544", "Administrators"}, {kTrustedInstaller, "TrustedInstaller"},
      {L"S-1-1-0", "Everyone"},       {L"S-1-5-32-545", "Users"},          {L"S-1-5-11", "Authenticated Users"},
      {L"S-1-3-0", "CREATOR OWNER"},  {L"S-1-3-4", "OWNER RIGHTS"},        {kUser, nullptr},
      {L"S-1-5-32-546", nullptr},
  };
  for (const Case& c : cases) {
    const Sid sid = SidOf(c.sid);
    ASSERT_NE(sid.size, 0u) << Narrow(c.sid);
    EXPECT_EQ(Text(sid), Narrow(c.sid)) << "the text form comes back as the system writes it";
    const char* name = log::WellKnownName(sid);
    EXPECT_EQ(name == nullptr ? std::string("<none>") : name, c.name == nullptr ? "<none>" : c.name) << Narrow(c.sid);
  }
  // An authority of 2^32 or more is written in hex, as the system does.
  const std::uint8_t wide_authority[] = {1, 1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 7, 0, 0, 0};
  Sid sid;
  ASSERT_TRUE(log::ReadSid(wide_authority, sizeof wide_authority, sid));
  EXPECT_EQ(Text(sid), "S-1-0x123456789ABC-7");
  EXPECT_EQ(Text(Sid{}), "");
  // Not identifiers: cut short, another revision, too many sub-authorities.
  const std::uint8_t cut[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
  const std::uint8_t revision[] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  const std::uint8_t many[] = {1, 16, 0, 0, 0, 0, 0, 5};
  for (const auto& bad : {std::vector<std::uint8_t>(cut, cut + sizeof cut),
                          std::vector<std::uint8_t>(revision, revision + sizeof revision),
                          std::vector<std::uint8_t>(many, many + sizeof many), std::vector<std::uint8_t>(4, 1)}) {
    EXPECT_FALSE(log::ReadSid(bad.data(), bad.size(), sid));
    EXPECT_EQ(sid.size, 0u);
  }
}

TEST(LogFolder, GenericRightsAreReadAsTheFileRightsTheyStandFor) {
  struct Case {
    const char* what;
    std::uint32_t mask;
    std::uint32_t control;  // the control rights of the folder among them
  };
  const Case cases[] = {
      {"GENERIC_ALL", 0x10000000u, log::kFolderControlRights},
      {"GENERIC_WRITE", 0x40000000u, log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"GENERIC_READ", 0x80000000u, 0},
      {"GENERIC_EXECUTE", 0x20000000u, 0},
      {"GENERIC_READ | GENERIC_EXECUTE", 0xA0000000u, 0},
      {"MAXIMUM_ALLOWED, read as all", 0x02000000u, log::kFolderControlRights},
      {"FILE_ALL_ACCESS", 0x001F01FFu, log::kFolderControlRights},
      {"modify (0x1301BF)", 0x001301BFu, log::kDelete | log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"list, add file, traverse, read (0x1200AB)", 0x001200ABu, 0},
      {"read and write a file (0x12019F)", 0x0012019Fu, log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"DELETE", 0x00010000u, log::kDelete},
      {"WRITE_DAC", 0x00040000u, log::kWriteDac},
      {"WRITE_OWNER", 0x00080000u, log::kWriteOwner},
      {"FILE_DELETE_CHILD", 0x00000040u, log::kFileDeleteChild},
      {"ACCESS_SYSTEM_SECURITY", 0x01000000u, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log::MapGenericFileRights(c.mask) & log::kFolderControlRights, c.control) << c.what;
  }
}

TEST(LogFolder, OnlyTrustedPrincipalsOwnOrControlTheFolder) {
  const Sid writer = SidOf(kWriter);
  struct Case {
    const char* what;
    const wchar_t* owner;  // null: no owner could be read
    bool has_access_list;
    std::vector<AccessEntry> entries;
    bool writer_known;
    FolderTrust trust;
    std::size_t entry;       // kEntry: which
    const wchar_t* principal;  // kOwner, kEntry: who
    std::uint32_t rights;    // kEntry
  };
  const std::vector<AccessEntry> as_made = {
      Entry(0, 0x03, 0x001F01FF, L"S-1-5-18"),
      Entry(0, 0x03, 0x001F01FF, L"S-1-5-32-544"),
      Entry(0, 0x00, 0x001200AB, L"S-1-5-32-545"),
      Entry(0, 0x09, 0x0012019F, L"S-1-5-32-545"),
      Entry(0, 0x09, 0x0012019F, L"S-1-3-4"),
  };
  auto with = [&](AccessEntry extra) {
    std::vector<AccessEntry> entries = as_made;
    entries.push_back(extra);
    return entries;
  };
  const Case cases[] = {
      // Owners.
      {"as the library makes it", L"S-1-5-32-544", true, as_made, true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"owned by SYSTEM", L"S-1-5-18", true, as_made, true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"owned by TrustedInstaller", kTrustedInstaller, true, as_made, true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"owned by the writer's own account", kWriter, true, as_made, true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"owned by the writer's account, asked without it", kWriter, true, as_made, false, FolderTrust::kOwner, 0,
       kWriter, 0},
      {"owned by a standard user", kUser, true, as_made, true, FolderTrust::kOwner, 0, kUser, 0},
      {"owned by Users", L"S-1-5-32-545", true, as_made, true, FolderTrust::kOwner, 0, L"S-1-5-32-545", 0},
      {"no owner", nullptr, true, as_made, true, FolderTrust::kOwner, 0, nullptr, 0},
      {"the owner before the entries", kUser, true, with(Entry(0, 0, 0x10000000, L"S-1-1-0")), true,
       FolderTrust::kOwner, 0, kUser, 0},
      {"no access list", L"S-1-5-32-544", false, {}, true, FolderTrust::kNoAccessList, 0, nullptr, 0},
      {"an empty access list", L"S-1-5-32-544", true, {}, true, FolderTrust::kTrusted, 0, nullptr, 0},
      // Entries that give control of the folder itself.
      {"Everyone: DELETE", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00010000, L"S-1-1-0")), true,
       FolderTrust::kEntry, 5, L"S-1-1-0", log::kDelete},
      {"Users: GENERIC_WRITE", L"S-1-5-32-544", true, with(Entry(0, 0x03, 0x40000000, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"a user: GENERIC_ALL", L"S-1-5-32-544", true, with(Entry(0, 0, 0x10000000, kUser)), true, FolderTrust::kEntry,
       5, kUser, log::kFolderControlRights},
      {"Authenticated Users: modify", L"S-1-5-32-544", true, with(Entry(0, 0x03, 0x001301BF, L"S-1-5-11")), true,
       FolderTrust::kEntry, 5, L"S-1-5-11",
       log::kDelete | log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"Users: WRITE_DAC", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00040000, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kWriteDac},
      {"Users: WRITE_OWNER", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00080000, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kWriteOwner},
      {"Users: FILE_DELETE_CHILD", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00000040, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kFileDeleteChild},
      {"Users: FILE_ADD_SUBDIRECTORY", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00000004, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kFileAddSubdirectory},
      {"Users: FILE_WRITE_ATTRIBUTES", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00000100, L"S-1-5-32-545")), true,
       FolderTrust::kEntry, 5, L"S-1-5-32-545", log::kFileWriteAttributes},
      {"inherited to children and the folder itself", L"S-1-5-32-544", true,
       with(Entry(0, 0x03, 0x10000000, L"S-1-1-0")), true, FolderTrust::kEntry, 5, L"S-1-1-0",
       log::kFolderControlRights},
      {"an object entry", L"S-1-5-32-544", true, with(Entry(5, 0, 0x00010000, L"S-1-1-0")), true, FolderTrust::kEntry,
       5, L"S-1-1-0", log::kDelete},
      {"a callback entry", L"S-1-5-32-544", true, with(Entry(9, 0, 0x00010000, L"S-1-1-0")), true, FolderTrust::kEntry,
       5, L"S-1-1-0", log::kDelete},
      {"an entry of an unknown type", L"S-1-5-32-544", true, with(Entry(0x30, 0, 0x00010000, L"S-1-1-0")), true,
       FolderTrust::kEntry, 5, L"S-1-1-0", log::kDelete},
      {"CREATOR OWNER on the folder itself", L"S-1-5-32-544", true, with(Entry(0, 0, 0x10000000, L"S-1-3-0")), true,
       FolderTrust::kEntry, 5, L"S-1-3-0", log::kFolderControlRights},
      {"the first entry at fault is named", L"S-1-5-32-544", true,
       {Entry(0, 0, 0x001F01FF, L"S-1-5-18"), Entry(0, 0, 0x00010000, kUser), Entry(0, 0, 0x10000000, L"S-1-1-0")},
       true, FolderTrust::kEntry, 1, kUser, log::kDelete},
      {"a principal that cannot be read", L"S-1-5-32-544", true, with(Entry(0, 0, 0x00010000, L"not a SID")), true,
       FolderTrust::kEntry, 5, nullptr, log::kDelete},
      // Entries that give no control of the folder itself.
      {"inherit-only: files and folders in it only", L"S-1-5-32-544", true,
       with(Entry(0, 0x0B, 0x10000000, L"S-1-1-0")), true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"a deny entry", L"S-1-5-32-544", true, with(Entry(1, 0, 0x10000000, L"S-1-1-0")), true, FolderTrust::kTrusted, 0,
       nullptr, 0},
      {"a deny object entry", L"S-1-5-32-544", true, with(Entry(6, 0, 0x10000000, L"S-1-1-0")), true,
       FolderTrust::kTrusted, 0, nullptr, 0},
      {"Everyone: read and list", L"S-1-5-32-544", true, with(Entry(0, 0, 0xA0000000, L"S-1-1-0")), true,
       FolderTrust::kTrusted, 0, nullptr, 0},
      {"the writer's own account: full control", L"S-1-5-32-544", true, with(Entry(0, 0, 0x001F01FF, kWriter)), true,
       FolderTrust::kTrusted, 0, nullptr, 0},
      {"the writer's account, asked without it", L"S-1-5-32-544", true, with(Entry(0, 0, 0x001F01FF, kWriter)), false,
       FolderTrust::kEntry, 5, kWriter, log::kFolderControlRights},
      {"OWNER RIGHTS: what the trusted owner holds", L"S-1-5-32-544", true,
       with(Entry(0, 0, 0x001F01FF, L"S-1-3-4")), true, FolderTrust::kTrusted, 0, nullptr, 0},
      {"TrustedInstaller: full control", L"S-1-5-18", true, with(Entry(0, 0, 0x10000000, kTrustedInstaller)), true,
       FolderTrust::kTrusted, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    const Sid owner = c.owner == nullptr ? Sid{} : SidOf(c.owner);
    const log::FolderVerdict verdict = log::JudgeLogFolder(owner, c.has_access_list, c.entries.data(),
                                                           c.entries.size(), c.writer_known ? &writer : nullptr);
    EXPECT_EQ(verdict.trust, c.trust) << c.what;
    EXPECT_EQ(verdict.trusted(), c.trust == FolderTrust::kTrusted) << c.what;
    if (c.trust == FolderTrust::kOwner || c.trust == FolderTrust::kEntry) {
      EXPECT_EQ(Text(verdict.principal), c.principal == nullptr ? "" : Narrow(c.principal)) << c.what;
    }
    if (c.trust == FolderTrust::kEntry) {
      EXPECT_EQ(verdict.entry, c.entry) << c.what;
      EXPECT_EQ(verdict.rights, c.rights) << c.what;
      EXPECT_EQ(verdict.entry_type, c.entries[c.entry].type) << c.what;
      EXPECT_EQ(verdict.entry_flags, c.entries[c.entry].flags) << c.what;
      EXPECT_EQ(verdict.entry_mask, c.entries[c.entry].mask) << c.what;
    }
  }
}

// A descriptor of owner Administrators with a null access list, made by the
// system's own calls (this system's text form does not write one).
std::vector<std::uint8_t> NullDaclDescriptor() {
  SECURITY_DESCRIPTOR absolute;
  PSID owner = nullptr;
  if (!::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
      !::ConvertStringSidToSidW(L"S-1-5-32-544", &owner)) {
    return {};
  }
  std::vector<std::uint8_t> bytes(256);
  DWORD size = static_cast<DWORD>(bytes.size());
  const bool made = ::SetSecurityDescriptorOwner(&absolute, owner, FALSE) &&
                    ::SetSecurityDescriptorDacl(&absolute, TRUE, nullptr, FALSE) &&
                    ::MakeSelfRelativeSD(&absolute, bytes.data(), &size);
  ::LocalFree(owner);
  if (!made) return {};
  bytes.resize(size);
  return bytes;
}

TEST(LogFolder, ANullAccessListIsNeverTrusted) {
  const std::vector<std::uint8_t> descriptor = NullDaclDescriptor();
  ASSERT_FALSE(descriptor.empty());
  EXPECT_EQ(log::JudgeLogFolderSecurity(descriptor.data(), descriptor.size(), nullptr).trust,
            FolderTrust::kNoAccessList);
}

TEST(LogFolder, DescriptorsAreJudgedAsTheSystemWritesThem) {
  const Sid writer = SidOf(kWriter);
  struct Case {
    const char* what;
    std::wstring sddl;
    FolderTrust trust;
    std::size_t entry;
    std::string principal;
    std::uint32_t rights;
  };
  const std::wstring made = log::kLogFolderSddl;
  const Case cases[] = {
      {"the access list the library and the package make", made, FolderTrust::kTrusted, 0, "", 0},
      {"with Everyone: DELETE added", made + L"(A;;SD;;;WD)", FolderTrust::kEntry, 5, "S-1-1-0", log::kDelete},
      {"with Users: modify added", made + L"(A;;0x1301BF;;;BU)", FolderTrust::kEntry, 5, "S-1-5-32-545",
       log::kDelete | log::kFileWriteAttributes | log::kFileAddSubdirectory},
      {"with an inherit-only entry for Everyone", made + L"(A;OICIIO;GA;;;WD)", FolderTrust::kTrusted, 0, "", 0},
      {"with a deny entry for Everyone", L"O:BAD:P(D;;GA;;;WD)(A;;FA;;;SY)", FolderTrust::kTrusted, 0, "", 0},
      {"owned by a standard user", L"O:" + std::wstring(kUser) + made.substr(4), FolderTrust::kOwner, 0,
       Narrow(kUser), 0},
      {"owned by the writer", L"O:" + std::wstring(kWriter) + made.substr(4), FolderTrust::kTrusted, 0, "", 0},
      {"owned by SYSTEM", L"O:SY" + made.substr(4), FolderTrust::kTrusted, 0, "", 0},
      {"no access list asked for", L"O:BA", FolderTrust::kNoAccessList, 0, "", 0},
      {"no owner", L"D:P(A;;FA;;;SY)", FolderTrust::kOwner, 0, "", 0},
      {"an empty access list", L"O:BAD:P", FolderTrust::kTrusted, 0, "", 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> descriptor = SecurityDescriptorBytes(c.sddl.c_str());
    ASSERT_FALSE(descriptor.empty()) << c.what;
    const log::FolderVerdict verdict = log::JudgeLogFolderSecurity(descriptor.data(), descriptor.size(), &writer);
    EXPECT_EQ(verdict.trust, c.trust) << c.what;
    if (c.trust == FolderTrust::kOwner || c.trust == FolderTrust::kEntry) {
      EXPECT_EQ(Text(verdict.principal), c.principal) << c.what;
    }
    if (c.trust == FolderTrust::kEntry) {
      EXPECT_EQ(verdict.entry, c.entry) << c.what;
      EXPECT_EQ(verdict.rights, c.rights) << c.what;
    }
  }
}

// A descriptor of owner Administrators whose access list holds one object
// entry (which the text form of this system does not write), with the
// object types of present_types (bit 0: the object type, bit 1: the
// inherited object type) before its principal.
std::vector<std::uint8_t> ObjectEntryDescriptor(std::uint8_t type, std::uint32_t present_types, std::uint32_t mask,
                                                const Sid& principal) {
  const Sid owner = SidOf(L"S-1-5-32-544");
  std::vector<std::uint8_t> entry = {type, 0, 0, 0};
  auto put32 = [](std::vector<std::uint8_t>& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(entry, mask);
  put32(entry, present_types);
  for (std::uint32_t bit : {1u, 2u}) {
    if (present_types & bit) entry.insert(entry.end(), 16, static_cast<std::uint8_t>(0xA0 + bit));
  }
  entry.insert(entry.end(), principal.bytes, principal.bytes + principal.size);
  entry[2] = static_cast<std::uint8_t>(entry.size());
  std::vector<std::uint8_t> acl = {4, 0, 0, 0, 1, 0, 0, 0};
  acl.insert(acl.end(), entry.begin(), entry.end());
  acl[2] = static_cast<std::uint8_t>(acl.size());
  std::vector<std::uint8_t> descriptor = {1, 0, 0x04, 0x80};
  put32(descriptor, 20);
  put32(descriptor, 0);
  put32(descriptor, 0);
  put32(descriptor, static_cast<std::uint32_t>(20 + owner.size));
  descriptor.insert(descriptor.end(), owner.bytes, owner.bytes + owner.size);
  descriptor.insert(descriptor.end(), acl.begin(), acl.end());
  return descriptor;
}

TEST(LogFolder, ObjectEntriesAreReadPastTheirObjectTypes) {
  const Sid everyone = SidOf(L"S-1-1-0");
  const Sid system = SidOf(L"S-1-5-18");
  struct Case {
    std::uint8_t type;
    std::uint32_t present_types;
    const Sid* principal;
    FolderTrust trust;
  };
  const Case cases[] = {
      {5, 0, &everyone, FolderTrust::kEntry}, {5, 1, &everyone, FolderTrust::kEntry},
      {5, 2, &everyone, FolderTrust::kEntry}, {5, 3, &everyone, FolderTrust::kEntry},
      {0x0B, 3, &everyone, FolderTrust::kEntry}, {5, 3, &system, FolderTrust::kTrusted},
      {6, 3, &everyone, FolderTrust::kTrusted},
  };
  for (const Case& c : cases) {
    const auto descriptor = ObjectEntryDescriptor(c.type, c.present_types, 0x00010000, *c.principal);
    const log::FolderVerdict verdict = log::JudgeLogFolderSecurity(descriptor.data(), descriptor.size(), nullptr);
    EXPECT_EQ(verdict.trust, c.trust) << "type " << int(c.type) << ", object types " << c.present_types;
    if (c.trust == FolderTrust::kEntry) {
      EXPECT_EQ(Text(verdict.principal), "S-1-1-0") << "type " << int(c.type) << ", object types " << c.present_types;
    }
  }
}

TEST(LogFolder, ADescriptorCutShortOrMisshapenIsNeverTrusted) {
  const Sid writer = SidOf(kWriter);
  const std::vector<std::uint8_t> whole = SecurityDescriptorBytes(log::kLogFolderSddl);
  ASSERT_FALSE(whole.empty());
  ASSERT_TRUE(log::JudgeLogFolderSecurity(whole.data(), whole.size(), &writer).trusted());
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(log::JudgeLogFolderSecurity(whole.data(), size, &writer).trusted()) << "cut at " << size;
  }
  EXPECT_EQ(log::JudgeLogFolderSecurity(nullptr, 100, &writer).trust, FolderTrust::kUnreadable);
  // Each header field made wrong in turn.
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Damage damages[] = {
      {"another revision", 0, 2},
      {"not self-relative", 3, 0x00},
      {"the owner beyond the end", 7, 0x7F},
      {"the access list beyond the end", 19, 0x7F},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bytes = whole;
    bytes[d.at] = d.value;
    EXPECT_EQ(log::JudgeLogFolderSecurity(bytes.data(), bytes.size(), &writer).trust, FolderTrust::kUnreadable)
        << d.what;
  }
  // An access list that claims more entries, or more bytes, than it holds.
  const std::uint32_t dacl_at = whole[16] | (whole[17] << 8) | (whole[18] << 16) | (static_cast<std::uint32_t>(whole[19]) << 24);
  ASSERT_LT(dacl_at + 8, whole.size());
  for (std::size_t field : {dacl_at + 2, dacl_at + 4}) {
    std::vector<std::uint8_t> bytes = whole;
    bytes[field] = 0xFF;
    bytes[field + 1] = 0x7F;
    EXPECT_FALSE(log::JudgeLogFolderSecurity(bytes.data(), bytes.size(), &writer).trusted()) << "field " << field;
  }
}

} // namespace
} // namespace vel::test
