// Platform families: whether this machine's board belongs to one of the
// families that need a different quick menu.
//
// The board identifier is the per-machine value SystemID of the product key
// (the Wow6432Node copy when the first read fails), recorded outside the
// library; the families' identifiers are in menu/platform_boards.h. The
// exports IsHollis, IsFalun and IsGrevik (velservice.h) compare with them,
// without regard to letter case. Nothing is written or logged.
#pragma once
#include <windows.h>

#include "menu/platform_boards.h"
#include "store/registry_read.h"
#include "store/store_reads.h"

namespace vel::menu {

// 1 when the machine's SystemID, read through read, equals board_id
// (lstrcmpiW), 0 otherwise, also when no SystemID is recorded or it is
// longer than 260 bytes. Inline, so that velctl asks the same question over
// its own read when the library cannot be loaded.
inline BOOL IsBoardFamily(store::RegistryRead read, LPCWSTR board_id) noexcept {
  // A failed read leaves the identifier empty, which names no family.
  WCHAR system_id[MAX_PATH];
  store::ReadMachineProductText(read, kSystemIdValue, system_id);
  return ::lstrcmpiW(system_id, board_id) == 0 ? TRUE : FALSE;
}

} // namespace vel::menu
