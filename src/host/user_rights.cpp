// User rights: whether the Administrators group is in force in the calling
// process's access token.
#include <windows.h>

#include "host/user_rights.h"
#include "velservice.h"

extern "C" BOOL WINAPI crvIsAdministrator() noexcept {
  vel::rights::GroupState state = vel::rights::GroupState::kAbsent;
  return vel::rights::AdministratorsGroupState(state) && vel::rights::GroupInForce(state) ? TRUE : FALSE;
}
