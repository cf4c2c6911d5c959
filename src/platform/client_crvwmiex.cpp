#include "platform/client_crvwmiex.h"

#include <ole2.h>
#include <oleauto.h>

#include "common/owners.h"
#include "common/status.h"
#include "common/text.h"
#include "platform/crvcallbios.h"
#include "platform/firmware_query.h"

namespace {

constexpr wchar_t kServiceName[] = L"crvwmiex";
constexpr wchar_t kServiceFile[] = L"crvwmiex.exe";
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;  // 0x2011
static_assert(kByteArray == 0x2011, "byte arrays travel as VT_ARRAY | VT_UI1");
static_assert(CLSCTX_ALL == 0x17, "the bridge may be in process or a local server");

// The number of elements of a one-dimensional array, or -1 for another shape.
LONGLONG ElementCount(SAFEARRAY* array) noexcept {
  if (::SafeArrayGetDim(array) != 1 || ::SafeArrayGetElemsize(array) != 1) return -1;
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper))) return -1;
  return static_cast<LONGLONG>(upper) - lower + 1;
}

// Copies the reply array's elements into out. A reply that is no byte
// array of exactly size elements sets the return code to 3 and copies
// nothing; an element that cannot be read leaves its byte as it was.
void CopyReply(const VARIANT& reply, ULONG size, ULONG* ret_code, BYTE* out) noexcept {
  SAFEARRAY* array = V_VT(&reply) == kByteArray ? V_ARRAY(&reply) : nullptr;
  if (array == nullptr || ElementCount(array) != static_cast<LONGLONG>(size)) {
    *ret_code = vel::firmware::kReturnCodeWrongLength;
    return;
  }
  for (ULONG i = 0; i < size; ++i) {
    LONG index = static_cast<LONG>(i);
    BYTE value = 0;
    if (SUCCEEDED(::SafeArrayGetElement(array, &index, &value))) out[i] = value;
  }
}

// Creates the bridge object and asks it for IcrvCallBios. A missing
// interface, at any step, is E_FAIL; any other failure is passed on.
HRESULT CreateBridge(vel::com_ptr<IcrvCallBios>& bios) noexcept {
  vel::com_ptr<IUnknown> unknown;
  HRESULT hr = ::CoCreateInstance(CLSID_crvCallBios, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.put_void());
  if (SUCCEEDED(hr)) hr = ::OleRun(unknown.get());
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IcrvCallBios, bios.put_void());
  return hr == E_NOINTERFACE ? E_FAIL : hr;
}

} // namespace

CClientcrvwmiex::CClientcrvwmiex() noexcept : m_szServicePath{}, m_hrService(S_OK) {
  crvGetCorvaneSharedDir(MAX_PATH, m_szServicePath);
  vel::text::Append(m_szServicePath, MAX_PATH, kServiceFile);
  if (!IsInstalled(kServiceName)) m_hrService = E_FAIL;
}

CClientcrvwmiex::~CClientcrvwmiex() = default;

HRESULT CClientcrvwmiex::crvGetCorvaneSharedDir(DWORD dwSize, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return E_FAIL;
  const DWORD expanded = ::ExpandEnvironmentStringsW(L"%ProgramFiles%", buffer, dwSize);
  if (expanded == 0) return E_FAIL;
  if (expanded > dwSize) {
    // The folder does not fit: leave no part of it, which could name another folder.
    if (dwSize > 0) buffer[0] = L'\0';
    return vel::kInsufficientBuffer;
  }
  for (const wchar_t* part : {L"\\Corvane", L"\\Shared", L"\\"}) {
    const HRESULT hr = vel::text::Append(buffer, dwSize, part);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

BOOL CClientcrvwmiex::IsInstalled(LPCWSTR lpszServiceName) noexcept {
  if (lpszServiceName == nullptr) return FALSE;
  vel::unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
  if (!manager) return FALSE;
  vel::unique_schandle service(::OpenServiceW(manager.get(), lpszServiceName, SERVICE_QUERY_CONFIG));
  return service ? TRUE : FALSE;
}

HRESULT CClientcrvwmiex::crvExecMethodEx(ULONG dwCmd, ULONG dwType, ULONG dwSizeIn, ULONG dwSizeOut,
                                         ULONG* lpdwRetCode, const BYTE* lpDataIn, BYTE* lpDataOut) noexcept {
  if (lpdwRetCode == nullptr || (dwSizeIn > 0 && lpDataIn == nullptr) || (dwSizeOut > 0 && lpDataOut == nullptr)) {
    return E_INVALIDARG;
  }
  HRESULT hr = S_OK;

  // Both arrays belong to their VARIANTs from the moment they are made, and
  // are destroyed with them on every path: the reply one is whichever array
  // the reply VARIANT holds when the call is over (a bridge may replace it).
  VARIANT request;
  VARIANT reply;
  ::VariantInit(&request);
  ::VariantInit(&reply);
  V_VT(&request) = kByteArray;
  V_ARRAY(&request) = nullptr;
  V_VT(&reply) = kByteArray;
  V_ARRAY(&reply) = nullptr;
  vel::scope_exit destroy_arrays([&]() noexcept {
    ::VariantClear(&reply);
    ::VariantClear(&request);
  });

  if (dwSizeIn > 0) {
    V_ARRAY(&request) = ::SafeArrayCreateVector(VT_UI1, 0, dwSizeIn);
    if (V_ARRAY(&request) != nullptr) {
      for (ULONG i = 0; i < dwSizeIn; ++i) {
        LONG index = static_cast<LONG>(i);
        BYTE value = lpDataIn[i];
        const HRESULT put = ::SafeArrayPutElement(V_ARRAY(&request), &index, &value);
        if (FAILED(put)) {
          hr = put;
          break;
        }
      }
    }
  }
  if (SUCCEEDED(hr) && dwSizeOut > 0) V_ARRAY(&reply) = ::SafeArrayCreateVector(VT_UI1, 0, dwSizeOut);

  // Released before the arrays are destroyed.
  vel::com_ptr<IcrvCallBios> bios;
  const HRESULT created = CreateBridge(bios);
  if (FAILED(created)) return created;

  hr = bios->crvExecMethodEx(dwCmd, dwType, dwSizeIn, dwSizeOut, lpdwRetCode, &request, &reply);
  if (SUCCEEDED(hr) && dwSizeOut > 0) CopyReply(reply, dwSizeOut, lpdwRetCode, lpDataOut);
  return hr;
}
