// CcrvEvent: one named event of another product program, for the length of
// one call. The library only ever signals such an event (it opens an
// existing one, pulses it and closes it); the program that created the event
// is the one that waits on it.
#pragma once
#include <windows.h>

#include "common/owners.h"

class CcrvEvent {
 public:
  // Copies the name, cut to 259 characters (a null name is the empty name),
  // and looks the event up (crvOpenEvent). The name is used as it stands: no
  // prefix, namespace or suffix is added, so the event is found in the
  // caller's local object namespace unless the name names another.
  explicit CcrvEvent(LPCWSTR lpszName) noexcept;
  CcrvEvent(const CcrvEvent&) = delete;
  CcrvEvent& operator=(const CcrvEvent&) = delete;
  // Closes the handle when one is held.
  virtual ~CcrvEvent();

  // Opens the existing event by name when no handle is held yet, with only
  // the right to change its state (EVENT_MODIFY_STATE), the handle marked
  // inheritable. Returns the handle held, null when the event does not exist
  // or may not be changed by the caller.
  HANDLE crvOpenEvent() noexcept;

  // Looks the event up again when no handle is held (it may have been created
  // since), then pulses it: sets it and resets it at once, so that only the
  // threads already waiting on it are released. The system's result
  // (non-zero on success); 0 when no handle could be obtained.
  BOOL crvPulseEvent() noexcept;

  HANDLE Handle() const noexcept { return m_hHandle.get(); }
  LPCWSTR Name() const noexcept { return m_szName; }

 private:
  vel::unique_handle m_hHandle;
  WCHAR m_szName[MAX_PATH];
};
