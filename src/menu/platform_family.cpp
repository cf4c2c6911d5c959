/*
 * Answers each family question by asking for the machine's SystemID again and comparing it with
 * one fixed identifier; no answer is kept here, which is why MachineFacts remembers it during a
 * menu read.
 */
#include "menu/platform_family.h"

#include "store/action_values.h"
#include "velservice.h"

namespace vel::menu {

namespace {

constexpr wchar_t kSystemId[] = L"SystemID";

} // namespace

BOOL IsBoardFamily(LPCWSTR board_id) noexcept {
  // A failed read leaves the identifier empty, which names no family.
  WCHAR system_id[MAX_PATH];
  vel::store::ReadMachineProductText(kSystemId, system_id);
  // With "34be" recorded, IsHollis gives 1.
  return ::lstrcmpiW(system_id, board_id) == 0 ? TRUE : FALSE;
}

} // namespace vel::menu

extern "C" BOOL WINAPI IsHollis() noexcept { return vel::menu::IsBoardFamily(vel::menu::kHollisBoardId); }

extern "C" BOOL WINAPI IsFalun() noexcept { return vel::menu::IsBoardFamily(vel::menu::kFalunBoardId); }

extern "C" BOOL WINAPI IsGrevik() noexcept { return vel::menu::IsBoardFamily(vel::menu::kGrevikBoardId); }
