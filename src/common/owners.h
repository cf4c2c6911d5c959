// Owners of Win32 resources: each releases its resource exactly once, on
// every path, when it goes out of scope. Move-only; get() hands out the
// resource, release() gives it up, reset() releases it now, put() releases
// it and hands out its address for a function that fills it.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>
#include <winsvc.h>

#include <cstdio>
#include <utility>

namespace vel {

// Traits give the resource type, its invalid value and how it is released.
template <typename Traits>
class unique_any {
 public:
  using type = typename Traits::type;

  unique_any() noexcept = default;
  explicit unique_any(type value) noexcept : value_(value) {}
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~unique_any() { reset(); }

  type get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::invalid(); }
  type release() noexcept { return std::exchange(value_, Traits::invalid()); }
  void reset(type value = Traits::invalid()) noexcept {
    if (value_ != Traits::invalid()) Traits::close(value_);
    value_ = value;
  }
  type* put() noexcept {
    reset();
    return &value_;
  }

 private:
  type value_ = Traits::invalid();
};

namespace detail {
template <typename T, void (*Close)(T)>
struct null_traits {
  using type = T;
  static T invalid() noexcept { return T(); }
  static void close(T value) noexcept { Close(value); }
};
template <void (*Close)(HANDLE)>
struct invalid_handle_traits {
  using type = HANDLE;
  static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE value) noexcept { Close(value); }
};
inline void CloseKey(HKEY key) noexcept { ::RegCloseKey(key); }
inline void CloseHandleValue(HANDLE handle) noexcept { ::CloseHandle(handle); }
inline void ReleaseModule(HMODULE module) noexcept { ::FreeLibrary(module); }
inline void CloseFind(HANDLE find) noexcept { ::FindClose(find); }
inline void FreeGlobal(HGLOBAL block) noexcept { ::GlobalFree(block); }
inline void CloseService(SC_HANDLE service) noexcept { ::CloseServiceHandle(service); }
inline void DestroySafeArray(SAFEARRAY* array) noexcept { ::SafeArrayDestroy(array); }
inline void FreeSidValue(PSID sid) noexcept { ::FreeSid(sid); }
inline void CloseStream(std::FILE* file) noexcept { std::fclose(file); }
inline void FreeLocal(HLOCAL block) noexcept { ::LocalFree(block); }
} // namespace detail

using unique_hkey = unique_any<detail::null_traits<HKEY, detail::CloseKey>>;
using unique_handle = unique_any<detail::null_traits<HANDLE, detail::CloseHandleValue>>;
// A file handle, whose invalid value is INVALID_HANDLE_VALUE rather than null.
using unique_hfile = unique_any<detail::invalid_handle_traits<detail::CloseHandleValue>>;
using unique_hfind = unique_any<detail::invalid_handle_traits<detail::CloseFind>>;
using unique_hmodule = unique_any<detail::null_traits<HMODULE, detail::ReleaseModule>>;
using unique_hglobal = unique_any<detail::null_traits<HGLOBAL, detail::FreeGlobal>>;
using unique_schandle = unique_any<detail::null_traits<SC_HANDLE, detail::CloseService>>;
using unique_safearray = unique_any<detail::null_traits<SAFEARRAY*, detail::DestroySafeArray>>;
using unique_sid = unique_any<detail::null_traits<PSID, detail::FreeSidValue>>;
using unique_file = unique_any<detail::null_traits<std::FILE*, detail::CloseStream>>;
// A block the system allocated with LocalAlloc for the caller (a converted security descriptor).
using unique_hlocal = unique_any<detail::null_traits<HLOCAL, detail::FreeLocal>>;

// A zero-filled array of n trivially copyable elements on the process heap.
// Allocation never throws: allocate() answers false when memory runs out.
// (The library is built without exceptions: see src/CMakeLists.txt.)
template <typename T>
class heap_array {
 public:
  heap_array() noexcept = default;
  heap_array(const heap_array&) = delete;
  heap_array& operator=(const heap_array&) = delete;
  ~heap_array() { reset(); }

  bool allocate(size_t count) noexcept {
    reset();
    if (count == 0) return true;
    if (count > static_cast<size_t>(-1) / sizeof(T)) return false;
    data_ = static_cast<T*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(T)));
    if (data_ == nullptr) return false;
    size_ = count;
    return true;
  }
  void reset() noexcept {
    if (data_ != nullptr) ::HeapFree(::GetProcessHeap(), 0, data_);
    data_ = nullptr;
    size_ = 0;
  }
  T* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  T& operator[](size_t i) const noexcept { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

// A COM interface pointer that holds one reference.
template <typename I>
class com_ptr {
 public:
  com_ptr() noexcept = default;
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~com_ptr() { reset(); }

  I* get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void reset(I* p = nullptr) noexcept {
    if (p_ != nullptr) p_->Release();
    p_ = p;
  }
  I** put() noexcept {
    reset();
    return &p_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

 private:
  I* p_ = nullptr;
};

// Runs a cleanup when the scope ends, for the odd resource without an owner type.
template <typename F>
class scope_exit {
 public:
  explicit scope_exit(F f) noexcept : f_(std::move(f)) {}
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;
  ~scope_exit() {
    if (armed_) f_();
  }
  void dismiss() noexcept { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

} // namespace vel
