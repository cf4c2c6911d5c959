#include "menu/platform_family.h"

#include <algorithm>
#include <iterator>

#include "store/action_keys.h"
#include "velservice.h"

namespace vel::menu {

namespace {

constexpr wchar_t kSystemId[] = L"SystemID";
// The read limit in bytes: at most 129 characters and the terminator.
constexpr DWORD kSystemIdLimitBytes = 260;

// Reads SystemID under key into the cleared buffer; a failed read leaves it
// cleared, whatever the registry did with the buffer.
LONG ReadSystemId(LPCWSTR key, WCHAR (&buffer)[MAX_PATH]) noexcept {
  DWORD bytes = kSystemIdLimitBytes;
  const LONG status = PadServrGetRegistry(HKEY_LOCAL_MACHINE, key, kSystemId, nullptr,
                                          reinterpret_cast<LPBYTE>(buffer), &bytes);
  if (status != ERROR_SUCCESS) std::fill(std::begin(buffer), std::end(buffer), L'\0');
  return status;
}

} // namespace

BOOL IsBoardFamily(LPCWSTR board_id) noexcept {
  BOOL answer = FALSE;
  WCHAR system_id[MAX_PATH] = {};
  if (ReadSystemId(vel::store::kProductKeyW, system_id) != ERROR_SUCCESS) {
    ReadSystemId(vel::store::kProductKeyWow6432W, system_id);
  }
  if (::lstrcmpiW(system_id, board_id) == 0) answer = TRUE;
  return answer;
}

} // namespace vel::menu

extern "C" BOOL WINAPI IsHollis() noexcept { return vel::menu::IsBoardFamily(vel::menu::kHollisBoardId); }

extern "C" BOOL WINAPI IsFalun() noexcept { return vel::menu::IsBoardFamily(vel::menu::kFalunBoardId); }

extern "C" BOOL WINAPI IsGrevik() noexcept { return vel::menu::IsBoardFamily(vel::menu::kGrevikBoardId); }
