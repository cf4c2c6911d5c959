// The settings store's own functions: the key-path and text rules as tables,
// the existence test, and the Ex record reads that the quick menu uses.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store/action_keys.h"
#include "store/action_record.h"
#include "store/record_access.h"
#include "store/store_reads.h"
#include "store_test.h"

namespace vel::test {
namespace {

// ---- Decisions ---------------------------------------------------------------

TEST(StoreRules, ActionKeyPath) {
  // The size counts wide characters including the terminator. The ID goes in unsigned but shows up
  // signed in the path, so 0x80000000 becomes the eleven characters -2147483648.
  struct Case {
    const wchar_t* scheme;  // null: "Default"
    std::uint32_t id;
    std::size_t size;
    std::int32_t result;
    const wchar_t* path;  // when it fits
  };
  // The lengths sit on both sides of a 260-character buffer. The prefix has 37 characters, so a
  // scheme of 217 and the 5 of "\8420" make 259 and leave room for the terminator, while 218 is
  // one too many. With the 12 characters of "\-2147483648" the same edge falls between 210 and
  // 211.
  const std::wstring s217(217, L's'), s218(218, L's'), s210(210, L's'), s211(211, L's');
  const std::wstring p = L"Software\\Corvane\\Corvane Vel\\Schemes\\";
  const std::wstring fits217 = p + s217 + L"\\8420";
  const std::wstring fits210 = p + s210 + L"\\-2147483648";
  // The rows hold bare pointers into the strings above, so those must be named variables that live
  // until the loop ends; the c_str() of a temporary would dangle.
  const Case cases[] = {
      {nullptr, 8420, 260, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8420"},
      {L"Presenter", 0, 260, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\Presenter\\0"},
      {L"", 1, 260, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\\\1"},
      {nullptr, 0xFFFFFFFF, 260, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\-1"},
      {nullptr, 0x7FFFFFFF, 260, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\2147483647"},
      {s217.c_str(), 8420, 260, kOk, fits217.c_str()},
      {s218.c_str(), 8420, 260, kInsufficientBuffer, nullptr},
      {s210.c_str(), 0x80000000, 260, kOk, fits210.c_str()},
      {s211.c_str(), 0x80000000, 260, kInsufficientBuffer, nullptr},
      {nullptr, 8420, 49, kInsufficientBuffer, nullptr},  // one short of the 49 characters and terminator
      {nullptr, 8420, 50, kOk, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8420"},
      {nullptr, 8420, 30, kInsufficientBuffer, nullptr},  // cut inside the schemes key
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Larger than the biggest size passed, 260, so out[c.size] is a real element and the marker
    // there reveals a write one past the stated size.
    wchar_t out[300];
    std::fill(std::begin(out), std::end(out), L'#');
    EXPECT_EQ(store::FormatActionKeyPath(c.scheme, c.id, out, c.size), c.result) << i;
    EXPECT_EQ(out[c.size], L'#') << i << ": nothing written past the buffer";
    if (c.path != nullptr) {
      EXPECT_STREQ(out, c.path) << i;
    } else {
      // The first zero must be the last element of the stated size. With size 30, 29 characters
      // are kept and out[29] ends them; an earlier zero would mean that more was dropped than
      // necessary.
      EXPECT_EQ(std::find(out, out + c.size, L'\0'), out + c.size - 1) << i << ": a cut is terminated at the end";
    }
  }
}

// FlagsPlacesFor turns the database selector into an ordered list of places, and
// FormatFlagsKeyPath turns one place and an ID into a path. No scheme is passed, which is why
// "Default" stands in each expected path.
TEST(StoreRules, FlagsKeyPathsOfTheExForm) {
  struct Case {
    std::uint32_t db;
    std::size_t count;
    const wchar_t* first;
    const wchar_t* second;
  };
  const Case cases[] = {
      {1, 1, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8420", nullptr},
      {2, 2, L"SOFTWARE\\Corvane\\Corvane Vel\\Schemes\\Default\\8420",
       L"Software\\Wow6432Node\\Corvane\\Corvane Vel\\Schemes\\Default\\8420"},
      {0, 2, L"SOFTWARE\\Corvane\\Corvane Vel\\Schemes\\Default\\8420",
       L"Software\\Wow6432Node\\Corvane\\Corvane Vel\\Schemes\\Default\\8420"},
  };
  for (const Case& c : cases) {
    const auto places = store::FlagsPlacesFor(c.db);
    ASSERT_EQ(places.count, c.count) << c.db;
    EXPECT_EQ(store::IsMachinePlace(places.places[0]), !store::IsLocal(c.db)) << c.db;
    wchar_t out[260];
    ASSERT_EQ(store::FormatFlagsKeyPath(places.places[0], 8420, out, 260), kOk);
    // This comparison is case-sensitive, so "SOFTWARE" and "Software" count as different here
    // although the registry treats them as the same key name.
    EXPECT_STREQ(out, c.first) << c.db;
    // A null second path goes with a count of 1, so places[1] is read just for the rows that
    // expect two places.
    if (c.second != nullptr) {
      ASSERT_EQ(store::FormatFlagsKeyPath(places.places[1], 8420, out, 260), kOk);
      EXPECT_STREQ(out, c.second) << c.db;
    }
  }
  wchar_t out[260];
  ASSERT_EQ(store::FormatFlagsKeyPath(store::FlagsPlace::kLocal, 0xFFFFFFFE, out, 260), kOk);
  EXPECT_STREQ(out, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\-2") << "%d is signed";
}

TEST(StoreRules, TerminatorPlacementStatusesAndFirstFailure) {
  const struct {
    std::uint32_t bytes;
    std::size_t index;
  } terminators[] = {{0, 0}, {1, 0}, {5, 2}, {40, 20}, {258, 129}, {260, 130}, {262, 130}, {0xFFFFFFFF, 130}};
  // The index is the byte count halved, rounded down and capped at 130: an odd 5 gives 2, and 262
  // would give 131 but is held at 130.
  for (const auto& t : terminators) EXPECT_EQ(store::TerminatorIndex(t.bytes), t.index) << t.bytes;

  // Zero must stay zero, or success would turn into a failure. Other codes get only the top bit,
  // without the facility that HRESULT_FROM_WIN32 adds: 1021 is 0x3FD and becomes 0x800003FD, not
  // 0x800703FD.
  EXPECT_EQ(store::TopBitStatus(0), 0);
  EXPECT_EQ(store::TopBitStatus(2), kMissing);
  EXPECT_EQ(store::TopBitStatus(5), static_cast<std::int32_t>(0x80000005));
  EXPECT_EQ(store::TopBitStatus(1021), static_cast<std::int32_t>(0x800003FD));

  const struct {
    std::int32_t so_far, next, result;
  } sequences[] = {
      {kOk, kOk, kOk}, {kOk, kFail, kFail}, {kFail, kOk, kFail}, {kFail, kCut, kFail}, {kCut, kFail, kCut},
  };
  // The earlier failure wins even over a different later one, and a later success does not erase
  // it, so a run of writes can go on and still report what went wrong first.
  for (const auto& s : sequences) EXPECT_EQ(store::FirstFailure(s.so_far, s.next), s.result);

  for (std::uint32_t db : {0u, 2u, 3u, 0xFFFFFFFFu}) EXPECT_FALSE(store::IsLocal(db)) << db;
  EXPECT_TRUE(store::IsLocal(1));
}

// A key under a scheme names an action only as the library writes its ID.
TEST(StoreRules, ActionKeyNamesAreReadBackOnlyAsTheLibraryWritesThem) {
  struct Case {
    const wchar_t* key;
    bool is_id;
    std::uint32_t id;
  };
  const Case cases[] = {
      {L"8420", true, 8420},
      {L"0", true, 0},
      {L"-1", true, 0xFFFFFFFFu},
      {L"-2147483648", true, 0x80000000u},
      {L"2147483647", true, 0x7FFFFFFFu},
      {L"2147483648", false, 0},
      {L"4294967295", false, 0},
      {L"08420", false, 0},
      {L"+5", false, 0},
      {L"", false, 0},
      {L"-", false, 0},
      {L"-0", false, 0},
      {L"12a", false, 0},
      {L"Default", false, 0},
      {L"99999999999", false, 0},
      {L"-02", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t id = 0xDEADBEEF;
    EXPECT_EQ(store::ParseActionKey(c.key, id), c.is_id) << Narrow(c.key);
    EXPECT_EQ(id, c.is_id ? c.id : 0xDEADBEEF) << Narrow(c.key);
  }
  // Every key the library forms reads back as its ID.
  for (std::uint32_t id : {0u, 7u, 8420u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
    wchar_t path[260];
    ASSERT_EQ(store::FormatActionKeyPath(L"S", id, path, 260), kOk);
    std::uint32_t back = 0;
    EXPECT_TRUE(store::ParseActionKey(std::wcsrchr(path, L'\\') + 1, back)) << Narrow(path);
    EXPECT_EQ(back, id);
  }
}

// The one field table: found by its names in any case, each place shown
// once, each field reached where the record holds it.
TEST(StoreRules, RecordFieldsAreFoundByNameInAnyCaseAndReachTheirMembers) {
  struct Case {
    std::wstring name;
    const wchar_t* field;  // null: none
  };
  const Case cases[] = {
      {L"Name", L"Name"},       {L"name", L"Name"},           {L"NAME", L"Name"},
      {L"szactiondll", L"szActionDll"}, {L"altICONid", L"AltIconId"}, {L"ids", L"IDS"},
      {L"Names", nullptr},      {L"Nam", nullptr},            {L"", nullptr},
      {std::wstring(L"Name\0x", 6), nullptr}, {std::wstring(L"Name\0", 5), nullptr}, {L"N\u00c4ME", nullptr},
  };
  for (const Case& c : cases) {
    const store::RecordField* found = store::FindRecordField(c.name.data(), c.name.size());
    if (c.field == nullptr) {
      EXPECT_EQ(found, nullptr) << Narrow(c.name);
    } else {
      ASSERT_NE(found, nullptr) << Narrow(c.name);
      EXPECT_STREQ(found->name, c.field);
    }
  }
  std::vector<std::wstring> second_names;
  for (const auto& field : store::kRecordFields) {
    if (!store::IsFirstNameOfItsPlace(field)) second_names.push_back(field.name);
  }
  EXPECT_EQ(second_names, std::vector<std::wstring>{L"AltIconId"});

  PadRegButtonDataEx ex = {};
  PadRegButtonData plain = {};
  const struct {
    const wchar_t* name;
    const void* member;
  } members[] = {
      {L"Name", ex.padData.szName},           {L"Icon", ex.padData.szIcon},
      {L"Assignment", ex.padData.szAssignment}, {L"AssignmentDisplay", ex.padData.szAssignmentDisplay},
      {L"szActionDll", ex.padData.szActionDll}, {L"Alias", &ex.padData.dwAlias},
      {L"Flags", &ex.padData.dwFlags},         {L"IconId", &ex.padData.dwIconId},
      {L"AltIconId", &ex.padData.dwIconId},    {L"HelpId", &ex.padData.dwHelpId},
      {L"IDS", &ex.dwIDS},
  };
  for (const auto& m : members) {
    const store::RecordField& field = *store::FindRecordField(m.name, std::wcslen(m.name));
    const bool text = field.kind == store::FieldKind::kText;
    EXPECT_EQ(text ? static_cast<const void*>(store::TextIn(ex, field)) : store::NumberIn(ex, field), m.member)
        << Narrow(m.name);
    EXPECT_EQ(text ? nullptr : static_cast<const void*>(store::TextIn(ex, field)), nullptr) << Narrow(m.name);
    EXPECT_EQ(store::NumberIn(plain, field) == nullptr, text || field.ex_only)
        << Narrow(m.name) << ": the plain record holds every field but IDS";
  }
}

// ---- The store's reads over a registry read -----------------------------------

// A registry read that answers with the bytes and status of the case.
struct Answer {
  LONG status = ERROR_SUCCESS;
  std::vector<BYTE> bytes;
  DWORD type = REG_SZ;
};
Answer g_answer;
std::wstring g_asked_name;
LONG WINAPI AnswerRead(HKEY, LPCWSTR, LPCWSTR value, LPDWORD type, LPBYTE data, LPDWORD size) noexcept {
  g_asked_name = value == nullptr ? L"(null)" : value;
  const DWORD stored = static_cast<DWORD>(g_answer.bytes.size());
  if (g_answer.status != ERROR_SUCCESS) return g_answer.status;
  if (type != nullptr) *type = g_answer.type;
  const bool fits = data == nullptr || stored <= *size;
  if (fits && data != nullptr) std::copy(g_answer.bytes.begin(), g_answer.bytes.end(), data);
  *size = stored;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

std::vector<BYTE> Utf16(const std::wstring& text) {
  const BYTE* at = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(at, at + text.size() * sizeof(wchar_t));
}

// The one text read: what the library's velGetActionDataString and
// velGetParametersString take, and what velctl exports.
TEST(StoreReads, ATextFillsAtMost260BytesAndIsTerminatedAfterWhatWasRead) {
  const std::wstring c129(129, L'b'), c130(130, L'c');
  struct Case {
    const char* what;
    std::vector<BYTE> stored;
    LONG status;
    std::wstring text;  // when read
  };
  std::vector<BYTE> odd = Utf16(L"abc");
  odd.pop_back();  // 5 bytes: the half character is not kept
  const Case cases[] = {
      {"empty", {}, ERROR_SUCCESS, L""},
      {"129 characters and a terminator", Utf16(c129 + L'\0'), ERROR_SUCCESS, c129},
      {"130 characters, no terminator stored", Utf16(c130), ERROR_SUCCESS, c130},
      {"130 characters and a terminator", Utf16(c130 + L'\0'), ERROR_MORE_DATA, L""},
      {"an odd byte count", odd, ERROR_SUCCESS, L"ab"},
  };
  for (const Case& c : cases) {
    g_answer = Answer{ERROR_SUCCESS, c.stored, REG_SZ};
    TextBuffer buffer(260);
    DWORD type = 0xDEADBEEF;
    EXPECT_EQ(store::ReadText(AnswerRead, HKEY_CURRENT_USER, L"k", L"v", buffer.get(), &type), c.status) << c.what;
    EXPECT_TRUE(buffer.GuardIntact()) << c.what;
    if (c.status == ERROR_SUCCESS) {
      EXPECT_EQ(buffer.Text(), c.text) << c.what;
      EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << c.what;
    } else {
      EXPECT_TRUE(buffer.Untouched()) << c.what << ": a failed read leaves the buffer as it was";
      EXPECT_EQ(type, 0xDEADBEEF) << c.what;
    }
  }
  g_answer = Answer{ERROR_FILE_NOT_FOUND, {}, REG_SZ};
  TextBuffer missing(260);
  EXPECT_EQ(store::ReadText(AnswerRead, HKEY_CURRENT_USER, L"k", L"v", missing.get()), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(missing.Untouched());
}

TEST(StoreReads, ANumberTakesTheBytesReadAndActionReadsNameTheValueAsCcrvRegHoldsIt) {
  DWORD number = 0xAABBCCDD;
  g_answer = Answer{ERROR_SUCCESS, {0x11, 0x22}, REG_BINARY};
  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(store::ReadNumber(AnswerRead, HKEY_CURRENT_USER, L"k", L"v", &number, &type, &size), ERROR_SUCCESS);
  EXPECT_EQ(number, 0xAABB2211u) << "only the bytes read replace the number";
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 2u);
  g_answer = Answer{ERROR_SUCCESS, std::vector<BYTE>(8, 0x01), REG_QWORD};
  EXPECT_EQ(store::ReadNumber(AnswerRead, HKEY_CURRENT_USER, L"k", L"v", &number), ERROR_MORE_DATA);
  EXPECT_EQ(number, 0xAABB2211u);

  // A value name of 300 characters is read as its first 259, as the
  // library's CcrvReg holds it; a key path that does not fit reads nothing.
  g_answer = Answer{ERROR_SUCCESS, {1, 0, 0, 0}, REG_DWORD};
  const std::wstring long_name(300, L'n');
  EXPECT_EQ(store::ReadActionNumber(AnswerRead, 8420, 1, nullptr, long_name.c_str(), &number), S_OK);
  EXPECT_EQ(g_asked_name, std::wstring(259, L'n'));
  EXPECT_EQ(number, 1u);
  g_asked_name.clear();
  const std::wstring long_scheme(250, L's');
  EXPECT_EQ(store::ReadActionNumber(AnswerRead, 8420, 1, long_scheme.c_str(), L"Alias", &number), kCut);
  EXPECT_TRUE(g_asked_name.empty()) << "no read for a key path that does not fit";
  g_answer = Answer{ERROR_ACCESS_DENIED, {}, REG_DWORD};
  EXPECT_EQ(store::ReadActionNumber(AnswerRead, 8420, 2, nullptr, L"Alias", &number), E_FAIL);
  wchar_t text[260] = L"kept";
  EXPECT_EQ(store::ReadActionText(AnswerRead, 8420, 2, nullptr, L"Name", text), E_FAIL);
  EXPECT_STREQ(text, L"kept");
}

// ---- The record's writes -------------------------------------------------------

// Writers that record every value they are asked to write and refuse the
// first one, as a registry that cannot store "Assignment" would.
std::vector<std::wstring> g_written;
// The name is appended before the size is tested, so a size of 1 means this was the first write of
// the run. The list has to be cleared before each run, or nothing is refused.
HRESULT WINAPI RefuseFirstText(DWORD, DWORD, LPCWSTR, LPCWSTR name, LPCWSTR) {
  g_written.emplace_back(name);
  return g_written.size() == 1 ? E_FAIL : S_OK;
}
// Shares the list with the text writer, so one comparison covers the order across both kinds of
// value.
HRESULT WINAPI AcceptNumber(DWORD, DWORD, LPCWSTR, LPCWSTR name, DWORD) {
  g_written.emplace_back(name);
  return S_OK;
}

TEST(RecordWrites, AFailedFirstWriteStillLeavesEveryOtherWriteAttempted) {
  const std::vector<std::wstring> ten = {L"Assignment", L"szActionDll", L"Name",      L"Icon",
                                         L"AssignmentDisplay", L"Alias", L"Flags",   L"IconId",
                                         L"AltIconId",  L"HelpId"};
  const PadRegButtonData r = DistinctRecord<PadRegButtonData>(8420);
  g_written.clear();
  EXPECT_EQ(store::WriteRecordValues(1, nullptr, r, RefuseFirstText, AcceptNumber), E_FAIL);
  EXPECT_EQ(g_written, ten);

  const PadRegButtonDataEx ex = DistinctRecord<PadRegButtonDataEx>(8420);
  g_written.clear();
  EXPECT_EQ(store::WriteRecordValuesEx(1, nullptr, ex, RefuseFirstText, AcceptNumber), E_FAIL);
  std::vector<std::wstring> eleven = ten;
  eleven.emplace_back(L"IDS");
  EXPECT_EQ(g_written, eleven);
}

// ---- The existence test ------------------------------------------------------

class Existence : public ProductKeysTest {};

TEST_F(Existence, ReportsTheKeyOrTheFailedOpenWithItsTopBitSet) {
  // A key with no values exists all the same.
  HKEY h = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, ActionKey(8420).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(h);
  // ActionKey casts the ID to a signed long, so this creates a key named "-1", the same name that
  // the library's own path rule gives for 0xFFFFFFFF.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, ActionKey(0xFFFFFFFF, L"Presenter"), L"Flags", 1), ERROR_SUCCESS);
  // With 250 characters the path needs 37 + 250 + 5 = 292, beyond a 260-character buffer. The
  // expected answer is the cut status, not the "missing" that opening a shortened path could give.
  const std::wstring long_scheme(250, L's');
  const LookupCase cases[] = {
      {"Local key without values", 1, nullptr, 8420, S_OK},
      {"Local key, scheme named", 1, L"Default", 8420, S_OK},
      {"not in Global", 2, nullptr, 8420, kMissing},
      {"Global, key named -1", 2, L"Presenter", 0xFFFFFFFF, S_OK},
      {"selector 7 is Global", 7, L"Presenter", 0xFFFFFFFF, S_OK},
      {"not in Local", 1, L"Presenter", 0xFFFFFFFF, kMissing},
      {"other ID", 1, nullptr, 8421, kMissing},
      {"key path too long", 1, long_scheme.c_str(), 8420, kCut},
  };
  // Counted after the setup has closed its own key, so a difference after the loop comes from the
  // lookups themselves.
  const size_t handles = CountOwnHandles();
  for (const LookupCase& c : cases) EXPECT_EQ(DoesActionIDExists(c.db, c.scheme, c.id), c.result) << c.name;
  EXPECT_EQ(CountOwnHandles(), handles) << "no key stays open after either outcome";
}

// ---- Ex records ----------------------------------------------------------------

const std::wstring kWowAction = L"Software\\Wow6432Node\\Corvane\\Corvane Vel\\Schemes\\Default\\8420";

class ExRecord : public ProductKeysTest {};

// The name is stored under the first path and the flags under the second, so a record holding both
// shows that the fallback applies to "Flags" alone and leaves the other fields as read from the
// action's key.
TEST_F(ExRecord, GlobalFlagsAreFoundUnderTheWow6432NodePathWhenTheFirstPathLacksThem) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Name", L"Global"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kWowAction, L"Flags", 0x44), ERROR_SUCCESS);
  // On 32-bit Windows "Software\Wow6432Node" is a key of its own, and the
  // value sits only there. A 32-bit program on 64-bit Windows sees its own
  // "Software" again under that name (Wine does the same once the action's
  // key exists), so there both paths name one key.
  const bool one_key = IsWow64();
  // Checks the premise of this test before relying on it: the first path shows the flags exactly
  // when both paths name one key.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Flags").has_value(), one_key);

  PadRegButtonDataEx ex = SentinelRecord<PadRegButtonDataEx>(8420);
  EXPECT_EQ(velGetExistingActionDataStructEx(2, nullptr, &ex), S_OK);
  EXPECT_EQ(ex.padData.dwFlags, 0x44u);
  EXPECT_STREQ(ex.padData.szName, L"Global");

  if (!one_key) {
    // The plain form reads "Flags" from the action's own key only.
    PadRegButtonData plain = SentinelRecord(8420);
    EXPECT_EQ(velGetExistingActionDataStruct(2, nullptr, &plain), S_OK);
    EXPECT_EQ(plain.padData.dwFlags, 0xBDBDBDBDu);

    // The first path wins when it has the value.
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Flags", 0x11), ERROR_SUCCESS);
    // The second path still holds 0x44 here, so reading 0x11 proves the order of the two places.
    // The record is refilled so that the flags of the earlier read cannot pass for a new result.
    ex = SentinelRecord<PadRegButtonDataEx>(8420);
    EXPECT_EQ(velGetExistingActionDataStructEx(2, nullptr, &ex), S_OK);
    EXPECT_EQ(ex.padData.dwFlags, 0x11u);
  }
}

// The two schemes hold different flags, 1 in "Presenter" and 2 in "Default", so the number read
// back tells which key it came from.
TEST_F(ExRecord, FlagsComeFromTheDefaultSchemeAndTheLocalDatabaseHasOnePlace) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8420, L"Presenter"), L"Flags", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8420), L"Flags", 2), ERROR_SUCCESS);
  PadRegButtonDataEx ex = SentinelRecord<PadRegButtonDataEx>(8420);
  EXPECT_EQ(velGetExistingActionDataStructEx(1, L"Presenter", &ex), S_OK);
  EXPECT_EQ(ex.padData.dwFlags, 2u) << "the Ex form reads \"Flags\" from the scheme \"Default\"";

  // Local: no second try, neither in HKEY_LOCAL_MACHINE nor under Wow6432Node.
  ResetProductKeys();
  // Creates the local action without a "Flags" value. The reset before it matters, since the 2
  // stored earlier would otherwise be found.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, ActionKey(8420), L"Name", L"Local"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Flags", 3), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kWowAction, L"Flags", 4), ERROR_SUCCESS);
  ex = SentinelRecord<PadRegButtonDataEx>(8420);
  EXPECT_EQ(velGetExistingActionDataStructEx(1, nullptr, &ex), S_OK);
  EXPECT_EQ(ex.padData.dwFlags, 0xBDBDBDBDu) << "a read that fails everywhere leaves the field";

  // A "Flags" value too long for four bytes is not taken either.
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, ActionKey(8420), L"Flags", REG_BINARY, "12345678", 8), ERROR_SUCCESS);
  // The record is not refilled, because the previous read left the marker in this field. A read
  // that took the first four of the eight bytes would give 0x34333231.
  EXPECT_EQ(velGetExistingActionDataStructEx(1, nullptr, &ex), S_OK);
  EXPECT_EQ(ex.padData.dwFlags, 0xBDBDBDBDu);
}

// The fallback runs one way: a Local read may take "IDS" from Global, but a Global read does not
// turn to Local. The distinct numbers 56 and 55 show which database answered.
TEST_F(ExRecord, IdsComesFromTheGlobalDatabaseWhenTheLocalOneLacksIt) {
  struct Case {
    const char* name;
    DWORD db;
    std::optional<DWORD> local_ids, global_ids;
    DWORD read;
  };
  const Case cases[] = {
      {"Local has it", 1, 56, 55, 56},
      {"Global only", 1, std::nullopt, 55, 55},
      {"neither", 1, std::nullopt, std::nullopt, 0xBDBDBDBD},
      {"Global read", 2, 56, 55, 55},
      {"Global read, Global lacks it", 2, 56, std::nullopt, 0xBDBDBDBD},
  };
  for (const Case& c : cases) {
    ResetProductKeys();
    // The names make the action exist in both databases, so the rows differ only in where "IDS" is
    // present. The reset keeps values of an earlier row from leaking into this one.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, ActionKey(8420), L"Name", L"n"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Name", L"n"), ERROR_SUCCESS);
    if (c.local_ids) WriteDword(HKEY_CURRENT_USER, ActionKey(8420), L"IDS", *c.local_ids);
    if (c.global_ids) WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"IDS", *c.global_ids);
    PadRegButtonDataEx ex = SentinelRecord<PadRegButtonDataEx>(8420);
    EXPECT_EQ(velGetExistingActionDataStructEx(c.db, nullptr, &ex), S_OK) << c.name;
    EXPECT_EQ(ex.dwIDS, c.read) << c.name;
  }
}

TEST_F(ExRecord, LocalReadOfAGlobalOnlyActionCopiesElevenValues) {
  PadRegButtonDataEx global = DistinctRecord<PadRegButtonDataEx>(8420);
  // DistinctRecord leaves this field zero, and a cleared record is read into below, so it needs a
  // value of its own to show that it was carried over.
  global.dwIDS = 687;
  ASSERT_EQ(VelExport<decltype(&velSetActionDataStructEx)>("velSetActionDataStructEx")(2, nullptr, &global), S_OK);

  PadRegButtonDataEx r = ClearedRecord<PadRegButtonDataEx>(8420);
  r.dwSize = PAD_REG_BUTTON_DATA_EX_SIZE;
  EXPECT_EQ(velGetActionDataStructEx(1, nullptr, &r), S_OK);
  EXPECT_EQ(r.dwSize, static_cast<DWORD>(PAD_REG_BUTTON_DATA_EX_SIZE));
  EXPECT_EQ(r.dwIDS, 687u);
  EXPECT_EQ(r.padData.dwFlags, 0x30005u);
  EXPECT_STREQ(r.padData.szAssignmentDisplay, L"Fn + F3");
  // The read has a side effect: the action found only in Global is stored in Local too, with the
  // ten common values and "IDS".
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, ActionKey(8420)).size(), 11u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(8420), L"IDS"), 687u);

  // Missing everywhere: the existence status, nothing touched.
  PadRegButtonDataEx missing = SentinelRecord<PadRegButtonDataEx>(8421);
  // A full copy taken before the call lets memcmp catch a change to any byte, including the size
  // and reserved fields.
  const PadRegButtonDataEx before = missing;
  EXPECT_EQ(velGetActionDataStructEx(1, nullptr, &missing), kMissing);
  EXPECT_EQ(std::memcmp(&missing, &before, sizeof missing), 0);
  EXPECT_EQ(velGetActionDataStructEx(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(velGetExistingActionDataStructEx(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(velGetExistingActionDataStruct(1, nullptr, nullptr), E_INVALIDARG);
}

// Storing the local copy is secondary to the read: when it fails, the caller still gets S_OK and
// the data found in Global.
TEST_F(ExRecord, FirstUseCopyThatCannotBeStoredLeavesNoLocalAction) {
  PadRegButtonDataEx global = DistinctRecord<PadRegButtonDataEx>(8420);
  ASSERT_EQ(VelExport<decltype(&velSetActionDataStructEx)>("velSetActionDataStructEx")(2, nullptr, &global), S_OK);
  {
    // HKEY_LOCAL_MACHINE is not redirected, so the global record stays readable. The braces end
    // the redirection, and the existence check after them looks at the real HKEY_CURRENT_USER.
    FailingRoot failing(HKEY_CURRENT_USER);
    ASSERT_TRUE(failing.ok());
    PadRegButtonDataEx r = SentinelRecord<PadRegButtonDataEx>(8420);
    EXPECT_EQ(velGetActionDataStructEx(1, nullptr, &r), S_OK);
    EXPECT_STREQ(r.padData.szName, L"Mute the speakers");
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420)));
}

// A copy that the registry took in part (Wine cannot be made to refuse some
// values of one key and accept others, so the writer here stores one value
// and reports the failure of the rest).
TEST_F(ExRecord, FirstUseCopyStoredOnlyInPartIsTakenAwayAgain) {
  const PadRegButtonData global = DistinctRecord<PadRegButtonData>(8420);
  ASSERT_EQ(VelExport<decltype(&velSetActionDataStruct)>("velSetActionDataStruct")(2, nullptr, &global), S_OK);
  // A neighbour under the same scheme, so that a cleanup which removed the whole scheme key
  // instead of the one action would be noticed.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8421), L"Flags", 1), ERROR_SUCCESS);
  // Stores a real value through the library before failing. Without it the key would not exist at
  // all, and its absence afterwards would say nothing about the cleanup. It captures nothing, so
  // it can be passed as a plain function pointer.
  auto half_write = [](DWORD db, LPCWSTR scheme, const PadRegButtonData* r) noexcept -> HRESULT {
    VelExport<decltype(&velSetActionDataString)>("velSetActionDataString")(r->padData.padButton.ulButtonOrdinal, db,
                                                                             scheme, L"Name", r->padData.szName);
    return E_FAIL;
  };
  PadRegButtonData r = ClearedRecord(8420);
  EXPECT_EQ(store::ReadRecord(1, nullptr, &r, velGetExistingActionDataStruct, half_write), S_OK);
  EXPECT_STREQ(r.padData.szName, L"Mute the speakers");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420)));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, ActionKey(8421))) << "other actions stay";

  // A copy that succeeds stays.
  auto whole_write = [](DWORD db, LPCWSTR scheme, const PadRegButtonData* rec) noexcept -> HRESULT {
    return VelExport<decltype(&velSetActionDataStruct)>("velSetActionDataStruct")(db, scheme, rec);
  };
  // Local has no such action again after the cleanup above, so this read takes the same first-use
  // path, this time with a writer that succeeds.
  EXPECT_EQ(store::ReadRecord(1, nullptr, &r, velGetExistingActionDataStruct, whole_write), S_OK);
  // Ten values and not eleven, because the plain record has no "IDS".
  EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, ActionKey(8420)).size(), 10u);
}

} // namespace
} // namespace vel::test
