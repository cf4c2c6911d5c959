// CClientcrvwmiex: the library's one way to the firmware.
//
// The firmware is reached through the maker's firmware bridge, crvwmiex.exe,
// which runs as the Windows service "crvwmiex" and offers the firmware-call
// class with the interface IcrvCallBios (crvcallbios.idl). A query builds a
// client on its stack, makes one crvExecMethodEx and drops the client: the
// client keeps no COM object, array or handle beyond that call.
//
// COM: the bridge object is created in the calling thread's apartment. The
// library never initialises COM; the caller's thread must have done so
// (CoCreateInstance answers CO_E_NOTINITIALIZED otherwise, and that is what
// the query returns). COM errors come back as HRESULTs and are returned as
// such: nothing is thrown.
#pragma once
#include <windows.h>

class CClientcrvwmiex {
 public:
  // Fills m_szServicePath and m_hrService (a service-manager lookup). Cannot fail.
  CClientcrvwmiex() noexcept;
  CClientcrvwmiex(const CClientcrvwmiex&) = delete;
  CClientcrvwmiex& operator=(const CClientcrvwmiex&) = delete;
  virtual ~CClientcrvwmiex();

  // One firmware call: creates the bridge object, calls its crvExecMethodEx
  // with dwSizeIn request bytes from lpDataIn (null when dwSizeIn is 0) and a
  // reply array of dwSizeOut elements, copies the reply into lpDataOut
  // (dwSizeOut bytes), releases the object and destroys both arrays.
  // lpdwRetCode receives the firmware's return code from the bridge; the
  // caller presets it (the library's callers preset 0xFFFF). Results:
  // - the creation step's HRESULT when the class is not registered or the
  //   bridge cannot be started, the return code keeping its preset;
  // - E_FAIL when the object does not offer IcrvCallBios;
  // - otherwise the bridge method's HRESULT. After a failure lpDataOut is
  //   untouched. After a success whose reply is not a byte array of exactly
  //   dwSizeOut elements the return code is 3 and lpDataOut is untouched.
  // E_INVALIDARG for a null return-code pointer, or a null data pointer with
  // a nonzero size; nothing is created then.
  HRESULT crvExecMethodEx(ULONG dwCmd, ULONG dwType, ULONG dwSizeIn, ULONG dwSizeOut, ULONG* lpdwRetCode,
                          const BYTE* lpDataIn, BYTE* lpDataOut) noexcept;

  // Writes the maker's shared folder, "<Program Files>\Corvane\Shared\", into
  // buffer (dwSize characters, terminator included). The library is 32-bit,
  // so on 64-bit Windows %ProgramFiles% is the 32-bit program folder.
  // S_OK; E_FAIL for a null buffer or a failed expansion; 0x8007007A when the
  // expansion does not fit (buffer then holds the empty text) or an appended
  // part does not (buffer then holds the text cut at dwSize - 1 characters).
  static HRESULT crvGetCorvaneSharedDir(DWORD dwSize, LPWSTR buffer) noexcept;

  // TRUE when a Windows service of that name exists (the local service
  // control manager opens it for SERVICE_QUERY_CONFIG); FALSE when it does
  // not, when the manager cannot be opened, or for a null name.
  static BOOL IsInstalled(LPCWSTR lpszServiceName) noexcept;

  // Records for the object's users; crvExecMethodEx calls the bridge
  // whatever they hold.
  WCHAR m_szServicePath[MAX_PATH];  // the shared folder and "crvwmiex.exe", cut at 259 characters
  HRESULT m_hrService;              // S_OK when the service "crvwmiex" existed at construction, else E_FAIL
};
