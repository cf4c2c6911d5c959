// User rights. The token-group decision over tables of group lists (Wine can
// neither disable a group nor give a token without the Administrators
// group), crvIsAdministrator for real in this process, whose Wine token
// holds the group in force, and in child processes under a filtered token in
// which the group is deny-only (CreateRestrictedToken, CreateProcessAsUserW:
// both work in Wine).
#include <windows.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "host/token_groups.h"
#include "vel_test.h"
#include "velservice.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

using rights::GroupState;

// S-1-5-<sub authorities>: revision 1, the count, authority 5, then each
// sub-authority little-endian.
std::vector<std::uint8_t> NtSid(std::vector<std::uint32_t> subs) {
  // The first eight bytes are the revision, the number of sub-authorities and the six-byte
  // authority, which is big-endian, so the 5 comes last. NtSid({32, 544}) is 16 bytes long and
  // ends in 20 00 00 00 20 02 00 00, since 544 is 0x220.
  std::vector<std::uint8_t> sid = {1, static_cast<std::uint8_t>(subs.size()), 0, 0, 0, 0, 0, 5};
  for (std::uint32_t sub : subs) {
    for (int i = 0; i < 4; ++i) sid.push_back(static_cast<std::uint8_t>(sub >> (8 * i)));
  }
  return sid;
}

// The Administrators group's SID as the system builds it; null when it could not.
unique_sid AdministratorsSid() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  unique_sid sid;
  // The 2 is the number of sub-authorities in use, 32 for the built-in domain and 544 for
  // Administrators; the zeros after them are unused places. A failed call resets the holder, so
  // callers need to test only for null.
  if (!::AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, sid.put())) sid.reset();
  return sid;
}

// Gives the state as text so that a failed comparison prints words instead of an enum number.
const char* Name(GroupState state) {
  switch (state) {
    case GroupState::kAbsent: return "absent";
    case GroupState::kInForce: return "in force";
    case GroupState::kDenyOnly: return "deny-only";
    case GroupState::kDisabled: return "disabled";
  }
  return "?";
}

TEST(TokenGroups, TableOfGroupLists) {
  const auto admins = NtSid({32, 544});
  const auto users = NtSid({32, 545});
  // The near misses differ from the group in one respect each: this one ends in the same 544 under
  // another domain, and the next one has the group's two sub-authorities followed by a third.
  // Comparing only the last number, or only the beginning, would accept one of them.
  const auto admins_in_other_domain = NtSid({21, 544});
  const auto longer = NtSid({32, 544, 1});
  const auto everyone = std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  // These are the bits Windows keeps for each group in a token. The 7 used in the table is
  // mandatory, by default and enabled together.
  constexpr std::uint32_t kMandatory = 0x1, kByDefault = 0x2, kEnabled = 0x4, kOwner = 0x8, kDenyOnly = 0x10;
  struct Entry {
    const std::vector<std::uint8_t>* sid;
    std::uint32_t attributes;
  };
  struct Case {
    const char* name;
    std::vector<Entry> groups;
    GroupState expected;
  };
  // Deny-only is looked at before enabled, so 0x14, both bits set, still counts as deny-only.
  // Without either bit the group is disabled, whatever the other flags say. The last case lists
  // the group twice, and the first entry settles the result even though the second one is enabled.
  const Case cases[] = {
      {"present and enabled (an elevated administrator)",
       {{&everyone, 7}, {&admins, kMandatory | kByDefault | kEnabled | kOwner}, {&users, 7}}, GroupState::kInForce},
      {"enabled alone is enough", {{&admins, kEnabled}}, GroupState::kInForce},
      {"deny-only (a filtered token)", {{&users, 7}, {&admins, kDenyOnly | kOwner | kMandatory}},
       GroupState::kDenyOnly},
      {"deny-only wins over a stray enabled bit", {{&admins, kDenyOnly | kEnabled}}, GroupState::kDenyOnly},
      {"disabled", {{&admins, kMandatory | kByDefault}}, GroupState::kDisabled},
      {"disabled, no flags", {{&admins, 0}}, GroupState::kDisabled},
      {"absent (a standard user)", {{&everyone, 7}, {&users, 7}}, GroupState::kAbsent},
      {"empty group list", {}, GroupState::kAbsent},
      {"same alias number in another domain is not the group", {{&admins_in_other_domain, 7}}, GroupState::kAbsent},
      {"a longer SID with the same beginning is not the group", {{&longer, 7}}, GroupState::kAbsent},
      {"the first equal entry decides", {{&admins, kDenyOnly}, {&admins, 7}}, GroupState::kDenyOnly},
  };
  for (const auto& c : cases) {
    std::vector<rights::TokenGroup> groups;
    // Each entry only points at SID bytes owned by the vectors above, which must stay alive and
    // unchanged until FindGroup returns.
    for (const auto& e : c.groups) groups.push_back({e.sid->data(), e.sid->size(), e.attributes});
    const GroupState got = rights::FindGroup(groups.data(), groups.size(), admins.data(), admins.size());
    EXPECT_STREQ(Name(got), Name(c.expected)) << c.name;
    // Of the four states, only in force may count as membership; the other three must give false.
    EXPECT_EQ(rights::GroupInForce(got), c.expected == GroupState::kInForce) << c.name;
  }
  // A null list must be taken as empty even when the count says 3, so the pointer has to be tested
  // before the count is used.
  EXPECT_EQ(rights::FindGroup(nullptr, 3, admins.data(), admins.size()), GroupState::kAbsent);
}

// Ties the hand-built bytes of the table test to the real thing: if NtSid laid out a SID wrongly,
// the table could still agree with itself, but not with this one.
TEST(TokenGroups, TheAdministratorsSidAsTheSystemBuildsIt) {
  const unique_sid sid = AdministratorsSid();
  ASSERT_TRUE(sid);
  const auto ours = NtSid({32, 544});
  ASSERT_EQ(::GetLengthSid(sid.get()), ours.size());
  EXPECT_EQ(memcmp(sid.get(), ours.data(), ours.size()), 0);
}

// ---------------------------------------------------------------------------
// For real

using IsAdministratorFn = decltype(&crvIsAdministrator);

IsAdministratorFn Export() { return VelExport<IsAdministratorFn>("crvIsAdministrator"); }

TEST(IsAdministrator, WinesUserIsAnAdministratorByNameAndOrdinal) {
  auto by_name = Export();
  auto by_ordinal = VelExportByOrdinal<IsAdministratorFn>(20);
  ASSERT_NE(by_name, nullptr);
  // Equal addresses prove that ordinal 20 and the name lead to the same function, so calling one
  // of them is enough.
  ASSERT_EQ(by_name, by_ordinal);
  // Wine's user holds the Administrators group enabled, as an elevated
  // administrator does on Windows; the system's own check agrees.
  BOOL member = FALSE;
  const unique_sid admins = AdministratorsSid();
  ASSERT_TRUE(admins);
  // With a null token and no impersonation on the thread, the system checks the process's own
  // identity, the same one the export reports on.
  ASSERT_TRUE(::CheckTokenMembership(nullptr, admins.get(), &member));
  EXPECT_EQ(by_name(), member);
  // The export must give exactly 1, not just something non-zero, because callers may compare with
  // TRUE or pass the value on as an exit code.
  EXPECT_EQ(by_name(), TRUE);
}

TEST(IsAdministrator, LeavesNoHandle) {
  auto is_admin = Export();
  ASSERT_NE(is_admin, nullptr);
  // The first call goes uncounted, so handles opened once for the whole process do not look like a
  // leak.
  is_admin();
  const size_t before = CountOwnHandles();
  for (int i = 0; i < 20; ++i) is_admin();
  EXPECT_EQ(CountOwnHandles(), before);
}

// A primary token like this process's with the Administrators group made
// deny-only: what an administrator without elevation runs with.
unique_handle FilteredToken() {
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, token.put())) return {};
  const unique_sid admins = AdministratorsSid();
  // Only the SID matters in this list of groups to disable; the attributes field has to be 0.
  SID_AND_ATTRIBUTES deny = {admins.get(), 0};
  unique_handle filtered;
  // The call removes no privileges and adds no restricting SIDs, so the deny-only group is the one
  // difference asked for. The result is a primary token, as starting a process requires.
  if (!::CreateRestrictedToken(token.get(), 0, 1, &deny, 0, nullptr, 0, nullptr, filtered.put())) filtered.reset();
  return filtered;
}

TEST(IsAdministrator, FilteredTokenAnswersZero) {
  const unique_handle filtered = FilteredToken();
  ASSERT_NE(filtered.get(), nullptr);
  const auto child = RunCaptureAs(filtered.get(), ExeDir() + L"\\admin_probe.exe", L"");
  // The second run is the control: the same program must exit with 1 under the unchanged token, so
  // the 0 is due to the token. A probe that could not reach the export would exit with 100 and
  // match neither.
  const auto plain = RunChild(ExeDir() + L"\\admin_probe.exe", L"");
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->exit_code, 0u) << "the group is present but deny-only: not in force";
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, 1u) << "the same program under this process's own token";
}

TEST(IsAdministrator, AsksTheProcessTokenNotTheThreadsImpersonation) {
  auto is_admin = Export();
  ASSERT_NE(is_admin, nullptr);
  const unique_handle filtered = FilteredToken();
  ASSERT_NE(filtered.get(), nullptr);
  ASSERT_TRUE(::ImpersonateLoggedOnUser(filtered.get()));
  // The answer is saved and the impersonation ended before anything is checked, so no assertion
  // runs, or leaves the test, under the filtered token.
  const BOOL answer = is_admin();
  ::RevertToSelf();
  EXPECT_EQ(answer, TRUE) << "the thread impersonates a filtered token; the process's token still holds the group";
}

TEST(VelctlAdmin, ExplainsTheGroupsState) {
  const auto plain = RunCapture(ExeDir() + L"\\velctl.exe", L"--json admin");
  ASSERT_TRUE(plain.has_value());
  // Not being an administrator is an answer and not an error, so the filtered run below must exit
  // with 0 as well.
  EXPECT_EQ(plain->exit_code, 0u);
  EXPECT_EQ(Body(ParseJsonOutput(*plain).json), (nlohmann::json{{"administrator", true}, {"group", "inForce"}}));

  const unique_handle filtered = FilteredToken();
  ASSERT_NE(filtered.get(), nullptr);
  const auto json = RunCaptureAs(filtered.get(), ExeDir() + L"\\velctl.exe", L"--json admin");
  const auto text = RunCaptureAs(filtered.get(), ExeDir() + L"\\velctl.exe", L"admin");
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(json->exit_code, 0u);
  EXPECT_EQ(Body(ParseJsonOutput(*json).json), (nlohmann::json{{"administrator", false}, {"group", "denyOnly"}}));
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->out.find("deny-only"), std::string::npos) << text->out;
  EXPECT_NE(text->out.find("not an administrator"), std::string::npos) << text->out;
}

} // namespace
} // namespace vel::test
