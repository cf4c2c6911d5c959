// The quick menu's rules as tables of cases: the default lists and their
// choice, the blanked entries, the entry rules over machine facts Wine cannot
// produce (battery power, the board families, the tool file), the fill within
// 64 entries, and when a stored list gives way to the default one.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/status.h"
#include "host/os_classify.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"

namespace vel::menu {
namespace {

using Ids = std::vector<std::uint32_t>;

// For the empty list this adds 0 to a null pointer, which C++ allows, and gives an empty vector.
Ids ToIds(IdList list) { return Ids(list.ids, list.ids + list.count); }

// Positions matter as well as IDs: the blanking cases below count on 8535 at index 7 and 8550 at
// index 8. An entry put in before them moves those indexes.
const Ids kGeneral = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537,
                      8538, 8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544};
// Lacks 8531, so 8535 and 8550 stand one place earlier than in kGeneral, at indexes 6 and 7.
const Ids kShort = {305, 8549, 8530, 8532, 8533, 8534, 8535, 8550, 8536, 414, 8546};

// The stored list's bytes are 32-bit little-endian IDs; a shorter last part is no entry.
TEST(StoredList, BytesAreLittleEndianIdsAndAShortLastPartIsNoEntry) {
  // The count is the bytes divided by 4, rounded down: 259 bytes hold 64 whole IDs, and the 3
  // bytes left over are ignored.
  const struct {
    std::size_t bytes;
    std::size_t entries;
  } counts[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {8, 2}, {259, 64}};
  for (const auto& c : counts) EXPECT_EQ(MenuListCount(c.bytes), c.entries) << c.bytes;

  // The first four bytes read from the low end give 0x00002165, which is 8549. The other two IDs
  // have the top bit set, to show that the highest byte is joined in without sign trouble.
  const std::uint8_t stored[] = {0x65, 0x21, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80};
  const Ids ids = {8549, 0xFFFFFFFFu, 0x80000000u};
  std::uint8_t written[sizeof stored] = {};
  // Each ID is read from one buffer and written to the other, so the comparison after the loop
  // shows that PutMenuListId exactly undoes MenuListId, byte for byte.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(MenuListId(stored, i), ids[i]) << i;
    PutMenuListId(written, i, ids[i]);
  }
  EXPECT_EQ(Ids(written, written + sizeof written), Ids(stored, stored + sizeof stored));
}

TEST(DefaultLists, HoldTheirActionsInMenuOrder) {
  EXPECT_EQ(ToIds(DefaultListIds(DefaultList::kGeneral)), kGeneral);
  // The Falun list is the general one with 8610 added at the end, so a change to kGeneral is
  // expected in both lists.
  Ids falun = kGeneral;
  falun.push_back(8610);
  EXPECT_EQ(ToIds(DefaultListIds(DefaultList::kFalun)), falun);
  EXPECT_EQ(ToIds(DefaultListIds(DefaultList::kShort)), kShort);
  EXPECT_EQ(DefaultListIds(DefaultList::kNone).count, 0u);
  // No list means a null pointer, not just a count of 0. FillEntries tells the two apart: a null
  // list reads nothing at all, while an empty one can still get the hot key's entry.
  EXPECT_EQ(DefaultListIds(DefaultList::kNone).ids, nullptr);
  for (DefaultList list : {DefaultList::kGeneral, DefaultList::kFalun, DefaultList::kShort}) {
    // The Falun list is the longest with 22 + 1 = 23 entries, so kLongestDefaultList has to grow
    // along with it.
    EXPECT_LE(DefaultListIds(list).count, kLongestDefaultList) << DefaultListName(list);
  }
}

TEST(DefaultLists, BrandAndFamilyChooseTheList) {
  struct Case {
    std::uint32_t brand;
    DefaultList not_falun;
    DefaultList falun;
  };
  // The board family matters only for brands 5, 6, 7, 101 and 201. Brands 3, 4, 8 and 100 get the
  // short list either way, and the rest get none. The numbers next to the accepted ones, such as
  // 99, 102, 200 and 202, are there to catch a range test that reaches too far.
  const Case cases[] = {
      {0, DefaultList::kNone, DefaultList::kNone},        {1, DefaultList::kNone, DefaultList::kNone},
      {2, DefaultList::kNone, DefaultList::kNone},        {3, DefaultList::kShort, DefaultList::kShort},
      {4, DefaultList::kShort, DefaultList::kShort},      {5, DefaultList::kGeneral, DefaultList::kFalun},
      {6, DefaultList::kGeneral, DefaultList::kFalun},    {7, DefaultList::kGeneral, DefaultList::kFalun},
      {8, DefaultList::kShort, DefaultList::kShort},      {9, DefaultList::kNone, DefaultList::kNone},
      {99, DefaultList::kNone, DefaultList::kNone},       {100, DefaultList::kShort, DefaultList::kShort},
      {101, DefaultList::kGeneral, DefaultList::kFalun},  {102, DefaultList::kNone, DefaultList::kNone},
      {200, DefaultList::kNone, DefaultList::kNone},      {201, DefaultList::kGeneral, DefaultList::kFalun},
      {202, DefaultList::kNone, DefaultList::kNone},      {0xFFFFFFFF, DefaultList::kNone, DefaultList::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseDefaultList(c.brand, false), c.not_falun) << "brand " << c.brand;
    EXPECT_EQ(ChooseDefaultList(c.brand, true), c.falun) << "brand " << c.brand << " on a Falun board";
    const BrandSet set = BrandSetOf(c.brand);
    // BrandSetOf and ChooseDefaultList have to agree on each brand. Comparing two truth values
    // makes this fail in both directions: a set without a list, and a list without a set.
    EXPECT_EQ(set == BrandSet::kNone, c.not_falun == DefaultList::kNone) << "brand " << c.brand;
    EXPECT_EQ(set == BrandSet::kFullMenu, c.falun == DefaultList::kFalun) << "brand " << c.brand;
  }
}

TEST(DefaultLists, PresentationNeedsTheBezelButton8301) {
  struct Case {
    const char* name;
    std::int32_t status;
    const wchar_t* list;
    bool kept;
  };
  // The rule is a plain search for "8301," with its comma. That is why "18301," counts as listed
  // and "830,1," doesn't. The status must equal kOk exactly: 1 is a success code in COM, yet it
  // drops the entry just as a failure does, whatever the text says.
  const Case cases[] = {
      {"listed", kOk, L"305,8301,", true},
      {"listed alone", kOk, L"8301,", true},
      {"inside a longer code", kOk, L"18301,", true},
      {"not listed", kOk, L"305,830,", false},
      {"split by a comma", kOk, L"830,1,", false},
      {"empty list", kOk, L"", false},
      {"query failed", kFail, L"8301,", false},
      {"query gave S_FALSE", 1, L"8301,", false},
      {"no text", kOk, nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(KeepsPresentation(c.status, c.list), c.kept) << c.name;
}

TEST(DefaultLists, ExtendedDesktopNeedsWindowsXpOrLater) {
  // An unknown system is treated like an old one and loses the entry. The map is keyed by the
  // constants' values, so two constants with the same value would silently become one case.
  const std::map<std::uint32_t, bool> cases = {
      {host::kOsUnknown, false}, {host::kOsWin95, false},      {host::kOsWin95Osr2, false},
      {host::kOsWin98, false},   {host::kOsWin98Se, false},    {host::kOsWinMe, false},
      {host::kOsNt4, false},     {host::kOsWin2000, false},    {host::kOsWinXp, true},
      {host::kOsServer2003, true}, {host::kOsVistaOrLater, true},
  };
  for (const auto& [os, kept] : cases) EXPECT_EQ(KeepsExtendedDesktop(os), kept) << "m_Os " << os;
}

TEST(DefaultLists, DroppedEntriesBecomeZeroInPlace) {
  struct Case {
    const char* name;
    Ids list;
    bool presentation;
    bool extended_desktop;
    Ids want;
  };
  // Takes the list by value, so kGeneral and kShort stay unchanged and calls can be nested to
  // alter two positions.
  auto with = [](Ids list, std::size_t index, std::uint32_t value) {
    list[index] = value;
    return list;
  };
  // The presentation flag governs 8550 and the extended desktop flag 8535, wherever and however
  // often they occur. A dropped ID is overwritten with 0 and nothing moves up, so the list keeps
  // its length and the IDs after it their positions.
  const Case cases[] = {
      {"general, both kept", kGeneral, true, true, kGeneral},
      {"general, presentation dropped (ninth value)", kGeneral, false, true, with(kGeneral, 8, 0)},
      {"general, extended desktop dropped (eighth value)", kGeneral, true, false, with(kGeneral, 7, 0)},
      {"general, both dropped", kGeneral, false, false, with(with(kGeneral, 7, 0), 8, 0)},
      {"short, extended desktop dropped (seventh value)", kShort, true, false, with(kShort, 6, 0)},
      {"short, presentation dropped", kShort, false, true, with(kShort, 7, 0)},
      {"every copy", {8550, 1, 8550, 8535, 8535}, false, false, {0, 1, 0, 0, 0}},
      {"other IDs stay", {8549, 8610, 0, 8536}, false, false, {8549, 8610, 0, 8536}},
  };
  for (const auto& c : cases) {
    Ids list = c.list;
    BlankUnavailable(list.data(), list.size(), c.presentation, c.extended_desktop);
    EXPECT_EQ(list, c.want) << c.name;
  }
  // Only count entries are looked at.
  Ids list = {8550, 8550};
  // With a count of 1 the second 8550 must survive, although the vector holds it.
  BlankUnavailable(list.data(), 1, false, false);
  EXPECT_EQ(list, (Ids{0, 8550}));
  // Nothing to compare: the case passes by returning, since a null list must not be touched even
  // when the count says 5.
  BlankUnavailable(static_cast<std::uint32_t*>(nullptr), 5, false, false);
}

// Machine facts for the entry rules, recording which were asked.
struct Facts {
  // The defaults describe a machine of neither board family, on battery and without the tool; the
  // cases switch on what they need.
  bool is_hollis = false;
  bool is_on_mains = false;
  bool is_falun = false;
  bool has_tool = false;
  // A set, so it shows which facts were asked, but not how often or in what order.
  std::set<std::string> asked;

  bool hollis() { return Note("hollis", is_hollis); }
  bool on_mains() { return Note("on_mains", is_on_mains); }
  bool falun() { return Note("falun", is_falun); }
  bool tool_present() { return Note("tool_present", has_tool); }
  // The four questions above pass through here, so an answer can't be given without being
  // recorded.
  bool Note(const char* what, bool answer) {
    asked.insert(what);
    return answer;
  }
};

TEST(EntryRules, EachIdAgainstTheMachineFacts) {
  struct Case {
    const char* name;
    std::uint32_t id;
    Facts facts;
    bool kept;
    std::set<std::string> asked;
  };
  const Facts plain;
  Facts hollis_battery = plain;
  hollis_battery.is_hollis = true;
  Facts hollis_mains = hollis_battery;
  hollis_mains.is_on_mains = true;
  Facts mains = plain;
  mains.is_on_mains = true;
  Facts falun = plain;
  falun.is_falun = true;
  Facts falun_tool = falun;
  falun_tool.has_tool = true;
  Facts tool_only = plain;
  tool_only.has_tool = true;
  // All four facts are true here, so when 8549 is refused with this machine, no missing fact can
  // be the reason.
  Facts everything = hollis_mains;
  everything.is_falun = true;
  everything.has_tool = true;
  const std::set<std::string> none;
  const std::set<std::string> hollis_asked = {"hollis"};
  const std::set<std::string> power_asked = {"hollis", "on_mains"};
  const std::set<std::string> falun_asked = {"falun"};
  const std::set<std::string> tool_asked = {"falun", "tool_present"};
  // The last column pins down that facts are asked only when they can still change the answer.
  // Mains power is asked for 8543 and 8544 only on a Hollis board, the tool for 8610 only on a
  // Falun board, and other IDs ask nothing. Looking up a fact too early fails the case even when
  // the verdict is right.
  const Case cases[] = {
      {"8549 where it stands", 8549, everything, false, none},
      {"8543 on another board", 8543, plain, true, hollis_asked},
      {"8544 on another board off mains", 8544, plain, true, hollis_asked},
      {"8543 on a Hollis board on battery", 8543, hollis_battery, false, power_asked},
      {"8544 on a Hollis board on battery", 8544, hollis_battery, false, power_asked},
      {"8543 on a Hollis board on mains", 8543, hollis_mains, true, power_asked},
      {"8544 on a Hollis board on mains", 8544, hollis_mains, true, power_asked},
      {"8543 on mains, not Hollis", 8543, mains, true, hollis_asked},
      {"8610 on another board", 8610, plain, false, falun_asked},
      {"8610 on another board with the tool", 8610, tool_only, false, falun_asked},
      {"8610 on a Falun board without the tool", 8610, falun, false, tool_asked},
      {"8610 on a Falun board with the tool", 8610, falun_tool, true, tool_asked},
      {"0", 0, plain, true, none},
      {"305", 305, everything, true, none},
      {"8545 (next to the rules' IDs)", 8545, hollis_battery, true, none},
      {"8611", 8611, plain, true, none},
      {"4294967295", 0xFFFFFFFF, plain, true, none},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, because the questions add to asked and the table is const.
    Facts facts = c.facts;
    EXPECT_EQ(KeepsEntry(c.id, facts), c.kept) << c.name;
    EXPECT_EQ(facts.asked, c.asked) << c.name << ": the facts asked";
  }
}

TEST(EntryRules, MainsPowerIsAnAcLineFlagOfExactlyOne) {
  // The counter is an int on purpose: a std::uint8_t would wrap from 255 to 0 and the loop would
  // never end. Values other than 1, including the 255 by which Windows reports an unknown state,
  // count as not on mains.
  for (int flag = 0; flag < 256; ++flag) {
    EXPECT_EQ(IsOnMainsPower(static_cast<std::uint8_t>(flag)), flag == 1) << "AC-line flag " << flag;
  }
}

TEST(EntryRules, HotKey425AppendsTheEntry) {
  struct Case {
    const wchar_t* list;
    bool appended;
  };
  // The search is for the bare digits 425, without the comma that the test for 8301 includes, so
  // "1425," and "4250," append the entry too. "42,5," doesn't, because the comma parts the digits.
  const Case cases[] = {
      {L"425,", true},     {L"57352,425,", true}, {L"1425,", true},  {L"4250,", true}, {L"42,5,", false},
      {L"524,", false},    {L"", false},          {L"57352,", false}, {nullptr, false},
  };
  for (const auto& c : cases) {
    // A narrow stream can't print wide text, so the message gives its length, with 0 standing for
    // the null list.
    EXPECT_EQ(AppendsHotKeyEntry(c.list), c.appended) << (c.list ? std::wstring(c.list).size() : 0) << " chars";
  }
}

// A missing action's read status.
constexpr std::int32_t kMissing = static_cast<std::int32_t>(0x80000002u);

// A menu filled through FillEntries from a database of readable IDs.
struct FakeMenu {
  // A read succeeds for these IDs only; any other gives kMissing.
  std::set<std::uint32_t> readable;
  std::set<std::uint32_t> skipped;  // left out by the entry rules
  bool hot_key = false;
  // What was read, into which slot, in order.
  std::vector<std::pair<std::size_t, std::uint32_t>> reads;
  // Failed reads are noted here too. The next read of the same slot overwrites them, and one left
  // at the end lies beyond the filled count, where Filled doesn't look.
  std::map<std::size_t, std::uint32_t> slots;
  int hot_key_asked = 0;

  // An empty list is still a list (the stored value held no ID), unlike a null one.
  FillOutcome Fill(const Ids& ids) {
    // An empty vector may return a null data(), which FillEntries would take for no list at all.
    // This gives it a real address, and with a count of 0 there is nothing to read from it.
    static const std::uint32_t kNoId = 0;
    return Fill(ids.empty() ? &kNoId : ids.data(), ids.size());
  }
  FillOutcome Fill(const std::uint32_t* ids, std::size_t count) {
    // FillEntries gets the list and three callbacks: whether to keep an ID, read an ID into a
    // slot, and whether the hot key asks for the extra entry. The first one uses the product's own
    // CheckFor, so 8549 is left out of the list pass here just as in a real menu, while the other
    // skips come from the test.
    return FillEntries(
        ids, count,
        [this](std::uint32_t id) { return skipped.count(id) == 0 && CheckFor(id) != EntryCheck::kAppendedOnly; },
        [this](std::size_t slot, std::uint32_t id) {
          reads.emplace_back(slot, id);
          slots[slot] = id;
          return readable.count(id) ? kOk : kMissing;
        },
        [this] {
          ++hot_key_asked;
          return hot_key;
        });
  }
  // The IDs of the filled entries.
  Ids Filled(const FillOutcome& fill) const {
    Ids ids;
    // at() throws for a slot that was never read, so a filled count that is too high fails the
    // test instead of adding a 0.
    for (std::size_t i = 0; i < fill.filled; ++i) ids.push_back(slots.at(i));
    return ids;
  }
};

Ids Range(std::uint32_t first, std::size_t count) {
  Ids ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(first + static_cast<std::uint32_t>(i));
  return ids;
}

std::set<std::uint32_t> SetOf(const Ids& ids) { return std::set<std::uint32_t>(ids.begin(), ids.end()); }

TEST(Fill, ListOrderWithTheHotKeyEntryAppended) {
  struct Case {
    const char* name;
    Ids stored;
    std::set<std::uint32_t> readable;
    std::set<std::uint32_t> skipped;
    bool hot_key;
    Ids want;
    std::int32_t status;
    bool list_read_failed;
  };
  const std::set<std::uint32_t> all = {305, 414, 621, 8549, 8543, 8544, 8610};
  // The first row traced: 8549 is passed over in the list, 305 goes to slot 0, then the hot key
  // adds 8549 in slot 1. The status is that of the last read, the appended one included, or kFail
  // when nothing was read. list_read_failed speaks of the list's own reads only, so it stays false
  // when just the appended read fails.
  const Case cases[] = {
      {"8549, 305 with 425", {8549, 305}, all, {}, true, {305, 8549}, kOk, false},
      {"8549, 305 without 425", {8549, 305}, all, {}, false, {305}, kOk, false},
      {"8549 listed twice, appended once", {8549, 305, 8549}, all, {}, true, {305, 8549}, kOk, false},
      {"a skipped entry leaves its slot free", {305, 8543, 414}, all, {8543}, false, {305, 414}, kOk, false},
      {"an unreadable entry leaves its slot free", {305, 0, 414}, all, {}, false, {305, 414}, kOk, true},
      {"the last read decides the status", {305, 0}, all, {}, false, {305}, kMissing, true},
      {"the appended read decides the status", {305}, {305}, {}, true, {305}, kMissing, false},
      {"nothing readable", {0, 1, 2}, all, {}, false, {}, kMissing, true},
      {"everything skipped", {8543, 8544, 8549}, all, {8543, 8544}, false, {}, kFail, false},
      {"empty list", {}, all, {}, false, {}, kFail, false},
      {"empty list with 425", {}, all, {}, true, {8549}, kOk, false},
  };
  for (const auto& c : cases) {
    FakeMenu menu;
    menu.readable = c.readable;
    menu.skipped = c.skipped;
    menu.hot_key = c.hot_key;
    const FillOutcome fill = menu.Fill(c.stored);
    EXPECT_EQ(menu.Filled(fill), c.want) << c.name;
    EXPECT_EQ(fill.status, c.status) << c.name;
    EXPECT_EQ(fill.list_read_failed, c.list_read_failed) << c.name;
    // There is room left in each of these menus, so the hot key is asked about exactly once, even
    // for an empty list.
    EXPECT_EQ(menu.hot_key_asked, 1) << c.name;
    // Every read goes to the first free slot.
    std::size_t free_slot = 0;
    // A failed read doesn't use up its slot. For 305, 0, 414 the reads go to slots 0, 1 and 1,
    // which leaves the filled entries without a gap.
    for (const auto& [slot, id] : menu.reads) {
      EXPECT_EQ(slot, free_slot) << c.name << ": read of " << id;
      if (menu.readable.count(id)) ++free_slot;
    }
  }
}

TEST(Fill, NeverMoreThan64Entries) {
  struct Case {
    const char* name;
    Ids stored;
    std::set<std::uint32_t> readable;
    bool hot_key;
    std::size_t filled;
    bool ends_with_hot_key_entry;
    bool hot_key_asked;
  };
  const Ids seventy = Range(1000, 70);
  const Ids sixty_four = Range(1000, 64);
  const Ids sixty_three = Range(1000, 63);
  // 67 IDs, of which the first three can't be read. A limit on IDs looked at, instead of entries
  // filled, would stop at 61.
  Ids unreadable_then_64 = {1, 2, 3};
  unreadable_then_64.insert(unreadable_then_64.end(), sixty_four.begin(), sixty_four.end());
  const std::set<std::uint32_t> readable = SetOf(Range(1000, 70));
  std::set<std::uint32_t> with_hot_key = readable;
  with_hot_key.insert(8549);
  // Once 64 entries are filled the hot key isn't even asked about, so a full list leaves 8549 out.
  // With 63 the appended entry takes slot 63, the last one.
  const Case cases[] = {
      {"70 readable IDs", seventy, readable, false, 64, false, false},
      {"70 readable IDs and 425: no room for 8549", seventy, with_hot_key, true, 64, false, false},
      {"64 readable IDs and 425: no room for 8549", sixty_four, with_hot_key, true, 64, false, false},
      {"63 readable IDs and 425: 8549 is the 64th", sixty_three, with_hot_key, true, 64, true, true},
      {"unreadable IDs first do not count", unreadable_then_64, readable, false, 64, false, false},
  };
  for (const auto& c : cases) {
    FakeMenu menu;
    menu.readable = c.readable;
    menu.hot_key = c.hot_key;
    const FillOutcome fill = menu.Fill(c.stored);
    EXPECT_EQ(fill.filled, c.filled) << c.name;
    EXPECT_EQ(fill.status, kOk) << c.name;
    // Checks the slots of failed reads as well: a read started at slot 64 would be past the last
    // entry even if nothing came of it.
    for (const auto& read : menu.reads) EXPECT_LT(read.first, kMaxEntries) << c.name << ": read into a slot past 64";
    // back() on an empty vector is undefined, so emptiness is tested first.
    EXPECT_EQ(!menu.Filled(fill).empty() && menu.Filled(fill).back() == 8549, c.ends_with_hot_key_entry) << c.name;
    EXPECT_EQ(menu.hot_key_asked == 1, c.hot_key_asked) << c.name;
  }
}

TEST(Fill, ANullListReadsNothing) {
  FakeMenu menu;
  // The hot key is on and 8549 is readable, so with an empty list this menu would get one entry. A
  // null list must end the fill before that question, whatever its count says.
  menu.hot_key = true;
  menu.readable = {8549};
  const FillOutcome fill = menu.Fill(nullptr, 3);
  EXPECT_EQ(fill.filled, 0u);
  EXPECT_EQ(fill.status, kFail);
  EXPECT_TRUE(menu.reads.empty());
  EXPECT_EQ(menu.hot_key_asked, 0);
}

TEST(StoredList, GivesWayToTheDefaultOnlyWhenNothingOfItCanBeRead) {
  struct Case {
    const char* name;
    std::size_t stored_count;
    FillOutcome fill;
    bool rebuilds;
    std::int32_t result_if_kept;
  };
  // The default list takes over when no entry was filled and the stored list was either empty or
  // had a failed read. A list whose entries were all skipped was readable, so it is kept, and the
  // menu stays empty with kOk. In the last row the appended entry alone is enough to keep an empty
  // list.
  const Case cases[] = {
      {"one readable entry", 1, {1, kOk, false}, false, kOk},
      {"readable entries, the last one unreadable", 3, {2, kMissing, true}, false, kOk},
      {"every read failed", 3, {0, kMissing, true}, true, kFail},
      {"every entry skipped", 2, {0, kFail, false}, false, kOk},
      {"every entry skipped, the appended 8549 unreadable", 2, {0, kMissing, false}, false, kOk},
      {"empty list", 0, {0, kFail, false}, true, kFail},
      {"empty list and 425", 0, {1, kOk, false}, false, kOk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RebuildsDefaultList(c.stored_count, c.fill), c.rebuilds) << c.name;
    // result_if_kept has a meaning only for a list that is kept, so the rows that rebuild don't
    // check it.
    if (!c.rebuilds) {
      EXPECT_EQ(MenuReadResult(c.fill, false), c.result_if_kept) << c.name;
    }
  }
  // A default list that took the stored list's place.
  EXPECT_EQ(MenuReadResult({3, kMissing, true}, true), kOk);
  // A default list has to fill at least one entry to give kOk. Without one the result is kFail
  // whatever the last read's status was, so kMissing isn't passed on. A kept stored list is judged
  // more mildly: it gives kOk even with no entries.
  EXPECT_EQ(MenuReadResult({0, kMissing, true}, true), kFail);
  EXPECT_EQ(MenuReadResult({0, kFail, false}, true), kFail);
}

} // namespace
} // namespace vel::menu
