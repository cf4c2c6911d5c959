// export_scaling: whether velctl export is linear in the actions of the
// user's Local database: the cost per action of an export of 10,000 actions
// against the cost per action of an export of 1,000, measured in one run,
// each without the cost of an export of none (the program's start, the
// library's load, the file's creation):
//   ((T10000 - T0) / 10000) / ((T1000 - T0) / 1000)
// where Tn is the time of one "velctl export FILE" with n stored actions of
// eleven values each (the record's fields). 1.00 is linear; the target is
// 1.10 or less. Each size is stored once and exported in several rounds;
// Tn is the median of its rounds.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench.h"
#include "bench_registry.h"
#include "vel_test.h"

namespace {

// n actions in the user's Default scheme, every field of the record set.
void StoreActions(DWORD n) {
  vel::test::ResetProductKeys();
  const DWORD number = 7;
  const std::wstring text = L"Presentation settings";
  for (DWORD id = 1; id <= n; ++id) {
    const std::wstring key = velbench::ActionKey(id);
    HKEY created = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created,
                          nullptr) != ERROR_SUCCESS) {
      continue;
    }
    for (const wchar_t* name : {L"Name", L"Icon", L"Assignment", L"AssignmentDisplay", L"szActionDll"}) {
      ::RegSetValueExW(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    for (const wchar_t* name : {L"Alias", L"Flags", L"IconId", L"AltIconId", L"HelpId", L"IDS"}) {
      ::RegSetValueExW(created, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    ::RegCloseKey(created);
  }
}

double ExportScaling(const velbench::Options& options) {
  vel::test::TempDir folder;
  const std::wstring velctl = vel::test::ExeDir() + L"\\velctl.exe";
  const std::wstring arguments = L"export \"" + folder.path() + L"\\settings.reg\"";
  auto time_export = [&] {
    return velbench::Ticks(1, [&] {
      const auto run = vel::test::RunCapture(velctl, arguments);
      if (!run || run->exit_code != 0) std::fprintf(stderr, "velbench: velctl export failed\n");
    });
  };
  // Each size's median time of one export; an export of 10,000 actions takes
  // seconds under Wine, so at most 3 rounds are counted.
  velbench::Options few = options;
  if (few.rounds > 3) few.rounds = 3;
  auto median_time = [&](DWORD n) {
    StoreActions(n);
    return velbench::MedianOfRounds(few, time_export);
  };
  const double none = median_time(0);
  const double small = median_time(1000);
  const double large = median_time(10000);
  vel::test::ResetProductKeys();
  const double per_small = (small - none) / 1000;
  const double per_large = (large - none) / 10000;
  return per_small > 0 ? per_large / per_small : 0.0;
}

} // namespace

VELBENCH_FIGURE("export_scaling", ExportScaling);
