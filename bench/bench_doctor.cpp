// doctor_scaling: whether velctl doctor is linear in the actions it checks:
// its cost per action at 10,000 actions against its cost per action at
// 1,000, in one run. A run's cost of N actions is the time of `velctl --json
// doctor` over an installation whose Global database holds N actions more
// than the small one it starts from, less the time over that one (the
// program's start, the library's load, the other checks): the figure is
// ((T10000 - T0) / 10000) / ((T1000 - T0) / 1000). 1.00 is linear; more
// grows faster. The actions name one action library of the install folder
// (the test fake), as the product's actions share a few. Every round runs
// the doctor over each size once, the actions added or removed in between
// (velbench::ScalingRatio), and gives the round's ratio.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench.h"
#include "bench_fakes.h"
#include "bench_registry.h"
#include "vel_test.h"

namespace {

constexpr DWORD kFirstId = 100000;
constexpr DWORD kSmall = 1000;
constexpr DWORD kLarge = 10000;

// Actions from kFirstId + from up to kFirstId + to, each naming Ops.dll;
// volatile keys (velbench::StoreVolatileAction).
void AddActions(DWORD from, DWORD to) {
  const std::wstring library = L"Ops.dll";
  for (DWORD id = kFirstId + from; id < kFirstId + to; ++id) {
    const std::wstring name = L"Action " + std::to_wstring(id);
    velbench::StoreVolatileAction(HKEY_LOCAL_MACHINE, id, [&](HKEY action) {
      ::RegSetValueExW(action, L"szActionDll", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                       static_cast<DWORD>(library.size() * sizeof(wchar_t)));
      ::RegSetValueExW(action, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       static_cast<DWORD>(name.size() * sizeof(wchar_t)));
    });
  }
}

// The time of one doctor run over an installation of `actions` Global
// actions, in counter ticks.
double DoctorRun(DWORD actions) {
  const std::wstring velctl = vel::test::ExeDir() + L"\\velctl.exe";
  const std::string expected = "The Global action database holds " + std::to_string(actions) + " actions";
  return velbench::Ticks(1, [&] {
    const auto run = vel::test::RunCapture(velctl, L"--json doctor", 600000);
    if (!run || run->out.find(expected) == std::string::npos) {
      std::fprintf(stderr, "velbench: velctl doctor did not report %s:\n%s\n", expected.c_str(),
                   run ? (run->out + run->err).c_str() : "(no run)");
    }
  });
}

double DoctorScaling(const velbench::Options& options) {
  vel::test::ResetProductKeys();
  vel::test::TempDir install;
  velbench::PlaceFake(install.path(), L"Ops.dll");
  velbench::PlaceInitLibraries(install.path());
  velbench::PlaceFake(install.path(), L"KeyPush.dll", L"fake_keypush");
  vel::test::WriteString(HKEY_LOCAL_MACHINE, velbench::kProductKey, L"InstalledLocation", install.path());
  // The small installation the figure starts from, and the two larger ones.
  const unsigned sizes[] = {10, 10 + kSmall, 10 + kLarge};
  AddActions(0, sizes[0]);
  unsigned actions = sizes[0];
  std::map<unsigned, double> last;  // each size's time in the last round
  const double ratio = velbench::ScalingRatio(
      options, sizes,
      [&actions](unsigned from, unsigned to) {
        if (to > from) {
          AddActions(from, to);
        } else {
          velbench::RemoveActions(HKEY_LOCAL_MACHINE, kFirstId + to, kFirstId + from);
        }
        actions = to;
      },
      [&] { return last[actions] = DoctorRun(actions); });
  vel::test::ResetProductKeys();

  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const double us = 1e6 / static_cast<double>(frequency.QuadPart);
  const double base = last[sizes[0]];
  std::printf("doctor_scaling: a run %.0f ms; per action %.1f us at 1,000, %.1f us at 10,000 (the last round)\n",
              base * us / 1000, (last[sizes[1]] - base) / kSmall * us, (last[sizes[2]] - base) / kLarge * us);
  return ratio;
}

} // namespace

VELBENCH_FIGURE("doctor_scaling", DoctorScaling);
