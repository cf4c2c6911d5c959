// The hot-key and bezel-button lists: crvGetHotKeys and crvGetBezlButtons.
#include "platform/key_table_exports.h"

#include "common/owners.h"
#include "platform/client_crvwmiex.h"
#include "platform/firmware_query.h"
#include "platform/key_table.h"
#include "velservice.h"

namespace {

using namespace vel::firmware;

enum class KeyList { kHotKeys, kBezelButtons };

// Both exports read the table afresh and keep one of its two lists.
HRESULT GetKeyList(LPWSTR list, KeyList which) noexcept {
  WCHAR raw[MAX_PATH] = L"";
  WCHAR other[MAX_PATH] = L"";
  const HRESULT hr = crvGetBezelHotKeysRawData(raw);
  if (which == KeyList::kHotKeys) {
    crvGetBezelHotKeys(raw, list, other);
  } else {
    crvGetBezelHotKeys(raw, other, list);
  }
  return hr;
}

} // namespace

HRESULT crvGetBezelHotKeysRawData(LPWSTR lpszRawData) noexcept {
  if (lpszRawData == nullptr) return E_INVALIDARG;
  // The reply buffer is fixed global memory, cleared.
  vel::unique_hglobal block(::GlobalAlloc(GPTR, kKeyTableBytes));
  if (!block) return E_FAIL;
  auto* table = static_cast<BYTE*>(block.get());

  ULONG ret_code = kReturnCodePreset;
  CClientcrvwmiex client;
  HRESULT hr = client.crvExecMethodEx(kCommand, kTypeKeyTable, 0, kKeyTableBytes, &ret_code, nullptr, table);
  if (SUCCEEDED(hr)) {
    if (ret_code == kAnswered) {
      vel::keys::AppendRawData(table, kKeyTableBytes, lpszRawData, MAX_PATH);
    } else {
      // The call went through but the firmware gave no table: no success.
      hr = E_FAIL;
    }
  }
  return hr;
}

HRESULT crvGetBezelHotKeys(LPCWSTR szRawDataFromCommand8Table, LPWSTR szHotKeys, LPWSTR szBezlKeys) noexcept {
  if (szRawDataFromCommand8Table == nullptr || szHotKeys == nullptr || szBezlKeys == nullptr) return E_INVALIDARG;
  return vel::keys::SplitKeyLists(szRawDataFromCommand8Table, szHotKeys, MAX_PATH, szBezlKeys, MAX_PATH);
}

extern "C" HRESULT WINAPI crvGetHotKeys(LPWSTR szHotKeys) noexcept {
  if (szHotKeys == nullptr) return E_INVALIDARG;
  return GetKeyList(szHotKeys, KeyList::kHotKeys);
}

extern "C" HRESULT WINAPI crvGetBezlButtons(LPWSTR szBezlKeys) noexcept {
  if (szBezlKeys == nullptr) return E_INVALIDARG;
  return GetKeyList(szBezlKeys, KeyList::kBezelButtons);
}
