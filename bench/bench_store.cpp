// The action record store against the registry calls it makes, in the same run:
//   record_read_local  velGetActionDataStruct of an action the Local
//                      database holds, against its bare sequence: the
//                      existence test (open, close) and the ten value reads
//                      (each an open, a query and a close);
//   record_read_copy   the first-use copy: velGetActionDataStruct of an
//                      action only the Global database holds, against the
//                      Local existence test, the Global existence test, the
//                      ten Global reads and the ten Local writes (each a
//                      create, a set and a close). Before every call of
//                      either side, outside the timing, the Local key is
//                      removed again, so that every call copies.
// Both sides clear the caller's record the same way; nothing is cached.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench.h"
#include "bench_registry.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

constexpr DWORD kActionId = 8431;

PadRegButtonData SampleRecord() {
  PadRegButtonData record = {};
  PadData& d = record.padData;
  d.padButton.ulButtonOrdinal = kActionId;
  d.dwAlias = 0;
  d.dwFlags = 0x30005;
  d.dwIconId = 12;
  d.dwHelpId = 9001;
  wcscpy_s(d.szIcon, L"crvIcons.dll,12");
  wcscpy_s(d.szName, L"Mute the speakers");
  wcscpy_s(d.szAssignment, L"Fn+F3");
  wcscpy_s(d.szAssignmentDisplay, L"Fn + F3");
  wcscpy_s(d.szActionDll, L"RimOps.dll");
  return record;
}

// What a caller hands in: a cleared record with the action's ID.
void Clear(PadRegButtonData& record) {
  std::memset(&record, 0, sizeof record);
  record.padData.padButton.ulButtonOrdinal = kActionId;
}

// The caller's read: a cleared record, read from the Local database.
HRESULT ReadLocal(PadRegButtonData& record) {
  Clear(record);
  return velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", &record);
}

// Stores the sample record in database db alone and reads it as a caller
// would; whether it read back whole.
bool StoreAndReadBack(DWORD db, PadRegButtonData& record) {
  vel::test::ResetProductKeys();
  const PadRegButtonData stored = SampleRecord();
  velSetActionDataStruct(db, nullptr, &stored);
  return ReadLocal(record) == S_OK && std::memcmp(&record.padData, &stored.padData, sizeof stored.padData) == 0;
}

double RecordReadLocal(const velbench::Options& options) {
  PadRegButtonData record;
  if (!StoreAndReadBack(VEL_DATABASE_LOCAL, record)) {
    std::fprintf(stderr, "velbench: the Local record does not read back\n");
  }
  const std::wstring key = velbench::ActionKey(kActionId);
  auto ours = [&record] { ReadLocal(record); };
  auto bare = [&record, &key] {
    Clear(record);
    if (velbench::BareExists(HKEY_CURRENT_USER, key.c_str())) {
      velbench::BareReadRecord(HKEY_CURRENT_USER, key.c_str(), record.padData);
    }
  };
  const double ratio = velbench::MedianRatio(options, options.iterations * 2, ours, bare);
  vel::test::ResetProductKeys();
  return ratio;
}

double RecordReadCopy(const velbench::Options& options) {
  PadRegButtonData record;
  const std::wstring key = velbench::ActionKey(kActionId);
  if (!StoreAndReadBack(VEL_DATABASE_GLOBAL, record) || !velbench::BareExists(HKEY_CURRENT_USER, key.c_str())) {
    std::fprintf(stderr, "velbench: the first-use copy does not happen\n");
  }
  auto remove_local = [&key] { ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str()); };
  auto ours = [&record] { ReadLocal(record); };
  auto bare = [&record, &key] {
    Clear(record);
    if (velbench::BareExists(HKEY_CURRENT_USER, key.c_str())) return;
    if (!velbench::BareExists(HKEY_LOCAL_MACHINE, key.c_str())) return;
    velbench::BareReadRecord(HKEY_LOCAL_MACHINE, key.c_str(), record.padData);
    velbench::BareWriteRecord(HKEY_CURRENT_USER, key.c_str(), record.padData);
  };
  const double ratio = velbench::MedianRatioPrepared(options, options.iterations, remove_local, ours, bare);
  vel::test::ResetProductKeys();
  return ratio;
}

} // namespace

VELBENCH_FIGURE("record_read_local", RecordReadLocal);
VELBENCH_FIGURE("record_read_copy", RecordReadCopy);
