// Whole action records through the exports: the layout, the read order, the
// first-use copy into the Local database, failures of writes.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store_test.h"

namespace vel::test {
namespace {

// Writes and reads whole action records through the exports and compares them with the registry
// values beneath. Database 1 is Local under HKCU and 2 is Global under HKLM. Reading an action
// that only Global has fills the caller's record and also stores it in Local, so the first read
// changes what later reads find, and the tests depend on that order. Helpers from the store
// fixture make a key fail or deny access for the length of a block. These names are the complete
// set of values that a plain record must leave in its key.
const std::vector<std::wstring> kTenValues = {L"Assignment", L"szActionDll", L"Name",      L"Icon",  L"AssignmentDisplay",
                                              L"Alias",      L"Flags",       L"IconId",    L"AltIconId", L"HelpId"};

// Compares the same byte range in two records. The tests use it for parts that an export must not
// touch, which a comparison of fields would miss.
bool SameBytes(const void* a, const void* b, size_t offset, size_t size) {
  return std::memcmp(static_cast<const BYTE*>(a) + offset, static_cast<const BYTE*>(b) + offset, size) == 0;
}

// Works on a copy and sorts it, because the registry promises no order for value names and only
// the set matters.
std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class ActionRecord : public ProductKeysTest {};

// A null scheme must end up under the key of the scheme named "Default", in whichever root the
// database number selects. The three cases cover both roots and one named scheme.
TEST_F(ActionRecord, WrittenRecordIsStoredAsTenValuesAndReadBackFieldByField) {
  struct Case {
    DWORD db;
    const wchar_t* scheme;
    HKEY root;
    const wchar_t* key_scheme;
  };
  const Case cases[] = {
      {1, nullptr, HKEY_CURRENT_USER, L"Default"},
      {2, L"Default", HKEY_LOCAL_MACHINE, L"Default"},
      {1, L"Presenter", HKEY_CURRENT_USER, L"Presenter"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ResetProductKeys();
    const PadRegButtonData written = DistinctRecord<PadRegButtonData>(8420);
    // This copy lets the test show that the export leaves the caller's record alone, padding
    // included, since the whole struct is compared.
    const PadRegButtonData before = written;
    ASSERT_EQ(velSetActionDataStruct(c.db, c.scheme, &written), S_OK) << i;
    EXPECT_EQ(std::memcmp(&written, &before, sizeof written), 0) << i << ": the record is only read";

    const std::wstring key = ActionKey(8420, c.key_scheme);
    // The comparison is exact, so an extra value such as IDS, which belongs to the longer record,
    // would fail here.
    EXPECT_EQ(Sorted(ValueNames(c.root, key)), Sorted(kTenValues)) << i;
    EXPECT_EQ(ReadString(c.root, key, L"Name"), L"Mute the speakers") << i;
    EXPECT_EQ(ReadString(c.root, key, L"szActionDll"), L"crvMute.dll") << i;
    EXPECT_EQ(ReadDword(c.root, key, L"IconId"), 12u) << i;
    // The record has one icon number and it is stored under both names, so AltIconId must equal
    // IconId.
    EXPECT_EQ(ReadDword(c.root, key, L"AltIconId"), 12u) << i;
    EXPECT_EQ(ReadDword(c.root, key, L"Flags"), 0x30005u) << i;
    EXPECT_EQ(ReadValue(c.root, key, L"Alias")->type, static_cast<DWORD>(REG_DWORD)) << i;
    EXPECT_EQ(ReadValue(c.root, key, L"Icon")->type, static_cast<DWORD>(REG_SZ)) << i;

    // The record starts full of marker bytes, so a field that the read forgets shows up as a
    // difference, and the ranges it must leave alone can be compared with the copy taken here.
    PadRegButtonData read = SentinelRecord(8420);
    const PadRegButtonData untouched = read;
    ASSERT_EQ(velGetActionDataStruct(c.db, c.scheme, &read), S_OK) << i;
    for (const FieldAt& f : kRecordFields) {
      if (f.text) {
        EXPECT_EQ(TextAt(&read, f.offset), TextAt(&written, f.offset)) << i << " " << f.name;
      } else {
        EXPECT_EQ(NumberAt(&read, f.offset), NumberAt(&written, f.offset)) << i << " " << f.name;
      }
    }
    EXPECT_TRUE(SameBytes(&read, &untouched, 0, 24)) << i << ": size field, bytes 4 to 15, ID and flag word";
    // A text field beyond the characters read and the terminator placed
    // after them keeps what it held. (The registry stored a terminator of its
    // own after "Name": the record's text was terminated, as Windows NT does.)
    const size_t stored_chars = ReadValue(c.root, key, L"Name")->data.size() / 2;
    // The stored length includes the terminator: "Mute the speakers" has 17 characters, so 18 are
    // stored.
    EXPECT_EQ(stored_chars, wcslen(written.padData.szName) + 1) << i;
    // The name field starts at byte 560 and ends at 1080. After the 18 characters read comes one
    // more terminator, so for this name the written part ends at 560 + 2 * 19 = 598, and the 482
    // bytes from there on must keep their markers.
    const size_t name_end = 560 + 2 * (stored_chars + 1);
    EXPECT_TRUE(SameBytes(&read, &untouched, name_end, 1080 - name_end)) << i;
  }
}

TEST_F(ActionRecord, ExRecordWritesIdsAfterTheTenValues) {
  PadRegButtonDataEx written = DistinctRecord<PadRegButtonDataEx>(8420);
  // A number that differs from the record's other contents, so the value found under IDS can only
  // have come from this field.
  written.dwIDS = 687;
  ASSERT_EQ(velSetActionDataStructEx(2, nullptr, &written), S_OK);
  std::vector<std::wstring> eleven = kTenValues;
  eleven.push_back(L"IDS");
  EXPECT_EQ(Sorted(ValueNames(HKEY_LOCAL_MACHINE, ActionKey(8420))), Sorted(eleven));
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"IDS"), 687u);
}

// When both values exist, AltIconId wins, even over a different IconId. When neither exists, the
// field keeps what the caller had in it, here the marker 0xBDBDBDBD, and the read still succeeds.
TEST_F(ActionRecord, AltIconIdReplacesIconIdWhenPresent) {
  struct Case {
    const char* name;
    std::optional<DWORD> icon_id, alt_icon_id;
    DWORD read;
  };
  const Case cases[] = {
      {"IconId only", 3, std::nullopt, 3},
      {"both", 3, 7, 7},
      {"AltIconId only", std::nullopt, 7, 7},
      {"neither", std::nullopt, std::nullopt, 0xBDBDBDBD},
  };
  for (const Case& c : cases) {
    ResetProductKeys();
    // A Name alone makes the action exist. Without it the case that has neither icon value would
    // fail as a missing action before the icon rule came into play.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Name", L"n"), ERROR_SUCCESS);
    if (c.icon_id) WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"IconId", *c.icon_id);
    if (c.alt_icon_id) WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"AltIconId", *c.alt_icon_id);
    PadRegButtonData r = SentinelRecord(8420);
    ASSERT_EQ(velGetActionDataStruct(2, nullptr, &r), S_OK) << c.name;
    EXPECT_EQ(r.padData.dwIconId, c.read) << c.name;
    // Written back, both values carry the number read.
    ASSERT_EQ(velSetActionDataStruct(1, nullptr, &r), S_OK) << c.name;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(8420), L"IconId"), c.read) << c.name;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(8420), L"AltIconId"), c.read) << c.name;
  }
}

TEST_F(ActionRecord, LocalReadOfAGlobalOnlyActionFillsTheRecordAndCopiesAllTenValues) {
  const std::wstring global = ActionKey(8420);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, global, L"Name", L"Mute"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, global, L"szActionDll", L"crvMute.dll"), ERROR_SUCCESS);
  // The 200 characters are more than the read accepts, which makes this value present but
  // unreadable, a different case from the values that are simply absent.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, global, L"Icon", std::wstring(200, L'i')), ERROR_SUCCESS);  // too long
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, global, L"Flags", 5), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, global, L"IconId", 3), ERROR_SUCCESS);
  const auto global_values = Sorted(ValueNames(HKEY_LOCAL_MACHINE, global));

  PadRegButtonData r = ClearedRecord(8420);
  r.dwSize = PAD_REG_BUTTON_DATA_SIZE;
  // The leading fields get recognisable contents so that the check of the first 24 bytes can tell
  // untouched from cleared.
  std::memset(r.reserved, 0x77, sizeof r.reserved);
  r.padData.padButton.ulShiftFlags = 0x00010002;
  const PadRegButtonData before = r;
  ASSERT_EQ(velGetActionDataStruct(1, nullptr, &r), S_OK);
  EXPECT_STREQ(r.padData.szName, L"Mute");
  EXPECT_STREQ(r.padData.szActionDll, L"crvMute.dll");
  EXPECT_STREQ(r.padData.szIcon, L"") << "a text beyond the read limit is not read";
  EXPECT_EQ(r.padData.dwFlags, 5u);
  EXPECT_EQ(r.padData.dwIconId, 3u);
  EXPECT_TRUE(SameBytes(&r, &before, 0, 24));

  // The Local database now holds all ten values; those the Global database
  // lacked (or that could not be read) come from the record as it stood.
  const std::wstring local = ActionKey(8420);
  // Global holds five values, but the copy is written from the record, so all ten appear. The
  // missing ones take the cleared record's empty texts and zeros.
  EXPECT_EQ(Sorted(ValueNames(HKEY_CURRENT_USER, local)), Sorted(kTenValues));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, local, L"Name"), L"Mute");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, local, L"AssignmentDisplay"), L"");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, local, L"Icon"), L"");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, local, L"HelpId"), 0u);
  // Global has no AltIconId; the 3 is the number read from IconId, stored under both names as in
  // any other write.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, local, L"AltIconId"), 3u);
  EXPECT_EQ(Sorted(ValueNames(HKEY_LOCAL_MACHINE, global)), global_values) << "the Global database is only read";

  // From now on the Local record is the one read.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, global, L"Name", L"Changed globally"), ERROR_SUCCESS);
  PadRegButtonData again = ClearedRecord(8420);
  ASSERT_EQ(velGetActionDataStruct(1, nullptr, &again), S_OK);
  EXPECT_STREQ(again.padData.szName, L"Mute");
}

TEST_F(ActionRecord, MissingActionGivesTheExistenceStatusAndCopiesNothing) {
  // One action exists only in Local and another only under a different Global scheme, so neither
  // may be found by the lookups below. A Global read does not fall back to Local, and a fallback
  // to Global stays within the scheme asked for.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, ActionKey(8421), L"Name", L"Local only"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8422, L"Other"), L"Name", L"other scheme"), ERROR_SUCCESS);
  // A scheme this long makes the key path too long for its buffer. That must give its own status,
  // so that a path that does not fit is not mistaken for a missing action.
  const std::wstring long_scheme(250, L's');
  const LookupCase cases[] = {
      {"Local, in neither database", 1, nullptr, 8420, kMissing},
      {"Global, only in the Local database", 2, nullptr, 8421, kMissing},
      {"Local, Global has it in another scheme", 1, nullptr, 8422, kMissing},
      {"Local, scheme of 250 characters", 1, long_scheme.c_str(), 8420, kCut},
      {"Global, scheme of 250 characters", 2, long_scheme.c_str(), 8420, kCut},
  };
  for (const LookupCase& c : cases) {
    PadRegButtonData r = SentinelRecord(c.id);
    const PadRegButtonData before = r;
    EXPECT_EQ(velGetActionDataStruct(c.db, c.scheme, &r), c.result) << c.name;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.name << ": the record is untouched";
  }
  // A failed lookup must not create a key as a side effect, because an empty Local key would hide
  // a Global action added later.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420)));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8422)));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ActionKey(8421)));
}

TEST_F(ActionRecord, KeyPathThatDoesNotFitFailsEveryWriteWithInsufficientBuffer) {
  const PadRegButtonData r = DistinctRecord<PadRegButtonData>(8420);
  PadRegButtonDataEx ex = DistinctRecord<PadRegButtonDataEx>(8420);
  const std::wstring scheme(250, L's');
  EXPECT_EQ(velSetActionDataStruct(1, scheme.c_str(), &r), kCut);
  EXPECT_EQ(velSetActionDataStructEx(2, scheme.c_str(), &ex), kCut);
  // Even the product key is absent, so the path is checked before any key is created and a
  // shortened path is never written to.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProduct));
}

// A write the registry refuses is reported: the record was not stored.
TEST_F(ActionRecord, WritesThatFailAreReportedAfterEveryWriteWasAttempted) {
  const PadRegButtonData r = DistinctRecord<PadRegButtonData>(8420);
  const PadRegButtonDataEx ex = DistinctRecord<PadRegButtonDataEx>(8420);
  {
    FailingRoot failing(HKEY_CURRENT_USER);
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(velSetActionDataStruct(1, nullptr, &r), E_FAIL);
    EXPECT_EQ(velSetActionDataStructEx(1, nullptr, &ex), E_FAIL);
    // With only HKCU failing, the same record still goes into HKLM, so the failure belongs to the
    // chosen database and is not remembered from the calls before.
    EXPECT_EQ(velSetActionDataStruct(2, nullptr, &r), S_OK) << "the Global database is not affected";
  }
  {
    FailingRoot failing(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(velSetActionDataStruct(2, nullptr, &r), E_FAIL);
    EXPECT_EQ(velSetActionDataStructEx(2, nullptr, &ex), E_FAIL);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
  // These ten values come from the successful Global write in the first block. The longer record
  // failed in the second block, so no IDS may have been added to them.
  EXPECT_EQ(Sorted(ValueNames(HKEY_LOCAL_MACHINE, ActionKey(8420))), Sorted(kTenValues));
}

TEST_F(ActionRecord, FirstUseCopyThatCannotBeStoredLeavesTheReadWholeAndTheLocalDatabaseWithoutTheAction) {
  const PadRegButtonData global = DistinctRecord<PadRegButtonData>(8420);
  ASSERT_EQ(velSetActionDataStruct(2, nullptr, &global), S_OK);
  {
    FailingRoot failing(HKEY_CURRENT_USER);
    ASSERT_TRUE(failing.ok());
    PadRegButtonData r = ClearedRecord(8420);
    // The read itself succeeded, so the caller gets S_OK and the full record; the copy that could
    // not be stored is not reported.
    EXPECT_EQ(velGetActionDataStruct(1, nullptr, &r), S_OK);
    EXPECT_STREQ(r.padData.szName, L"Mute the speakers");
    EXPECT_EQ(r.padData.dwHelpId, 9001u);
  }
  // No key at all may remain, not even an incomplete one, because the next read would take it for
  // the user's own record and stop looking in Global.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420)));
  // The next read copies again.
  PadRegButtonData r = ClearedRecord(8420);
  EXPECT_EQ(velGetActionDataStruct(1, nullptr, &r), S_OK);
  EXPECT_EQ(Sorted(ValueNames(HKEY_CURRENT_USER, ActionKey(8420))), Sorted(kTenValues));
}

// The first-use copy, and its removal when it cannot be stored whole, are
// for an action whose Local key is absent; a Local key that is there but
// cannot be read is the user's, and stays as it is.
TEST_F(ActionRecord, LocalActionThatCannotBeReadIsNeitherCopiedOverNorRemoved) {
  const PadRegButtonData global = DistinctRecord<PadRegButtonData>(8420);
  ASSERT_EQ(velSetActionDataStruct(2, nullptr, &global), S_OK);
  PadRegButtonData local = global;
  // The Local name differs from the Global one, so a copy written over it would be visible in the
  // final check.
  wcscpy_s(local.padData.szName, L"The user's own name");
  ASSERT_EQ(velSetActionDataStruct(1, nullptr, &local), S_OK);
  {
    DeniedKey denied(ActionKey(8420));
    ASSERT_TRUE(denied.ok());
    PadRegButtonData r = SentinelRecord(8420);
    const PadRegButtonData before = r;
    // The status is Win32 error 5 with only the top bit added, not 0x80070005 as
    // HRESULT_FROM_WIN32 would give it.
    EXPECT_EQ(velGetActionDataStruct(1, nullptr, &r), static_cast<HRESULT>(0x80000005))
        << "access denied, in top-bit form";
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "the record is untouched";
  }
  // The check waits until the block has ended, because the key cannot be read while access to it
  // is denied.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(8420), L"Name"), L"The user's own name");
  EXPECT_EQ(Sorted(ValueNames(HKEY_CURRENT_USER, ActionKey(8420))), Sorted(kTenValues));
}

TEST_F(ActionRecord, RemovedActionComesBackFromTheGlobalDatabaseOnTheNextRead) {
  PadRegButtonData global = DistinctRecord<PadRegButtonData>(8420);
  ASSERT_EQ(velSetActionDataStruct(2, nullptr, &global), S_OK);
  PadRegButtonData local = global;
  wcscpy_s(local.padData.szName, L"The user's own name");
  ASSERT_EQ(velSetActionDataStruct(1, nullptr, &local), S_OK);
  // Removal applies to the Local copy only: Global still has the action, and the read that follows
  // stores it in Local once more, now with Global's name and without the user's.
  ASSERT_EQ(velRemoveActionStruct(8420), S_OK);
  PadRegButtonData r = ClearedRecord(8420);
  ASSERT_EQ(velGetActionDataStruct(1, nullptr, &r), S_OK);
  EXPECT_STREQ(r.padData.szName, L"Mute the speakers");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(8420), L"Name"), L"Mute the speakers");
}

TEST_F(ActionRecord, NullRecordIsAnInvalidArgumentAndChangesNothing) {
  // Action 0 exists in Global so that a null record treated as ID 0 would find something and copy
  // it. The missing product key in HKCU at the end rules that out.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(0), L"Name", L"n"), ERROR_SUCCESS);
  EXPECT_EQ(velGetActionDataStruct(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(velSetActionDataStruct(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(velSetActionDataStructEx(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

TEST_F(ActionRecord, NoKeyStaysOpen) {
  const PadRegButtonData global = DistinctRecord<PadRegButtonData>(8420);
  ASSERT_EQ(velSetActionDataStruct(2, nullptr, &global), S_OK);
  // The baseline comes after one complete write, so whatever the process opens only once is
  // already counted.
  const size_t handles = CountOwnHandles();
  PadRegButtonData r = ClearedRecord(8420);
  velGetActionDataStruct(1, nullptr, &r);  // with the first-use copy
  velGetActionDataStruct(1, nullptr, &r);
  // The next read asks for an action that exists nowhere, then the write stores it. Together with
  // the two reads above, this covers the copy, the plain Local read, the failed lookup and the
  // write. Results are ignored because only the handles matter here.
  r.padData.padButton.ulButtonOrdinal = 1;
  velGetActionDataStruct(1, nullptr, &r);  // missing
  velSetActionDataStruct(1, nullptr, &r);
  EXPECT_EQ(CountOwnHandles(), handles);
}

} // namespace
} // namespace vel::test
