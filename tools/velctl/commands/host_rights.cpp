// velctl admin: whether this user counts as an administrator, and why.
#include "cli/command.h"
#include "commands/commands.h"
#include "host/user_rights.h"

namespace velctl::commands {
namespace {

using vel::rights::GroupState;

// One state of the Administrators group with its JSON key and the sentence the text output ends
// with.
struct Explanation {
  GroupState state;
  const wchar_t* key;
  const wchar_t* why;
};
constexpr Explanation kExplanations[] = {
    {GroupState::kInForce, L"inForce", L"the Administrators group (S-1-5-32-544) is enabled in this process's token."},
    {GroupState::kDenyOnly, L"denyOnly",
     L"the Administrators group (S-1-5-32-544) is in this process's token but deny-only: "
     L"a filtered token, as an administrator runs without elevation."},
    {GroupState::kDisabled, L"disabled",
     L"the Administrators group (S-1-5-32-544) is in this process's token but not enabled."},
    {GroupState::kAbsent, L"absent",
     L"the Administrators group (S-1-5-32-544) is not in this process's token: a standard user."},
};
// Used when the token cannot be read. It stays outside the table because its state is a mere
// filler that the search must not match.
constexpr Explanation kUnknown = {GroupState::kAbsent, L"unknown", L"this process's token could not be read."};

struct Facts {
  bool administrator = false;
  // Points at a constant with static lifetime, so copying Facts into the report is fine.
  const Explanation* group = &kUnknown;
};

} // namespace

Outcome Admin(const Invocation& invocation) {
  Facts facts;
  // Two separate questions are asked: the library's export gives the verdict, and the token's
  // group state only explains it.
  facts.administrator = invocation.exports().crvIsAdministrator() == TRUE;
  GroupState state = GroupState::kAbsent;
  // If this read fails the search is skipped and the group stays kUnknown, so the initial kAbsent
  // is not mistaken for a real finding.
  if (vel::rights::AdministratorsGroupState(state)) {
    for (const Explanation& e : kExplanations) {
      if (e.state == state) facts.group = &e;
    }
  }
  return Report(
      facts,
      [](const Facts& f) { return Json{{"administrator", f.administrator}, {"group", std::wstring(f.group->key)}}; },
      [](const Facts& f) {
        return std::wstring(f.administrator
                                ? L"This user is an administrator now (crvIsAdministrator answers 1): "
                                : L"This user is not an administrator now (crvIsAdministrator answers 0): ") +
               f.group->why;
      });
}

} // namespace velctl::commands
