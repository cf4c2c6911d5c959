// The steps of the hot-key and bezel-button exports, for the library's own
// use (the quick menu searches these lists) and for tests.
#pragma once
#include <windows.h>

// Reads the key table afresh (firmware query 8, 128 bytes) and appends its
// byte text to lpszRawData (260 characters). The firmware call's HRESULT;
// E_FAIL when the reply buffer cannot be allocated, and E_FAIL when the
// firmware did not answer (return code not 0) although the call succeeded.
// Nothing is appended unless the firmware answered. E_INVALIDARG for a null
// text.
HRESULT crvGetBezelHotKeysRawData(LPWSTR lpszRawData) noexcept;

// Fills szHotKeys and szBezlKeys (260 characters each, both emptied first)
// from the byte text. S_OK, or 0x8007007A when a list was cut at 259
// characters; E_INVALIDARG for a null pointer.
HRESULT crvGetBezelHotKeys(LPCWSTR szRawDataFromCommand8Table, LPWSTR szHotKeys, LPWSTR szBezlKeys) noexcept;
