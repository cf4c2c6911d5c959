// export_scaling: whether velctl export is linear in the actions of the
// user's Local database: the cost per action of an export of 10,000 actions
// against the cost per action of an export of 1,000, measured in one run,
// each without the cost of an export of none (the program's start, the
// library's load, the file's creation):
//   ((T10000 - T0) / 10000) / ((T1000 - T0) / 1000)
// where Tn is the time of one "velctl export FILE" with n stored actions of
// eleven values each (the record's fields). 1.00 is linear; the target is
// 1.10 or less. Every round exports each size once, the actions added or
// removed in between (velbench::ScalingRatio), and gives the round's ratio.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench.h"
#include "bench_registry.h"
#include "store/record_fields.h"
#include "vel_test.h"

namespace {

// Actions from + 1 to `to` in the user's Default scheme, every field of the
// record (the store's table) set; volatile keys (velbench::StoreVolatileAction).
void StoreActions(DWORD from, DWORD to) {
  const DWORD number = 7;
  const std::wstring text = L"Presentation settings";
  for (DWORD id = from + 1; id <= to; ++id) {
    velbench::StoreVolatileAction(HKEY_CURRENT_USER, id, [&](HKEY action) {
      for (const vel::store::RecordField& field : vel::store::kRecordFields) {
        if (field.kind == vel::store::FieldKind::kText) {
          ::RegSetValueExW(action, field.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() * sizeof(wchar_t)));
        } else {
          ::RegSetValueExW(action, field.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        }
      }
    });
  }
}

double ExportScaling(const velbench::Options& options) {
  vel::test::ResetProductKeys();
  vel::test::TempDir folder;
  const std::wstring velctl = vel::test::ExeDir() + L"\\velctl.exe";
  const std::wstring arguments = L"export \"" + folder.path() + L"\\settings.reg\"";
  const unsigned sizes[] = {0, 1000, 10000};
  const double ratio = velbench::ScalingRatio(
      options, sizes,
      [](unsigned from, unsigned to) {
        if (to > from) {
          StoreActions(from, to);
        } else {
          velbench::RemoveActions(HKEY_CURRENT_USER, to + 1, from + 1);
        }
      },
      [&] {
        return velbench::Ticks(1, [&] {
          const auto run = vel::test::RunCapture(velctl, arguments);
          if (!run || run->exit_code != 0) std::fprintf(stderr, "velbench: velctl export failed\n");
        });
      });
  vel::test::ResetProductKeys();
  return ratio;
}

} // namespace

VELBENCH_FIGURE("export_scaling", ExportScaling);
