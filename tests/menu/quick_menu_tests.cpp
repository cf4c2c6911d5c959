// The user's quick menu through the DLL's exports: ReadVMenuData over stored
// lists, the entry rules on this machine, the hot key 425 from the firmware
// (the stand-in bridge), the 64-entry bound, when the default list takes a
// stored list's place, the default list under each Windows version Wine
// reports, WriteVMenuData and its failures, crvGetSystemBrand. Unless a case
// sets a key table, the firmware answers none: no hot key, no bezel button.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "menu_test.h"

namespace vel::test {
namespace {

class QuickMenu : public MenuTest {};

// Record 414 exists in both databases and 305 in the Global one alone, so entry 0 must come from
// the user's key and entry 1 from the machine's. The stored LastUserActionID of 414 differs from
// the 9000 the read reports, so the two can't be confused.
TEST_F(QuickMenu, ReadsTheStoredListAsFullRecords) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock", 77);
  PutAction(HKEY_LOCAL_MACHINE, 414, L"Mute");
  PutAction(HKEY_CURRENT_USER, 414, L"Mute (mine)");
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID", 414), ERROR_SUCCESS);
  StoreList({414, 305});
  GuardedMenu menu;
  ASSERT_EQ(ReadVMenuData(menu.get()), S_OK);
  EXPECT_EQ(menu.Entries(), (Ids{414, 305}));
  EXPECT_EQ(menu->dwLastUserActionID, 9000u) << "a read never gives the stored LastUserActionID";
  EXPECT_EQ(TextAt(&menu.entry(0), 560), L"Mute (mine)") << "the user's own record";
  EXPECT_EQ(TextAt(&menu.entry(1), 560), L"Lock");
  EXPECT_EQ(TextAt(&menu.entry(1), 2120), L"Lock.dll");
  EXPECT_EQ(menu.entry(1).dwIDS, 77u);
  for (size_t i = 0; i < 2; ++i) {
    // The caller's size field and bytes 4 to 15 stay; values the database
    // lacks are empty, not the caller's leftovers.
    EXPECT_EQ(menu.entry(i).dwSize, 0xBDBDBDBDu) << i;
    EXPECT_TRUE(std::all_of(std::begin(menu.entry(i).reserved), std::end(menu.entry(i).reserved),
                            [](BYTE b) { return b == 0xBD; }))
        << i;
    EXPECT_EQ(menu.entry(i).padData.padButton.ulShiftFlags, 0u) << i;
    EXPECT_EQ(menu.entry(i).padData.dwHelpId, 0u) << i;
    EXPECT_EQ(TextAt(&menu.entry(i), 28), L"") << i << ": Icon";
  }
  EXPECT_EQ(menu.entry(0).dwIDS, 0u);
  // The first read copied the Global record into the Local database, whole
  // and without the caller's fill.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"Name"), L"Lock");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"Icon"), L"");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(305), L"HelpId"), 0u);
  EXPECT_EQ(StoredList(), (Ids{414, 305})) << "a read leaves the stored list as it is";
  EXPECT_TRUE(menu.GuardIntact());
}

// The entry count is the value's size divided by four, rounded down: 6 bytes give 1 entry and
// leave 2 over, 7 bytes give 1 and leave 3. The registry type plays no part, so REG_SZ and
// REG_DWORD data are read as the same packed little-endian numbers.
TEST_F(QuickMenu, StoredValueForms) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD type;
    Ids want;
  };
  const BYTE lock[] = {0x31, 0x01, 0, 0};  // 305
  const BYTE mute[] = {0x9E, 0x01, 0, 0};  // 414
  auto bytes = [](std::initializer_list<const BYTE*> ids, std::vector<BYTE> tail = {}) {
    std::vector<BYTE> out;
    for (const BYTE* id : ids) out.insert(out.end(), id, id + 4);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  const Case cases[] = {
      {"6 bytes: one entry, the trailing 2 ignored", bytes({lock}, {0x9E, 0x01}), REG_BINARY, {305}},
      {"7 bytes", bytes({mute}, {1, 2, 3}), REG_BINARY, {414}},
      {"the type is not checked", bytes({mute, lock}), REG_SZ, {414, 305}},
      {"a REG_DWORD", bytes({lock}), REG_DWORD, {305}},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    PutGlobalActions({305, 414});
    StoreBytes(c.bytes, c.type);
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), S_OK) << c.name;
    EXPECT_EQ(menu.Entries(), c.want) << c.name;
    // Kept as stored (a text value may have gained a terminator on the way in).
    const auto kept = ReadValue(HKEY_CURRENT_USER, kProduct, kListValue);
    ASSERT_TRUE(kept.has_value()) << c.name;
    EXPECT_EQ(kept->type, c.type) << c.name;
    // The size check comes first because std::equal with these three iterators would read past the
    // end of a kept value that was shorter than the stored one.
    EXPECT_TRUE(kept->data.size() >= c.bytes.size() && std::equal(c.bytes.begin(), c.bytes.end(), kept->data.begin()))
        << c.name;
  }
}

// One stored list runs through each machine state, so differences between the results come from
// the board, the tool and the power. 0 and 8549 drop out in every case, the latter because the
// firmware reports no hot key; 8610 appears just for the Falun board with the tool present.
TEST_F(QuickMenu, EntryRulesOnThisMachine) {
  // The board families and the touch-settings tool are real here; the power
  // status is whatever Wine reports for this machine.
  SYSTEM_POWER_STATUS power = {};
  ASSERT_TRUE(::GetSystemPowerStatus(&power));
  // ACLineStatus is 1 on mains, 0 on battery and 255 when unknown, so an unknown state counts as
  // off mains here.
  const bool on_mains = power.ACLineStatus == 1;
  struct Case {
    const char* name;
    const wchar_t* board;  // SystemID; null: none
    bool tool;
    Ids want;
  };
  const Ids stored = {8549, 8543, 305, 8610, 8544, 0, 414};
  // On the Hollis board 8543 and 8544 depend on mains power. The expectation is picked at run time
  // because the test reads the power state and doesn't set it.
  const Ids hollis_want = on_mains ? Ids{8543, 305, 8544, 414} : Ids{305, 414};
  const Case cases[] = {
      {"no board", nullptr, false, {8543, 305, 8544, 414}},
      {"no board, the tool present", nullptr, true, {8543, 305, 8544, 414}},
      {"Grevik with the tool", L"10D3", true, {8543, 305, 8544, 414}},
      {"Hollis", L"34BE", true, hollis_want},
      {"Falun without the tool", L"251F", false, {8543, 305, 8544, 414}},
      {"Falun with the tool", L"251f", true, {8543, 305, 8610, 8544, 414}},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    PutGlobalActions({8549, 8543, 8544, 8610, 305, 414});
    StoreList(stored);
    if (c.board) StoreBoard(c.board);
    // Declared outside the if so that the tool outlives the read below. It is destroyed at the end
    // of the pass, which keeps the tool of the Hollis case out of "Falun without the tool".
    std::unique_ptr<TouchSettingsTool> tool;
    if (c.tool) {
      tool = std::make_unique<TouchSettingsTool>();
      ASSERT_TRUE(tool->ok()) << c.name;
    }
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), S_OK) << c.name;
    EXPECT_EQ(menu.Entries(), c.want) << c.name << (on_mains ? " (on mains)" : " (off mains)");
    EXPECT_EQ(StoredList(), stored) << c.name;
  }
}

// IDs 2000 to 2069 make 70 entries, each with a record, so nothing but the bound can stop the
// read. The menu must end at 2063.
TEST_F(QuickMenu, NeverFillsMoreThan64Entries) {
  Ids stored;
  for (DWORD id = 2000; id < 2070; ++id) stored.push_back(id);
  PutGlobalActions(stored);
  StoreList(stored);
  GuardedMenu menu;
  ASSERT_EQ(ReadVMenuData(menu.get()), S_OK);
  EXPECT_EQ(menu->dwNumEntries, 64u);
  EXPECT_EQ(menu.Entries(), Ids(stored.begin(), stored.begin() + 64));
  EXPECT_TRUE(menu.GuardIntact()) << "written past the 64th entry";
  // A read copies a Global record into the user's database, so a missing key for 2064 shows that
  // the read stopped there, rather than reading the record and dropping it.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(2064))) << "IDs after the 64th are not read";
}

// Brand 3 has a default list that would replace this one if the read judged it unreadable. One
// readable entry, 305, is enough to prevent that.
TEST_F(QuickMenu, AStoredListWithAReadableEntryIsKept) {
  // Its last entry has no record anywhere: the list stays and the entry is left out.
  StoreBrand(3);
  PutGlobalActions({305, 414});
  const Ids stored = {0, 305, 7777};
  StoreList(stored);
  GuardedMenu menu;
  EXPECT_EQ(ReadVMenuData(menu.get()), S_OK);
  EXPECT_EQ(menu.Entries(), (Ids{305}));
  EXPECT_EQ(StoredList(), stored);
}

// A skipped entry isn't an unreadable one. 8549 is skipped for want of hot key 425 and 8610 for
// want of the Falun board and its tool, so the menu is empty, yet the read succeeds and brand 3's
// default doesn't move in.
TEST_F(QuickMenu, AListOfSkippedEntriesIsKept) {
  StoreBrand(3);
  PutGlobalActions({305, 8549, 8610});
  for (const Ids& stored : {Ids{8549}, Ids{8610, 8549}}) {
    StoreList(stored);
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), S_OK) << stored.size();
    EXPECT_EQ(menu->dwNumEntries, 0u) << stored.size();
    EXPECT_EQ(menu->dwLastUserActionID, 9000u) << stored.size();
    EXPECT_EQ(StoredList(), stored) << stored.size();
  }
}

// The short list as brand 3 stores it here: no bezel button 8301 without a
// key table (8550 blanked), Windows newer than 2000 (8535 kept).
const Ids kShortHere = Blanked(kShortList, {7});

// A list that is missing, empty, or has an unreadable ID and no readable one is replaced by the
// brand's default, and the menu is filled again from that. Entries follow the default list's
// order: with records for 305 and 8530 alone, the menu is {305, 8530}.
TEST_F(QuickMenu, AnUnreadableOrEmptyListGivesWayToTheDefault) {
  struct Case {
    const char* name;
    std::optional<Ids> stored;  // nullopt: no value
    Ids records;                // Global records
    HRESULT result;
    Ids want;
    std::optional<Ids> stored_after;
  };
  const Case cases[] = {
      {"no list yet", std::nullopt, {305, 414}, S_OK, {305, 414}, kShortHere},
      {"an empty list", Ids{}, {305, 414}, S_OK, {305, 414}, kShortHere},
      {"no entry has a record", Ids{7777, 0, 7778}, {305, 8530}, S_OK, {305, 8530}, kShortHere},
      {"unreadable and skipped entries", Ids{8549, 7777}, {305}, S_OK, {305}, kShortHere},
      {"the default list has no record either", Ids{7777}, {}, E_FAIL, {}, kShortHere},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    StoreBrand(3);
    PutGlobalActions(c.records);
    if (c.stored) StoreList(*c.stored);
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), c.result) << c.name;
    EXPECT_EQ(menu.Entries(), c.want) << c.name;
    EXPECT_EQ(menu->dwLastUserActionID, 9000u) << c.name;
    // The default is stored even when the second fill fails: with no records at all the result is
    // E_FAIL, but kShortHere is in the registry afterwards.
    EXPECT_EQ(StoredList(), c.stored_after) << c.name;
  }
}

// With no default to fall back on, the structure shows how far the read got. If there was no list
// to begin with, it keeps the caller's fill; a list that was tried and rejected leaves an entry
// count of 0. In each case no list remains stored.
TEST_F(QuickMenu, WithoutAListOrADefaultNothingIsFilled) {
  struct Case {
    const char* name;
    std::optional<DWORD> brand;
    std::optional<Ids> stored;
    HRESULT result;
    bool untouched;
  };
  const Case cases[] = {
      {"no brand number", std::nullopt, std::nullopt, E_FAIL, true},
      {"a brand without a default list", 2, std::nullopt, E_FAIL, true},
      // The empty list is deleted; with no default to take its place the
      // first fill's status stands.
      {"an empty list, a brand without a default", 2, Ids{}, E_FAIL, false},
      {"an unreadable list, no brand number", std::nullopt, Ids{7777}, kMissing, false},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.brand) StoreBrand(*c.brand);
    if (c.stored) StoreList(*c.stored);
    // A readable record is in place in each case, so the failures stem from the lists and the
    // brand number and not from an empty database.
    PutGlobalActions({305});
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), c.result) << c.name;
    EXPECT_EQ(menu.Untouched(), c.untouched) << c.name;
    if (!c.untouched) {
      EXPECT_EQ(menu->dwNumEntries, 0u) << c.name;
    }
    EXPECT_EQ(StoredList(), std::nullopt) << c.name;
  }
}

TEST_F(QuickMenu, NullStructure) {
  StoreBrand(3);
  EXPECT_EQ(ReadVMenuData(nullptr), E_INVALIDARG);
  EXPECT_EQ(WriteVMenuData(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(StoredList(), std::nullopt) << "nothing built for a null structure";
}

// 8549 loses its stored place and goes to the end: {8549, 305} with hot key 425 gives {305, 8549},
// and two stored copies still give one entry. Without 425 it is left out. The appended entry also
// counts as menu content, so an empty or unreadable list isn't replaced by brand 3's default.
TEST_F(QuickMenu, HotKey425AppendsItsEntryOnce) {
  struct Case {
    const char* name;
    Ids stored;
    std::vector<WORD> hot_keys;
    Ids want;
    std::optional<Ids> stored_after;
  };
  const Case cases[] = {
      {"8549, 305 with 425", {8549, 305}, {0xE008, 425}, {305, 8549}, Ids{8549, 305}},
      {"8549, 305 without 425", {8549, 305}, {0xE008, 0xE009}, {305}, Ids{8549, 305}},
      {"8549 twice", {8549, 305, 8549}, {425}, {305, 8549}, Ids{8549, 305, 8549}},
      {"1425 contains 425", {305}, {1425}, {305, 8549}, Ids{305}},
      {"an empty list with 425 is kept", {}, {425}, {8549}, Ids{}},
      {"an unreadable list with 425 is kept", {7777}, {425}, {8549}, Ids{7777}},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    StoreBrand(3);
    PutGlobalActions({305, 8549});
    SetKeyTable(c.hot_keys, {305});
    StoreList(c.stored);
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), S_OK) << c.name;
    EXPECT_EQ(menu.Entries(), c.want) << c.name;
    EXPECT_EQ(StoredList(), c.stored_after) << c.name;
    // The count stays 1 with 8549 stored twice, so the key table isn't fetched again for each 8549
    // met in the list.
    EXPECT_EQ(CallCount(kKeyTable), 1u) << c.name << ": the firmware asked once";
  }
}

TEST_F(QuickMenu, HotKeyEntryWithoutARecordOrAnAnswer) {
  PutGlobalActions({305});
  StoreList({305});
  SetKeyTable({425}, {});
  GuardedMenu no_record;
  EXPECT_EQ(ReadVMenuData(no_record.get()), S_OK) << "the kept list's read";
  EXPECT_EQ(no_record.Entries(), (Ids{305}));
  // The firmware call fails: its status is not examined, the list is empty.
  PutGlobalActions({8549});
  // Record 8549 exists from here on and both replies still carry 425 in their table, so an
  // appended entry would mean that the table was used in spite of the failure.
  SetReply(kKeyTable, KeyTable({425}, {}), 0, E_FAIL);
  GuardedMenu failed;
  EXPECT_EQ(ReadVMenuData(failed.get()), S_OK);
  EXPECT_EQ(failed.Entries(), (Ids{305}));
  SetReply(kKeyTable, KeyTable({425}, {}), 1);
  GuardedMenu unanswered;
  EXPECT_EQ(ReadVMenuData(unanswered.get()), S_OK);
  EXPECT_EQ(unanswered.Entries(), (Ids{305}));
}

// The stored IDs run from 2000 up, so 63 of them end at 2062 and leave one slot for 8549, while 64
// end at 2063 and fill the menu. With no free slot the answer can't matter, and the firmware must
// not be asked.
TEST_F(QuickMenu, TheAppendedEntryNeedsRoom) {
  struct Case {
    const char* name;
    DWORD stored;
    Ids last_two;
    DWORD firmware_calls;
  };
  const Case cases[] = {
      {"63 entries and 425: 8549 is the 64th", 63, {2062, 8549}, 1},
      {"64 entries and 425: no room, the firmware is not asked", 64, {2062, 2063}, 0},
      {"70 entries and 425", 70, {2062, 2063}, 0},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    Ids stored;
    for (DWORD id = 2000; id < 2000 + c.stored; ++id) stored.push_back(id);
    PutGlobalActions(stored);
    PutGlobalActions({8549});
    SetKeyTable({425}, {});
    StoreList(stored);
    GuardedMenu menu;
    EXPECT_EQ(ReadVMenuData(menu.get()), S_OK) << c.name;
    const Ids entries = menu.Entries();
    // Asserted, not just expected, because end() - 2 is undefined for a list of fewer than two
    // entries.
    ASSERT_EQ(entries.size(), 64u) << c.name;
    EXPECT_EQ(Ids(entries.end() - 2, entries.end()), c.last_two) << c.name;
    EXPECT_TRUE(menu.GuardIntact()) << c.name;
    EXPECT_EQ(CallCount(kKeyTable), c.firmware_calls) << c.name;
  }
}

// Brands 5 and 6 on board 251F take the Falun list, 7 and 201 on other boards the general one, and
// 3 and 100 the short one, 100 even on board 251F. Then 8535 becomes 0 on Windows 2000 and 98, and
// 8550 becomes 0 without bezel button 8301. Brand 6 on 98 without the button loses both, at
// indexes 7 and 8.
TEST_F(QuickMenu, DefaultListUnderEachReportedWindowsVersion) {
  struct Case {
    const char* name;
    const wchar_t* version;
    DWORD brand;
    const wchar_t* board;
    bool bezel_8301;
    Ids stored;
  };
  // The general and Falun lists' entries 8535 (index 7) and 8550 (index 8);
  // the short list's 8535 (index 6) and 8550 (index 7).
  const Case cases[] = {
      {"brand 5, Falun, XP, 8301: the Falun list unchanged", L"winxp", 5, L"251F", true, kFalunList},
      {"brand 5, Falun, 2000, 8301", L"win2k", 5, L"251F", true, Blanked(kFalunList, {7})},
      {"brand 6, Falun, 98, no 8301", L"win98", 6, L"251F", false, Blanked(kFalunList, {7, 8})},
      {"brand 7, Windows 7, 8301", L"win7", 7, nullptr, true, kGeneralList},
      {"brand 201, Windows 10, no 8301", L"win10", 201, L"34BE", false, Blanked(kGeneralList, {8})},
      {"brand 3, 2000: the seventh value 0", L"win2k", 3, nullptr, true, Blanked(kShortList, {6})},
      {"brand 100, XP, no 8301", L"winxp", 100, L"251F", false, Blanked(kShortList, {7})},
  };
  const std::wstring probe = ExeDir() + L"\\menu_probe.exe";
  for (const auto& c : cases) {
    ResetProductKeys();
    StoreBrand(c.brand);
    if (c.board) StoreBoard(c.board);
    // The case without 8301 still has a key table with two bezel buttons, which tests the search
    // for that button and not just the lack of a table.
    SetKeyTable({0xE008}, c.bezel_8301 ? std::vector<WORD>{305, 8301} : std::vector<WORD>{305, 8302});
    PutGlobalActions({305, 414});
    // The read runs in a child process so that each case can have its own reported Windows
    // version. The child's value is the entry count, and the list it stored is read back from this
    // process.
    const auto entries = RunChild(probe, L"", c.version);
    ASSERT_TRUE(entries.has_value()) << c.name;
    EXPECT_EQ(*entries, 2u) << c.name << ": 305 and 414 have records";
    EXPECT_EQ(StoredList(), c.stored) << c.name;
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(414), L"Name"), L"action 414") << c.name << ": copied";
  }
}

// No list is stored, so the default is built while the user already has a record of 414. Copying
// the Global records must fill gaps, as for 305 and 8530, and not overwrite the user's name.
TEST_F(QuickMenu, DefaultListKeepsTheUsersRecords) {
  StoreBrand(3);
  PutGlobalActions({305, 414, 8530});
  PutAction(HKEY_CURRENT_USER, 414, L"Mute (mine)");
  GuardedMenu menu;
  ASSERT_EQ(ReadVMenuData(menu.get()), S_OK);
  EXPECT_EQ(menu.Entries(), (Ids{305, 8530, 414}));
  EXPECT_EQ(TextAt(&menu.entry(2), 560), L"Mute (mine)");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(414), L"Name"), L"Mute (mine)");
}

// A menu of n entries, entry k holding a DistinctRecord of ids[k].
std::unique_ptr<VMenuData> MenuOf(const Ids& ids, DWORD last = 8536) {
  auto menu = std::make_unique<VMenuData>();
  std::memset(menu.get(), 0, sizeof(VMenuData));
  menu->dwNumEntries = static_cast<DWORD>(ids.size());
  menu->dwLastUserActionID = last;
  // The second bound keeps the loop inside actionData if more than 64 IDs are given; dwNumEntries
  // would still state the full number.
  for (size_t k = 0; k < ids.size() && k < VMENU_MAX_ENTRIES; ++k) {
    // The suffix gives each entry its own texts: entry 1 gets the DLL name "crvMute.dll 1", so a
    // mix-up of records shows when they are read back.
    menu->actionData[k] = DistinctRecord<PadRegButtonDataEx>(ids[k], (L" " + std::to_wstring(k)).c_str());
    // A nonzero dwIDS makes the later check for a missing "IDS" value mean something: the caller
    // did supply one, and the write left it out.
    menu->actionData[k].dwIDS = 600 + static_cast<DWORD>(k);
  }
  return menu;
}

TEST_F(QuickMenu, WriteStoresRecordsListAndLastAction) {
  const auto menu = MenuOf({414, 305, 8536});
  ASSERT_EQ(WriteVMenuData(menu.get()), ERROR_SUCCESS);
  EXPECT_EQ(StoredList(), (Ids{414, 305, 8536}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kProduct, kListValue)->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), 8536u);
  for (DWORD k = 0; k < 3; ++k) {
    const DWORD id = menu->actionData[k].padData.padButton.ulButtonOrdinal;
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(id), L"Name"), L"Mute the speakers " + std::to_wstring(k));
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(id), L"Flags"), 0x30005u);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(id), L"IDS"), std::nullopt) << "the 2640-byte form";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ActionKey(id)));
  }
  // Read back: the same entries, in the same order.
  GuardedMenu back;
  ASSERT_EQ(ReadVMenuData(back.get()), S_OK);
  EXPECT_EQ(back.Entries(), (Ids{414, 305, 8536}));
  EXPECT_EQ(TextAt(&back.entry(1), 2120), L"crvMute.dll 1");
}

TEST_F(QuickMenu, WriteBounds) {
  struct Case {
    const char* name;
    DWORD entries;
    LONG result;
  };
  const Case cases[] = {
      {"no entry", 0, ERROR_SUCCESS},
      {"64 entries", 64, ERROR_SUCCESS},
      {"65 entries", 65, ERROR_INVALID_PARAMETER},
      {"4294967295 entries", 0xFFFFFFFF, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    Ids ids;
    for (DWORD k = 0; k < c.entries && k < VMENU_MAX_ENTRIES; ++k) ids.push_back(3000 + k);
    // MenuOf gets at most 64 IDs, and the count is overwritten afterwards. For 65 and 4294967295
    // the count alone is out of range, and it must be refused before the first record, 3000, is
    // written.
    const auto menu = MenuOf(ids);
    menu->dwNumEntries = c.entries;
    EXPECT_EQ(WriteVMenuData(menu.get()), c.result) << c.name;
    if (c.result == ERROR_SUCCESS) {
      // With no entry, ids is empty, and an empty list differs from std::nullopt: the write must
      // leave a list value of zero length and still store 8536.
      EXPECT_EQ(StoredList(), ids) << c.name;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), 8536u) << c.name;
    } else {
      EXPECT_EQ(StoredList(), std::nullopt) << c.name << ": nothing written";
      EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(3000))) << c.name;
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), std::nullopt) << c.name;
    }
  }
}

// A failing step doesn't stop the later ones, and the status returned is that of the first
// failure. The two halves make opposite ends fail: first the machine's parameter, then the user's
// records and list.
TEST_F(QuickMenu, WriteAttemptsEveryStepAndReportsTheFirstFailure) {
  const auto menu = MenuOf({414, 305});
  {
    // A user who may not write per-machine settings: the menu is stored, and
    // the parameter's failure is reported.
    FailingRoot hklm(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(hklm.ok());
    EXPECT_EQ(WriteVMenuData(menu.get()), ERROR_CHILD_MUST_BE_VOLATILE);
  }
  EXPECT_EQ(StoredList(), (Ids{414, 305}));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"Name"), L"Mute the speakers 1");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), std::nullopt);

  // The first half left a list and records under the user's key; without this reset the final
  // check for no stored list would find them.
  ResetProductKeys();
  {
    // The user's database refuses: the first record write's failure comes
    // back, and the per-machine parameter is still stored.
    FailingRoot hkcu(HKEY_CURRENT_USER);
    ASSERT_TRUE(hkcu.ok());
    EXPECT_EQ(WriteVMenuData(menu.get()), E_FAIL);
  }
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), 8536u);
  EXPECT_EQ(StoredList(), std::nullopt);
}

// The output starts at 0xDEADBEEF, so a failed call must leave it as it was, while a stored 0 must
// overwrite it and count as success.
TEST_F(QuickMenu, SystemBrand) {
  struct Case {
    const char* name;
    std::optional<DWORD> global;
    std::optional<DWORD> local;
    LONG result;
    DWORD value;
  };
  const Case cases[] = {
      {"stored", 5, std::nullopt, ERROR_SUCCESS, 5},
      {"stored as 0", 0, std::nullopt, ERROR_SUCCESS, 0},
      {"missing", std::nullopt, std::nullopt, ERROR_FILE_NOT_FOUND, 0xDEADBEEF},
      {"a per-user value does not count", std::nullopt, 3, ERROR_FILE_NOT_FOUND, 0xDEADBEEF},
      {"the per-machine value wins", 201, 3, ERROR_SUCCESS, 201},
  };
  using GetBrand = LONG(WINAPI*)(LPDWORD);
  const auto by_ordinal = VelExportByOrdinal<GetBrand>(24);
  ASSERT_NE(by_ordinal, nullptr);
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.global) StoreBrand(*c.global);
    if (c.local) {
      ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"SystemBrand", *c.local), ERROR_SUCCESS);
    }
    DWORD brand = 0xDEADBEEF;
    EXPECT_EQ(crvGetSystemBrand(&brand), c.result) << c.name;
    EXPECT_EQ(brand, c.value) << c.name;
    // Set again before the call by ordinal, or a value left by the first call could pass for the
    // second one's.
    brand = 0xDEADBEEF;
    EXPECT_EQ(by_ordinal(&brand), c.result) << c.name << " (by ordinal)";
    EXPECT_EQ(brand, c.value) << c.name << " (by ordinal)";
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L"SystemBrand"), c.local) << c.name << ": no per-user copy";
  }
  EXPECT_EQ(crvGetSystemBrand(nullptr), ERROR_INVALID_PARAMETER);
}

// Each round writes back what it read, so the next must find the same four entries in the same
// order. 8610 needs the Falun board and the tool, which lives until the test ends.
TEST_F(QuickMenu, ExportsByOrdinalAndNoHandleLeft) {
  ASSERT_NE(VelService(), nullptr);
  const auto read = VelExportByOrdinal<decltype(&ReadVMenuData)>(3);
  const auto write = VelExportByOrdinal<decltype(&WriteVMenuData)>(4);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(write, nullptr);
  PutGlobalActions({305, 414, 8610, 8543});
  StoreBoard(L"251F");
  StoreList({414, 8610, 8543, 305});
  TouchSettingsTool tool;
  ASSERT_TRUE(tool.ok());
  // A first read comes before the count, so that handles opened once and then kept are in the
  // baseline. After that, three rounds of read and write must leave the number unchanged.
  GuardedMenu warm;
  ASSERT_EQ(read(warm.get()), S_OK);
  const size_t handles = CountOwnHandles();
  for (int i = 0; i < 3; ++i) {
    GuardedMenu menu;
    ASSERT_EQ(read(menu.get()), S_OK);
    EXPECT_EQ(menu.Entries(), (Ids{414, 8610, 8543, 305}));
    ASSERT_EQ(write(menu.get()), ERROR_SUCCESS);
  }
  EXPECT_EQ(CountOwnHandles(), handles);
}

} // namespace
} // namespace vel::test
