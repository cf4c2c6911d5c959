// The quick menu's steps inside the library: the list read and its block, the
// fill with its guard region, the default list's choice, storing and copies,
// the file search and the touch-settings tool in the 64-bit program-files
// folder.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "menu/default_list.h"
#include "menu/quick_menu.h"
#include "menu_test.h"

namespace vel::test {
namespace {

class MenuSteps : public MenuTest {};

// The count is the byte size divided by 4, rounded down: 6 bytes give 1 entry and 3 bytes give 0.
// The leftover bytes are still copied, and the block has at least 4 bytes even for an empty value,
// with zeros after the stored data.
TEST_F(MenuSteps, ListReadGivesAZeroFilledBlockOfTheStoredEntries) {
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD count;
  };
  const Case cases[] = {
      {"two entries", {0x31, 0x01, 0, 0, 0x9E, 0x01, 0, 0}, 2},
      {"6 bytes", {0x31, 0x01, 0, 0, 0x9E, 0x01}, 1},
      {"3 bytes", {1, 2, 3}, 0},
      {"0 bytes", {}, 0},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    StoreBytes(c.bytes);
    unique_hglobal list;
    // A marker no row expects, so a count that was never written shows up.
    DWORD count = 0xDEADBEEF;
    ASSERT_EQ(velGetVMenuActionIDList(HKEY_CURRENT_USER, &list, &count), ERROR_SUCCESS) << c.name;
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    const SIZE_T size = ::GlobalSize(list.get());
    ASSERT_GE(size, std::max<size_t>(c.bytes.size(), 4)) << c.name;
    const BYTE* block = static_cast<const BYTE*>(list.get());
    EXPECT_EQ(std::memcmp(block, c.bytes.data(), c.bytes.size()), 0) << c.name;
    for (size_t i = c.bytes.size(); i < 4; ++i) EXPECT_EQ(block[i], 0) << c.name << ": byte " << i;
  }
}

// A missing list makes the read build the default and try again. Brand 100 therefore returns a
// list that did not exist before the call, with 8550 at index 7 blanked to 0, while the failing
// rows store nothing.
TEST_F(MenuSteps, ListReadWithoutAStoredList) {
  struct Case {
    const char* name;
    std::optional<DWORD> brand;
    LONG result;
    std::optional<Ids> stored;
  };
  const Case cases[] = {
      {"no brand number: SetDefaultVMenuActnData's 1", std::nullopt, 1, std::nullopt},
      {"a brand without a default list: the second size read's status", 9, ERROR_FILE_NOT_FOUND, std::nullopt},
      {"brand 100: the short list is built and read", 100,
       ERROR_SUCCESS, Blanked(kShortList, {7})},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.brand) StoreBrand(*c.brand);
    unique_hglobal list;
    DWORD count = 0xDEADBEEF;
    EXPECT_EQ(velGetVMenuActionIDList(HKEY_CURRENT_USER, &list, &count), c.result) << c.name;
    EXPECT_EQ(StoredList(), c.stored) << c.name;
    if (c.result == ERROR_SUCCESS) {
      ASSERT_TRUE(list) << c.name;
      const DWORD* ids = static_cast<const DWORD*>(list.get());
      EXPECT_EQ(Ids(ids, ids + count), *c.stored) << c.name;
    } else {
      EXPECT_FALSE(list) << c.name;
      // On failure the caller's count keeps its old value, and no block is handed over.
      EXPECT_EQ(count, 0xDEADBEEFu) << c.name;
    }
  }
  unique_hglobal list;
  DWORD count = 0;
  EXPECT_EQ(velGetVMenuActionIDList(HKEY_CURRENT_USER, nullptr, &count), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(velGetVMenuActionIDList(HKEY_CURRENT_USER, &list, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(MenuSteps, FillStopsAtTheStructuresEnd) {
  // 70 IDs of which the first 64 are read; the guard after entry 63 stays.
  Ids ids;
  for (DWORD id = 5000; id < 5070; ++id) ids.push_back(id);
  PutGlobalActions(ids);
  GuardedMenu menu;
  // The count passed is 70, larger than the structure holds, so the limit of 64 has to come from
  // the function itself.
  EXPECT_EQ(ReadVMenuActionData(1, menu.get(), ids.data(), static_cast<DWORD>(ids.size())), S_OK);
  EXPECT_EQ(menu->dwNumEntries, 64u);
  EXPECT_EQ(menu->dwLastUserActionID, 9000u);
  EXPECT_EQ(menu.Entries(), Ids(ids.begin(), ids.begin() + 64));
  EXPECT_TRUE(menu.GuardIntact());
  // The last slot, index 63, holds ID 5000 + 63, which shows that the final entry is filled
  // completely.
  EXPECT_EQ(TextAt(&menu.entry(63), 560), L"action 5063");
}

TEST_F(MenuSteps, FillStatusAndItsNullList) {
  PutGlobalActions({305});
  const Ids ends_unreadable = {305, 7777};
  GuardedMenu menu;
  // One entry was read, yet the status is that of the failed 7777. A caller has to look at
  // dwNumEntries to learn whether there is something to show.
  EXPECT_EQ(ReadVMenuActionData(1, menu.get(), ends_unreadable.data(), 2), kMissing) << "the last read's status";
  EXPECT_EQ(menu.Entries(), (Ids{305}));
  // The failed read used the next entry, cleared but for the caller's bytes.
  EXPECT_EQ(menu.entry(1).padData.padButton.ulButtonOrdinal, 7777u);
  EXPECT_EQ(menu.entry(1).dwSize, 0xBDBDBDBDu);

  // 8549 has no record here, so nothing is read. The entry count is still set to 0, unlike the
  // null list below, which leaves the structure entirely as it was.
  const Ids none = {8549};
  GuardedMenu skipped;
  EXPECT_EQ(ReadVMenuActionData(1, skipped.get(), none.data(), 1), E_FAIL) << "no entry read";
  EXPECT_EQ(skipped->dwNumEntries, 0u);

  GuardedMenu untouched;
  EXPECT_EQ(ReadVMenuActionData(1, untouched.get(), nullptr, 3), E_FAIL);
  EXPECT_TRUE(untouched.Untouched());
  EXPECT_EQ(ReadVMenuActionData(1, nullptr, none.data(), 1), E_INVALIDARG);
}

// The board matters for brands 5 and 101, which get the Falun list on a 251F board; brand 8 gets
// the short list even there. Brand 2 returns 0 without storing a list, so 0 does not prove that
// one exists.
TEST_F(MenuSteps, DefaultListByBrand) {
  // Here: not a Falun board unless stored, no firmware bridge (so no bezel
  // button 8301 and 8550 blanked), Windows newer than 2000 (8535 kept).
  const Ids general = Blanked(kGeneralList, {8});
  const Ids falun = Blanked(kFalunList, {8});
  const Ids short_list = Blanked(kShortList, {7});
  struct Case {
    const char* name;
    std::optional<DWORD> brand;
    const wchar_t* board;
    LONG result;
    std::optional<Ids> stored;
  };
  const Case cases[] = {
      {"no brand number", std::nullopt, nullptr, 1, std::nullopt},
      {"brand 2", 2, nullptr, 0, std::nullopt},
      {"brand 5", 5, nullptr, 0, general},
      {"brand 5 on a Falun board", 5, L"251F", 0, falun},
      {"brand 201 on a Hollis board", 201, L"34BE", 0, general},
      {"brand 101 on a Falun board", 101, L"251f", 0, falun},
      // Its last entry, 8546, has no record to copy: the list is stored all the same.
      {"brand 3", 3, nullptr, 0, short_list},
      {"brand 8 on a Falun board", 8, L"251F", 0, short_list},
      {"brand 100", 100, nullptr, 0, short_list},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.brand) StoreBrand(*c.brand);
    if (c.board) StoreBoard(c.board);
    EXPECT_EQ(SetDefaultVMenuActnData(), c.result) << c.name;
    EXPECT_EQ(StoredList(), c.stored) << c.name;
  }
}

// Entry 8550 stays when the bezel-button codes include 8301, and becomes 0 when they do not or
// when the query fails. The match is on digits within the text, so 18301 counts as well. Brand 201
// is used because its general list has 22 entries with 8550 at index 8.
TEST_F(MenuSteps, PresentationFollowsTheBezelButtonQuery) {
  struct Case {
    const char* name;
    std::vector<WORD> bezel_buttons;
    DWORD return_code;
    HRESULT result;
    bool registered;
    DWORD ninth;  // the general list's ninth value
  };
  const Case cases[] = {
      {"8301 listed", {305, 8301}, 0, S_OK, true, 8550},
      {"18301 contains 8301", {18301}, 0, S_OK, true, 8550},
      {"8301 not listed", {305, 8302}, 0, S_OK, true, 0},
      {"the firmware does not answer", {8301}, 1, S_OK, true, 0},
      {"the firmware call fails", {8301}, 0, E_FAIL, true, 0},
      {"no bridge", {8301}, 0, S_OK, false, 0},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    StoreBrand(201);
    SetReply(kKeyTable, KeyTable({425}, c.bezel_buttons), c.return_code, c.result);
    if (!c.registered) {
      ASSERT_EQ(UnregisterInprocBridge(), S_OK);
    }
    EXPECT_EQ(SetDefaultVMenuActnData(), 0) << c.name;
    const auto stored = StoredList();
    ASSERT_TRUE(stored.has_value()) << c.name;
    ASSERT_EQ(stored->size(), 22u) << c.name;
    EXPECT_EQ((*stored)[8], c.ninth) << c.name;
    // The neighbouring entry shows that blanking hits 8550 alone and shifts nothing.
    EXPECT_EQ((*stored)[7], 8535u) << c.name;
    // Registration outlasts the row, so it is restored for whatever runs next.
    if (!c.registered) {
      ASSERT_EQ(RegisterInprocBridge(), S_OK);
    }
  }
  // AdjustDefaultList blanks in place and keeps the length.
  SetKeyTable({}, {305});
  DWORD list[] = {8550, 8535, 305, 8550};
  // The count of 3 leaves out the fourth value: the 8550 at index 0 is blanked, the one at index 3
  // is kept.
  EXPECT_EQ(AdjustDefaultList(list, 3), 0);
  EXPECT_EQ(Ids(std::begin(list), std::end(list)), (Ids{0, 8535, 305, 8550}));
}

// Brands 5 and 3 take the general and the short list, so both paths are covered. The global
// records exist, so the missing copy of 305 shows that copying does not go ahead once the list
// write has failed.
TEST_F(MenuSteps, DefaultListResultIsTheListWrite) {
  for (DWORD brand : {5u, 3u}) {
    ResetProductKeys();
    StoreBrand(brand);
    PutGlobalActions({305, 414});
    {
      FailingRoot hkcu(HKEY_CURRENT_USER);
      ASSERT_TRUE(hkcu.ok());
      // Windows gives this status when a stable key is created under a volatile parent; seeing it
      // here means the registry's own error is passed through unchanged.
      EXPECT_EQ(SetDefaultVMenuActnData(), ERROR_CHILD_MUST_BE_VOLATILE) << "brand " << brand;
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(305))) << "brand " << brand << ": nothing copied";
    EXPECT_EQ(StoredList(), std::nullopt) << "brand " << brand;
  }
  EXPECT_EQ(AdjustDefaultList(nullptr, 4), 1);
}

// The four IDs cover the possible outcomes: 305 is copied, 0 is a blanked entry, 414 already
// belongs to the user and 7777 has no global record.
TEST_F(MenuSteps, CopiesNeverOverwriteTheUsersRecords) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock");
  PutAction(HKEY_LOCAL_MACHINE, 414, L"Mute");
  PutAction(HKEY_CURRENT_USER, 414, L"Mute (mine)");
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(414), L"Flags", 9), ERROR_SUCCESS);
  const Ids list = {305, 0, 414, 7777};
  EXPECT_EQ(CopyListActionIDData(list.data(), 4), S_OK) << "skipped entries count as copied";
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"Name"), L"Lock");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"AssignmentDisplay"), L"") << "written whole";
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(414), L"Name"), L"Mute (mine)");
  // The three values are Name and szActionDll from PutAction and the Flags added above; a merge
  // with the global record could add more.
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, ActionKey(414)).size(), 3u) << "the user's record is left alone";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(0)));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(7777)));

  EXPECT_EQ(CopyListActionIDData(nullptr, 4), E_FAIL);
  EXPECT_EQ(CopyListActionIDData(list.data(), 0), E_FAIL);
}

// The source record exists, so the failure comes from the user's side. Unlike a skipped entry, it
// turns the result into E_FAIL.
TEST_F(MenuSteps, AFailedCopyIsReportedAndTakenAway) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock");
  const Ids list = {305};
  {
    FailingRoot hkcu(HKEY_CURRENT_USER);
    ASSERT_TRUE(hkcu.ok());
    EXPECT_EQ(CopyListActionIDData(list.data(), 1), E_FAIL);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(305)));
}

// The search follows file-system matching: case is ignored, wildcards work and a folder counts as
// found. An empty or null path gives FALSE.
TEST_F(MenuSteps, FileSearch) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.path() + L"\\tool.exe", "MZ"));
  struct Case {
    std::wstring path;
    BOOL found;
  };
  const Case cases[] = {
      {dir.path() + L"\\tool.exe", TRUE},
      {dir.path() + L"\\TOOL.EXE", TRUE},
      {dir.path() + L"\\to*.exe", TRUE},
      {dir.path(), TRUE},
      {dir.path() + L"\\other.exe", FALSE},
      {dir.path() + L"\\missing\\tool.exe", FALSE},
      {L"", FALSE},
  };
  // Both the hits and the misses run between the two counts, since a hit opens a search handle
  // that must be closed again.
  const size_t handles = CountOwnHandles();
  for (const auto& c : cases) EXPECT_EQ(crvFindvelFile(c.path.c_str()), c.found) << Narrow(c.path);
  EXPECT_EQ(crvFindvelFile(nullptr), FALSE);
  EXPECT_EQ(CountOwnHandles(), handles) << "every search closed";
}

// The answer is asked before, during and after the tool's lifetime, so a result remembered from an
// earlier call would fail.
TEST_F(MenuSteps, TouchSettingsToolInThe64BitProgramFilesFolder) {
  EXPECT_EQ(menu::IsTouchSettingsToolPresent(), FALSE);
  {
    TouchSettingsTool tool;
    ASSERT_TRUE(tool.ok());
    EXPECT_EQ(menu::IsTouchSettingsToolPresent(), TRUE) << Narrow(tool.dir());
  }
  EXPECT_EQ(menu::IsTouchSettingsToolPresent(), FALSE);
  if (IsWow64()) {
    // The 32-bit program-files folder that a 32-bit program is given does not count.
    wchar_t x86[MAX_PATH] = L"";
    ASSERT_GT(::GetEnvironmentVariableW(L"ProgramFiles(x86)", x86, MAX_PATH), 0u);
    const std::wstring dir = std::wstring(x86) + L"\\TouchSet";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(dir + L"\\TouchSetCPL.exe", "MZ"));
    EXPECT_EQ(menu::IsTouchSettingsToolPresent(), FALSE);
    // Removed by hand, because TouchSettingsTool cleans up the 64-bit folder alone.
    DeleteTree(dir);
  }
}

} // namespace
} // namespace vel::test
