// CcrvReg: every registry access of the library goes through this class.
//
// The object describes one value (root, key path, value name) and holds no
// open key: each operation opens the key, does its one read or write and
// closes the key again. All access uses the process's default registry view;
// the library is 32-bit, so on 64-bit Windows HKLM "Software" is the 32-bit
// view. Every operation returns the Windows registry status of the first call
// that failed (0 = ERROR_SUCCESS).
//
// The typed readers leave the caller's buffer as it was when the read fails;
// the raw primitives hand the caller's buffer to the registry unchanged. The
// preset type of a reader is no filter: a value of another type whose data
// fits is taken as it is.
#pragma once
#include <windows.h>

class CcrvReg {
 public:
  CcrvReg() noexcept;
  // Copies both texts, each cut to 259 characters. A null text is the empty
  // text: a null value name names the key's default value.
  CcrvReg(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName) noexcept;
  CcrvReg(const CcrvReg&) = delete;
  CcrvReg& operator=(const CcrvReg&) = delete;
  virtual ~CcrvReg();

  // Opens the key for reading, queries the value, closes the key.
  LONG crvGetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, LPDWORD type, LPBYTE data,
                      LPDWORD size) noexcept;
  // Creates or opens the key (with every missing parent), sets the value, closes the key.
  LONG crvSetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, DWORD type, const BYTE* data,
                      DWORD size) noexcept;

  // Number form: up to 4 bytes into *value (type preset REG_DWORD).
  LONG crvGet(LPDWORD value) noexcept;
  // Stores value as REG_DWORD.
  LONG crvSet(DWORD value) noexcept;
  // Text form: up to *size bytes into buffer (type preset REG_SZ); *size receives the value's size.
  LONG crvGet(LPDWORD size, LPBYTE buffer) noexcept;
  // Stores text as REG_SZ, cut to its first 260 characters, the terminator not stored.
  LONG crvSet(LPCWSTR text) noexcept;
  // The value's size in bytes (type preset REG_BINARY, no buffer).
  LONG crvGetBinaryDataSize(LPDWORD size) noexcept;
  // Up to size bytes into buffer (type preset REG_BINARY). A null buffer reads nothing and gives 0.
  LONG crvGetBinaryData(LPBYTE buffer, DWORD size) noexcept;
  // Stores size bytes of data as REG_BINARY.
  LONG crvSetBinaryData(const BYTE* data, DWORD size) noexcept;

  // Replaces the root; key path and value name stay.
  void SetRootKey(HKEY hRootKey) noexcept;

 private:
  // Reads into a scratch copy of the caller's buffer and copies it back only
  // when the read succeeded, so that a failed read leaves the buffer as it was.
  LONG ReadPreserving(DWORD type, LPBYTE buffer, LPDWORD size) noexcept;

  WCHAR m_szValueName[MAX_PATH];
  WCHAR m_szSubKey[MAX_PATH];
  HKEY m_hRootKey;
};
