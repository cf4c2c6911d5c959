/*
 * Looks a named event up at construction and again before a pulse if that failed, keeping one
 * handle until the object is destroyed.
 */
#include "tray/crv_event.h"

#include "common/text.h"

CcrvEvent::CcrvEvent(LPCWSTR lpszName) noexcept : m_szName{} {
  vel::text::Copy(m_szName, MAX_PATH, lpszName);
  crvOpenEvent();
}

CcrvEvent::~CcrvEvent() = default;

HANDLE CcrvEvent::crvOpenEvent() noexcept {
  if (!m_hHandle) m_hHandle.reset(::OpenEventW(EVENT_MODIFY_STATE, TRUE, m_szName));
  return m_hHandle.get();
}

BOOL CcrvEvent::crvPulseEvent() noexcept {
  if (crvOpenEvent() == nullptr) return FALSE;
  return ::PulseEvent(m_hHandle.get());
}
