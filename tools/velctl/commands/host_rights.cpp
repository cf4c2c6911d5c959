// velctl admin: whether this user counts as an administrator, and why.
#include <windows.h>

#include <vector>

#include "common/owners.h"
#include "host/user_rights.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;
using vel::rights::GroupState;

int Admin(Context& ctx) {
  auto is_admin = ctx.Need<decltype(&crvIsAdministrator)>("crvIsAdministrator");
  if (is_admin == nullptr) return kExitFailure;
  const BOOL answer = is_admin();

  GroupState state = GroupState::kAbsent;
  const bool known = vel::rights::AdministratorsGroupState(state);
  struct Explanation {
    GroupState state;
    const wchar_t* key;
    const wchar_t* why;
  };
  static const Explanation kExplanations[] = {
      {GroupState::kInForce, L"inForce", L"the Administrators group (S-1-5-32-544) is enabled in this process's token."},
      {GroupState::kDenyOnly, L"denyOnly",
       L"the Administrators group (S-1-5-32-544) is in this process's token but deny-only: "
       L"a filtered token, as an administrator runs without elevation."},
      {GroupState::kDisabled, L"disabled",
       L"the Administrators group (S-1-5-32-544) is in this process's token but not enabled."},
      {GroupState::kAbsent, L"absent",
       L"the Administrators group (S-1-5-32-544) is not in this process's token: a standard user."},
  };
  const wchar_t* key = L"unknown";
  const wchar_t* why = L"this process's token could not be read.";
  for (const auto& e : kExplanations) {
    if (known && e.state == state) {
      key = e.key;
      why = e.why;
    }
  }
  ctx.Emit(Json::Object().Set("administrator", answer == TRUE).Set("group", key),
           std::wstring(answer == TRUE ? L"This user is an administrator now (crvIsAdministrator answers 1): "
                                       : L"This user is not an administrator now (crvIsAdministrator answers 0): ") +
               why);
  return kExitOk;
}

} // namespace

VELCTL_COMMAND("admin", "whether this user's rights are an administrator's (crvIsAdministrator), and why",
               Plain<Admin>);
