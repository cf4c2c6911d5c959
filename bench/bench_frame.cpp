// The registry primitives against the registry calls they make.
#include "bench.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

// Measures what a registry read through the library costs against the bare read of the same value,
// kept under a bench key that is removed afterwards.
constexpr wchar_t kKey[] = L"Software\\Corvane\\Corvane Vel\\Bench";

double RegistryRead(const velbench::Options& options) {
  const DWORD seed = 7;
  // Written once, outside the timing, so that both sides find the same four-byte value on every
  // call.
  PadServrSetRegistry(HKEY_CURRENT_USER, kKey, L"Value", REG_DWORD, reinterpret_cast<const BYTE*>(&seed), 4);
  auto ours = [] {
    DWORD value = 0, type = 0, size = sizeof value;
    PadServrGetRegistry(HKEY_CURRENT_USER, kKey, L"Value", &type, reinterpret_cast<BYTE*>(&value), &size);
  };
  auto bare = [] {
    DWORD value = 0, type = 0, size = sizeof value;
    vel::test::BareGetValue(HKEY_CURRENT_USER, kKey, L"Value", &type, reinterpret_cast<BYTE*>(&value), &size);
  };
  // A single read is short, so each side makes five times the usual calls: 1,000 per round at the
  // default 200.
  const double ratio = velbench::MedianRatio(options, options.iterations * 5, ours, bare);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel\\Bench");
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  return ratio;
}

} // namespace

VELBENCH_FIGURE("registry_read", RegistryRead);
