#include "store/crv_reg.h"

#include <cstring>

#include "common/owners.h"
#include "common/text.h"
#include "store/action_keys.h"
#include "store/registry_read.h"

namespace {
// Scratch room on the stack for the usual reads (a 260-character text).
constexpr DWORD kScratchBytes = 2 * MAX_PATH;
} // namespace

CcrvReg::CcrvReg() noexcept : m_szValueName{}, m_szSubKey{}, m_hRootKey(nullptr) {}

CcrvReg::CcrvReg(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName) noexcept
    : m_szValueName{}, m_szSubKey{}, m_hRootKey(hRootKey) {
  vel::text::Copy(m_szSubKey, MAX_PATH, lpszSubKey);
  vel::text::Copy(m_szValueName, MAX_PATH, lpszValueName);
}

CcrvReg::~CcrvReg() = default;

LONG CcrvReg::crvGetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, LPDWORD type, LPBYTE data,
                             LPDWORD size) noexcept {
  return vel::store::ReadRegistryValue(hRootKey, lpszSubKey, lpszValueName, type, data, size);
}

LONG CcrvReg::crvSetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, DWORD type, const BYTE* data,
                             DWORD size) noexcept {
  vel::unique_hkey key;
  const LONG created = ::RegCreateKeyExW(hRootKey, lpszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                         nullptr, key.put(), nullptr);
  if (created != ERROR_SUCCESS) return created;
  return ::RegSetValueExW(key.get(), lpszValueName, 0, type, data, size);
}

LONG CcrvReg::ReadPreserving(DWORD type, LPBYTE buffer, LPDWORD size) noexcept {
  const DWORD capacity = *size;
  BYTE stack_scratch[kScratchBytes];
  vel::heap_array<BYTE> heap_scratch;
  BYTE* scratch = stack_scratch;
  // Numbers and 260-byte text reads fit the 520 bytes on the stack; only a larger capacity
  // allocates.
  if (capacity > kScratchBytes) {
    if (!heap_scratch.allocate(capacity)) return ERROR_NOT_ENOUGH_MEMORY;
    scratch = heap_scratch.data();
  }
  // Reads capacity bytes from buffer, so it must really be that large even when the stored value
  // is short.
  std::memcpy(scratch, buffer, capacity);
  DWORD got = capacity;
  const LONG status = crvGetRegistry(m_hRootKey, m_szSubKey, m_szValueName, &type, scratch, &got);
  // Only got bytes are replaced: a 2-byte value read into a DWORD leaves its upper two bytes as
  // they were. When the value does not fit, buffer stays unchanged but *size still receives the
  // size needed.
  if (status == ERROR_SUCCESS) std::memcpy(buffer, scratch, got);
  *size = got;
  return status;
}

LONG CcrvReg::crvGet(LPDWORD value) noexcept {
  DWORD size = sizeof(DWORD);
  return ReadPreserving(REG_DWORD, reinterpret_cast<LPBYTE>(value), &size);
}

LONG CcrvReg::crvSet(DWORD value) noexcept {
  return crvSetRegistry(m_hRootKey, m_szSubKey, m_szValueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

LONG CcrvReg::crvGet(LPDWORD size, LPBYTE buffer) noexcept { return ReadPreserving(REG_SZ, buffer, size); }

LONG CcrvReg::crvSet(LPCWSTR text) noexcept {
  const size_t chars = vel::store::WrittenTextChars(text);
  return crvSetRegistry(m_hRootKey, m_szSubKey, m_szValueName, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(chars * sizeof(WCHAR)));
}

LONG CcrvReg::crvGetBinaryDataSize(LPDWORD size) noexcept {
  DWORD type = REG_BINARY;
  DWORD got = 0;
  const LONG status = crvGetRegistry(m_hRootKey, m_szSubKey, m_szValueName, &type, nullptr, &got);
  if (status == ERROR_SUCCESS) *size = got;
  return status;
}

LONG CcrvReg::crvGetBinaryData(LPBYTE buffer, DWORD size) noexcept {
  if (buffer == nullptr) return ERROR_SUCCESS;
  // size is this method's own copy, so the caller does not learn how many bytes were read.
  return ReadPreserving(REG_BINARY, buffer, &size);
}

LONG CcrvReg::crvSetBinaryData(const BYTE* data, DWORD size) noexcept {
  return crvSetRegistry(m_hRootKey, m_szSubKey, m_szValueName, REG_BINARY, data, size);
}

// Takes effect with the next operation, as no key is held open; ReadParameter relies on this to
// read Global and then store Local.
void CcrvReg::SetRootKey(HKEY hRootKey) noexcept { m_hRootKey = hRootKey; }
