// doctor_scaling: whether velctl doctor is linear in the actions it checks:
// its cost per action at 10,000 actions against its cost per action at
// 1,000, in one run. A run's cost of N actions is the time of `velctl --json
// doctor` over an installation whose Global database holds N actions more
// than the small one it starts from, less the time over that one (the
// program's start, the library's load, the other checks): the figure is
// ((T10000 - T0) / 10000) / ((T1000 - T0) / 1000). 1.00 is linear; more
// grows faster. The actions name one action library of the install folder
// (the test fake), as the product's actions share a few. Each T is the
// median of the rounds' runs, the three installations measured one after the
// other.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench.h"
#include "bench_fakes.h"
#include "bench_registry.h"
#include "vel_test.h"

namespace {

constexpr DWORD kFirstId = 100000;
constexpr DWORD kSmall = 1000;
constexpr DWORD kLarge = 10000;

// Actions from kFirstId + from up to kFirstId + to, each naming Ops.dll.
void AddActions(DWORD from, DWORD to) {
  const std::wstring library = L"Ops.dll";
  for (DWORD id = kFirstId + from; id < kFirstId + to; ++id) {
    const std::wstring key = velbench::ActionKey(id);
    const std::wstring name = L"Action " + std::to_wstring(id);
    velbench::BareWrite(HKEY_LOCAL_MACHINE, key.c_str(), L"szActionDll", REG_SZ, library.c_str(),
                        static_cast<DWORD>(library.size() * sizeof(wchar_t)));
    velbench::BareWrite(HKEY_LOCAL_MACHINE, key.c_str(), L"Name", REG_SZ, name.c_str(),
                        static_cast<DWORD>(name.size() * sizeof(wchar_t)));
  }
}

std::string g_expected;  // what the runs' reports must hold: the Global database's count

// The time of one doctor run, in counter ticks.
double DoctorRun() {
  const std::wstring velctl = vel::test::ExeDir() + L"\\velctl.exe";
  return velbench::Ticks(1, [&] {
    const auto run = vel::test::RunCapture(velctl, L"--json doctor", 600000);
    if (!run || run->out.find(g_expected) == std::string::npos) {
      std::fprintf(stderr, "velbench: velctl doctor did not report %s:\n%s\n", g_expected.c_str(),
                   run ? (run->out + run->err).c_str() : "(no run)");
    }
  });
}

double Measure(const velbench::Options& options, DWORD actions) {
  g_expected = "The Global action database holds " + std::to_string(actions) + " actions";
  return velbench::MedianOfRounds(options, DoctorRun);
}

double DoctorScaling(const velbench::Options& options) {
  vel::test::ResetProductKeys();
  vel::test::TempDir install;
  velbench::PlaceFake(install.path(), L"Ops.dll");
  velbench::PlaceInitLibraries(install.path());
  velbench::PlaceFake(install.path(), L"KeyPush.dll", L"fake_keypush");
  vel::test::WriteString(HKEY_LOCAL_MACHINE, velbench::kProductKey, L"InstalledLocation", install.path());
  AddActions(0, 10);  // the small installation the figure starts from

  const double base = Measure(options, 10);
  AddActions(10, 10 + kSmall);
  const double small = Measure(options, 10 + kSmall);
  AddActions(10 + kSmall, 10 + kLarge);
  const double large = Measure(options, 10 + kLarge);
  vel::test::ResetProductKeys();

  const double per_small = (small - base) / kSmall;
  const double per_large = (large - base) / kLarge;
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const double us = 1e6 / static_cast<double>(frequency.QuadPart);
  std::printf("doctor_scaling: a run %.0f ms; per action %.1f us at 1,000, %.1f us at 10,000\n", base * us / 1000,
              per_small * us, per_large * us);
  return per_small > 0 ? per_large / per_small : 0.0;
}

} // namespace

VELBENCH_FIGURE("doctor_scaling", DoctorScaling);
