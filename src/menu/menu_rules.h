// The quick menu's rules: which default list a machine gets, which of its
// entries a machine or Windows cannot offer, which stored entries are shown,
// how the menu is filled within its 64 entries, and when a stored list gives
// way to the default one.
//
// Plain decisions over values and lists of action IDs. The quick menu's code
// (menu/quick_menu.cpp, menu/default_list.cpp) asks Windows, the firmware and
// the action database, and hands the answers in. No Windows header: this also
// builds natively.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "common/text.h"

namespace vel::menu {

// The most entries a quick menu holds (VMENU_MAX_ENTRIES of velservice.h).
constexpr std::size_t kMaxEntries = 64;

// dwLastUserActionID after every read of the menu; a write stores the
// structure's own as the per-machine parameter "LastUserActionID".
constexpr std::uint32_t kLastUserActionIdOnRead = 9000;
inline constexpr wchar_t kLastUserActionIdValue[] = L"LastUserActionID";

// Actions with a rule of their own.
constexpr std::uint32_t kHotKeyEntryId = 8549;       // offered when the machine has the hot key 425
constexpr std::uint32_t kMainsOnlyFirstId = 8543;    // not offered on a Hollis board off mains power
constexpr std::uint32_t kMainsOnlySecondId = 8544;   // likewise
constexpr std::uint32_t kTouchSettingsId = 8610;     // offered on a Falun board with the touch-settings tool
constexpr std::uint32_t kPresentationId = 8550;      // default only with the bezel button 8301
constexpr std::uint32_t ACTION_ID_VID_EXTENDED_DT = 8535;  // the extended-desktop video action: XP and later

// A list of action IDs.
struct IdList {
  const std::uint32_t* ids;
  std::size_t count;
};

// ---- The default list -----------------------------------------------------

// The machine's brand number: the per-machine parameter "SystemBrand",
// recorded outside the library and read by crvGetSystemBrand.
inline constexpr wchar_t kSystemBrandValue[] = L"SystemBrand";

// The brand numbers that get a default list, and which one.
enum class BrandSet {
  kNone,      // no default list
  kFullMenu,  // 5, 6, 7, 101, 201: the general list, or the Falun list on a Falun board
  kShortMenu  // 3, 4, 8, 100: the short list
};
BrandSet BrandSetOf(std::uint32_t brand);

enum class DefaultList { kNone, kGeneral, kFalun, kShort };

// The list stored for a brand; falun (IsFalun) is consulted only for the
// brands of the full menu.
DefaultList ChooseDefaultList(std::uint32_t brand, bool falun);

// The IDs of a default list, in menu order (22, 23 and 11 entries; none for kNone).
IdList DefaultListIds(DefaultList list);

// The longest default list: room for any of them.
constexpr std::size_t kLongestDefaultList = 23;

// English name for display: "general", "Falun", "short", "none".
const char* DefaultListName(DefaultList list);

namespace detail {
// An ASCII word as a text of Ch.
template <typename Ch, std::size_t N>
struct Word {
  Ch text[N];
  explicit Word(const char (&ascii)[N]) { text::CopyAscii(text, N, ascii); }
};
template <typename Ch, std::size_t N>
bool ContainsWord(const Ch* text, const char (&word)[N]) {
  return text != nullptr && text::Contains(text, Word<Ch, N>(word).text);
}
} // namespace detail

// The presentation entry (8550) stays in a default list only when the
// bezel-button list was obtained (its query answered exactly 0) and contains
// "8301" (a case-sensitive substring search, so "18301," counts as well).
template <typename Ch>
bool KeepsPresentation(std::int32_t bezel_status, const Ch* bezel_list) {
  return bezel_status == kOk && detail::ContainsWord(bezel_list, "8301");
}

// The extended-desktop entry (8535) stays only on Windows XP and the later
// generations COsInfo recognises: not on Windows 2000 and older, nor on a
// system it could not determine (m_Os 0).
bool KeepsExtendedDesktop(std::uint32_t os);

// Blanks, in place, the entries of a default list (32-bit IDs) that are
// dropped: each becomes 0, so that the list keeps its length and order.
template <typename Id>
void BlankUnavailable(Id* list, std::size_t count, bool keep_presentation, bool keep_extended_desktop) {
  static_assert(sizeof(Id) == sizeof(std::uint32_t), "32-bit action IDs");
  if (list == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    if ((list[i] == kPresentationId && !keep_presentation) ||
        (list[i] == ACTION_ID_VID_EXTENDED_DT && !keep_extended_desktop)) {
      list[i] = 0;
    }
  }
}

// ---- The entries of a stored list ----------------------------------------

// What decides whether a stored entry is shown.
enum class EntryCheck {
  kRead,          // any other ID, 0 included: read from the database
  kAppendedOnly,  // 8549: never where it stands; appended once at the end (AppendsHotKeyEntry)
  kHollisMains,   // 8543, 8544: not on a Hollis board off mains power
  kFalunTool      // 8610: only on a Falun board with the touch-settings tool
};
EntryCheck CheckFor(std::uint32_t id);

// Whether the power status's AC-line flag says mains power: exactly 1; an
// undetermined state (255) is not.
constexpr bool IsOnMainsPower(std::uint8_t ac_line_status) { return ac_line_status == 1; }

// Whether a stored entry is shown. facts answers, when asked, hollis(),
// on_mains(), falun() and tool_present(); each is asked only when the rule of
// this ID needs it (on_mains only on a Hollis board, tool_present only on a
// Falun board), so that a caller can find them out lazily.
template <typename Facts>
bool KeepsEntry(std::uint32_t id, Facts& facts) {
  switch (CheckFor(id)) {
    case EntryCheck::kAppendedOnly:
      return false;
    case EntryCheck::kHollisMains:
      return !facts.hollis() || facts.on_mains();
    case EntryCheck::kFalunTool:
      return facts.falun() && facts.tool_present();
    case EntryCheck::kRead:
      break;
  }
  return true;
}

// Whether 8549 is appended: the hot-key list contains "425" (case-sensitive
// substring search). The query's own status is not examined: a failed query
// leaves the list empty.
template <typename Ch>
bool AppendsHotKeyEntry(const Ch* hot_key_list) {
  return detail::ContainsWord(hot_key_list, "425");
}

// ---- Filling the menu ----------------------------------------------------

struct FillOutcome {
  std::uint32_t filled = 0;       // entries filled, at most kMaxEntries
  std::int32_t status = kFail;    // the last read's status; kFail when no read was made
  bool list_read_failed = false;  // a read of a stored ID (not the appended 8549) failed
};

// Fills the menu from a list, in list order, never more than kMaxEntries
// entries: IDs after the menu is full are dropped, and so is the appended
// 8549 when there is no room left for it.
//   keep(id) -> bool             the entry rules (KeepsEntry)
//   read(slot, id) -> int32_t    reads the action into entry slot; a negative
//                                status leaves slot free for the next ID
//   appends_hot_key() -> bool    AppendsHotKeyEntry of the hot-key list; asked
//                                once, and only when there is room
// A null list fills nothing and makes no read.
template <typename Id, typename Keep, typename Read, typename AppendsHotKey>
FillOutcome FillEntries(const Id* ids, std::size_t count, Keep&& keep, Read&& read, AppendsHotKey&& appends_hot_key) {
  static_assert(sizeof(Id) == sizeof(std::uint32_t), "32-bit action IDs");
  FillOutcome fill;
  if (ids == nullptr) return fill;
  for (std::size_t i = 0; i < count && fill.filled < kMaxEntries; ++i) {
    const std::uint32_t id = ids[i];
    if (!keep(id)) continue;
    fill.status = read(fill.filled, id);
    if (Succeeded(fill.status)) {
      ++fill.filled;
    } else {
      fill.list_read_failed = true;
    }
  }
  if (fill.filled < kMaxEntries && appends_hot_key()) {
    fill.status = read(fill.filled, kHotKeyEntryId);
    if (Succeeded(fill.status)) ++fill.filled;
  }
  return fill;
}

// Whether the stored list gives way to the default list after its fill: only
// when the fill gave no entry and the list was empty or one of its reads
// failed. A list with one readable entry is kept (its unreadable entries left
// out), and so is a list whose every ID the entry rules skipped.
constexpr bool RebuildsDefaultList(std::size_t stored_count, const FillOutcome& fill) {
  return fill.filled == 0 && (stored_count == 0 || fill.list_read_failed);
}

// ReadVMenuData's result from its final fill: 0 when it gave an entry, or
// when the kept list had every ID skipped; E_FAIL when the default list that
// replaced the stored one gives no entry either.
constexpr std::int32_t MenuReadResult(const FillOutcome& final_fill, bool rebuilt) {
  return final_fill.filled > 0 || !rebuilt ? kOk : kFail;
}

} // namespace vel::menu
