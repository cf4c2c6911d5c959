/*
 * Answers firmware-call queries as a COM object from the reply table, and supplies the class
 * factory that creates that object. A call to crvExecMethodEx goes through Answer, which records
 * the arguments with RecordCall, looks the query up with ReadReply, and writes the return code and
 * reply bytes into the caller's variables. Both classes take reference counting and QueryInterface
 * from ComObject and name their own interfaces through Offers. Two module-wide atomic counters,
 * read by CanUnload, track live objects (factories included) and factory locks.
 */
#include "call_bios.h"

#include <oleauto.h>

#include <atomic>
#include <new>

#include "common/owners.h"
#include "crvcallbios.h"
#include "reply_table.h"

namespace bridge {

namespace {

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// The array's element count, or kNoArray when the VARIANT holds no byte array.
DWORD Elements(const VARIANT* value) {
  // The type must be exactly kByteArray: a by-reference array (VT_BYREF) or an array of another
  // element type also gives kNoArray.
  if (value == nullptr || V_VT(value) != kByteArray || V_ARRAY(value) == nullptr) return kNoArray;
  LONG lower = 0;
  // These defaults give 0 elements if both bound calls leave them untouched. Bounds 0 and 127 give
  // 127 - 0 + 1 = 128.
  LONG upper = -1;
  ::SafeArrayGetLBound(V_ARRAY(value), 1, &lower);
  ::SafeArrayGetUBound(V_ARRAY(value), 1, &upper);
  return static_cast<DWORD>(upper - lower + 1);
}

// A missing array and an empty one both come back as an empty vector; Answer keeps them apart by
// storing Elements next to the bytes.
std::vector<BYTE> Bytes(const VARIANT* value) {
  std::vector<BYTE> bytes;
  const DWORD count = Elements(value);
  if (count == kNoArray) return bytes;
  LONG lower = 0;
  ::SafeArrayGetLBound(V_ARRAY(value), 1, &lower);
  // A safe array need not start at 0, so byte i sits at lower + i: with a lower bound of 1, i = 2
  // reads index 3.
  for (DWORD i = 0; i < count; ++i) {
    LONG index = lower + static_cast<LONG>(i);
    BYTE b = 0;
    ::SafeArrayGetElement(V_ARRAY(value), &index, &b);
    bytes.push_back(b);
  }
  return bytes;
}

// The type information of IcrvCallBios, from the type library this module embeds.
HRESULT LoadTypeInfo(ITypeInfo** info) {
  HMODULE self = nullptr;
  // The address of a function in this module finds the DLL or program that holds it. The reference
  // count is left unchanged, so the handle must not be freed.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LoadTypeInfo), &self)) {
    return HRESULT_FROM_WIN32(::GetLastError());
  }
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
  // A length equal to the buffer size means the path was cut off, so it is refused along with the
  // 0 of a failed call.
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  vel::com_ptr<ITypeLib> library;
  HRESULT hr = ::LoadTypeLibEx(path, REGKIND_NONE, library.put());
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(IID_IcrvCallBios, info);
}

// The reference count and the module's count of live objects, for a COM
// object with one interface (and IUnknown). Offers says which interfaces
// the object answers QueryInterface for.
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject() { ++g_objects; }
  // Must be virtual, because Release deletes the object through this base class.
  virtual ~ComObject() { --g_objects; }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !Offers(riid)) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete; the atomic
    // decrement lets just one thread see 0.
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual bool Offers(REFIID riid) const = 0;

 private:
  // Starts at 1 for the creator, who has to Release it.
  std::atomic<long> refs_{1};
};

class CallBios final : public ComObject<IcrvCallBios> {
 public:

  // IDispatch, through the type library.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return LoadTypeInfo(info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    vel::com_ptr<ITypeInfo> info;
    const HRESULT hr = LoadTypeInfo(info.put());
    if (FAILED(hr)) return hr;
    return ::DispGetIDsOfNames(info.get(), names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                      UINT* arg_error) override {
    vel::com_ptr<ITypeInfo> info;
    const HRESULT hr = LoadTypeInfo(info.put());
    if (FAILED(hr)) return hr;
    // DispInvoke unpacks the arguments by the type information and calls the method through the
    // interface, so late-bound callers reach the same code as direct ones.
    return ::DispInvoke(static_cast<IcrvCallBios*>(this), info.get(), id, flags, params, result, excep, arg_error);
  }

  // IcrvCallBios
  STDMETHODIMP crvExecMethodEx(ULONG dwCmd, ULONG dwType, ULONG dwSizeIn, ULONG dwSizeOut, ULONG* lpdwRetCode,
                               VARIANT* lpDataIn, VARIANT* lpDataOut) override {
    if (lpdwRetCode == nullptr || lpDataIn == nullptr || lpDataOut == nullptr) return E_POINTER;
    // Answer allocates vectors and strings, and a C++ exception must not cross a COM method, so
    // running out of memory becomes an HRESULT.
    try {
      return Answer(dwCmd, dwType, dwSizeIn, dwSizeOut, lpdwRetCode, lpDataIn, lpDataOut);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  static HRESULT Answer(ULONG cmd, ULONG type, ULONG size_in, ULONG size_out, ULONG* ret_code, VARIANT* in,
                        VARIANT* out) {
    Call call;
    call.size_in = size_in;
    call.size_out = size_out;
    // Read before anything is stored there, since the record keeps the value the caller passed in.
    call.return_code_in = *ret_code;
    call.request_type = V_VT(in);
    call.request_elements = Elements(in);
    call.reply_type = V_VT(out);
    call.reply_elements = Elements(out);
    call.request = Bytes(in);
    // Comes before the lookup, so unknown queries and calls answered with a failure are recorded
    // too.
    RecordCall(cmd, type, call);

    const std::optional<Reply> reply = ReadReply(cmd, type);
    if (!reply) {
      *ret_code = kUnknownQuery;
      return S_OK;
    }
    *ret_code = reply->return_code;
    if (FAILED(reply->result)) return reply->result;

    if (reply->elements) {
      // A reply of another length than asked: a new array in place of the caller's.
      SAFEARRAY* fresh = ::SafeArrayCreateVector(VT_UI1, 0, *reply->elements);
      // The new array is created before the caller's is cleared, so on this exit the caller's
      // VARIANT is still as it was.
      if (fresh == nullptr) return E_OUTOFMEMORY;
      ::VariantClear(out);
      V_VT(out) = kByteArray;
      V_ARRAY(out) = fresh;
    }
    // Counted afresh, because the array may just have been replaced. The shorter side ends the
    // loop: 128 elements and 4 reply bytes write elements 0 to 3 and leave the other 124 alone.
    const DWORD count = Elements(out);
    if (count != kNoArray) {
      LONG lower = 0;
      ::SafeArrayGetLBound(V_ARRAY(out), 1, &lower);
      for (DWORD i = 0; i < count && i < reply->bytes.size(); ++i) {
        LONG index = lower + static_cast<LONG>(i);
        BYTE b = reply->bytes[i];
        ::SafeArrayPutElement(V_ARRAY(out), &index, &b);
      }
    }
    return reply->result;
  }

  // IcrvCallBios and IDispatch, unless the reply table refuses them.
  bool Offers(REFIID riid) const override {
    // The switch is read from the registry at each request for one of these two interfaces; other
    // IDs fail before that read.
    return (IsEqualIID(riid, IID_IcrvCallBios) || IsEqualIID(riid, IID_IDispatch)) && !RefusesInterface();
  }
};

class Factory final : public ComObject<IClassFactory> {
 public:

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CallBios* object = new (std::nothrow) CallBios();
    if (object == nullptr) return E_OUTOFMEMORY;
    // On success the object holds two references and the Release below leaves the caller's. On
    // refusal that Release drops the only one and destroys the object.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ++g_locks;
    } else {
      --g_locks;
    }
    return S_OK;
  }

 private:
  bool Offers(REFIID riid) const override { return IsEqualIID(riid, IID_IClassFactory); }
};

} // namespace

IClassFactory* NewClassFactory() noexcept { return new (std::nothrow) Factory(); }

bool CanUnload() noexcept { return g_objects == 0 && g_locks == 0; }

} // namespace bridge
