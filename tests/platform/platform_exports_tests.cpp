// The firmware and platform exports end to end: through VELSERVICE.dll's
// import library (and by ordinal), against the stand-in bridge registered in
// process, and against the registry for the settings.
#include <windows.h>

#include <cwchar>

#include <string>

#include "bridge_fixture.h"
#include "import_patch.h"
#include "velservice.h"

namespace vel::test {
namespace {

constexpr wchar_t kProductKey[] = L"Software\\Corvane\\Corvane Vel";
constexpr DWORD kSentinel = 0xDEADBEEF;

// A caller's list buffer of 260 characters holding garbage, with guard
// characters behind it that no export may write.
struct ListBuffer : TextBuffer {
  ListBuffer() : TextBuffer(VEL_KEY_LIST_CHARS) {}
};

std::wstring Repeat(const std::wstring& text, size_t times) {
  std::wstring out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// ---------------------------------------------------------------------------
// Hot keys and bezel buttons

using KeyLists = BridgeTest;

// One firmware reply and the two lists it must give. The table holds raw bytes taken in pairs, low
// byte first: 08 e0 is 0xE008, listed as 57352. The first ff ff pair ends the hot keys and starts
// the bezel buttons; a later ff ff pair adds nothing to the list.
struct KeyCase {
  const char* name;
  std::vector<BYTE> table;
  std::wstring hot;
  std::wstring bezel;
};

TEST_F(KeyLists, EachExportReadsTheTableAndKeepsItsList) {
  // The two long cases are cut at different stages. Bytes of 200 pair up to 51400, yet only 32
  // codes arrive, 192 characters: that matches a cut in the bytes' own decimal text, where 64
  // times "200," takes 256 of 259 characters and the unfinished number after it is dropped. Bytes
  // of 9 fit as text, 128 times "9," being 256, so here the finished list is cut: 51 times "2313,"
  // is 255 characters, and four more digits make 259.
  const KeyCase cases[] = {
      {"the example table", Bytes("08 e0 09 e0 ff ff 31 01 00"), L"57352,57353,", L"305,"},
      {"separator first", Bytes("ff ff 31 01 32 01 00"), L"", L"305,306,"},
      {"a second separator", Bytes("08 e0 ff ff 31 01 ff ff 32 01"), L"57352,", L"305,306,"},
      {"first byte zero", Bytes("00 08 e0"), L"", L""},
      {"a zero high byte ends the table", Bytes("08 e0 31 00 32 01"), L"57352,", L""},
      {"128 three-digit bytes: the cut number is dropped", std::vector<BYTE>(128, 200), Repeat(L"51400,", 32), L""},
      {"a list past 259 characters is cut", std::vector<BYTE>(128, 9), Repeat(L"2313,", 51) + L"2313", L""},
  };
  for (const auto& c : cases) {
    SetReply(kKeyTable, c.table);
    ListBuffer hot;
    ListBuffer bezel;
    // The count keeps growing through the loop, because no case resets it, so each case measures
    // from its own starting value.
    const DWORD calls = CallCount(kKeyTable);
    EXPECT_EQ(crvGetHotKeys(hot.get()), S_OK) << c.name;
    EXPECT_EQ(CallCount(kKeyTable), calls + 1) << c.name << ": one firmware query per call";
    // The second export must ask the firmware again rather than reuse the first one's answer,
    // hence calls + 2 below.
    EXPECT_EQ(crvGetBezlButtons(bezel.get()), S_OK) << c.name;
    EXPECT_EQ(CallCount(kKeyTable), calls + 2) << c.name;
    EXPECT_EQ(hot.Text(), c.hot) << c.name;
    EXPECT_EQ(bezel.Text(), c.bezel) << c.name;
    // The list of 259 characters plus its terminator fills the buffer exactly, so one character
    // more would show up in the guard.
    EXPECT_TRUE(hot.GuardIntact()) << c.name;
    EXPECT_TRUE(bezel.GuardIntact()) << c.name;
  }
}

TEST_F(KeyLists, UnansweredOrFailedQueriesGiveAFailureAndAnEmptyList) {
  struct {
    const char* name;
    // A lambda without captures converts to this plain function pointer. It returns void because
    // the ASSERT macros used in some of the cases need a void function.
    void (*arrange)();
    HRESULT hr;
  } const cases[] = {
      {"return code 1", [] { SetReply(kKeyTable, Bytes("08 e0 09 e0"), 1); }, E_FAIL},
      {"return code left at 0xFFFF", [] { SetReply(kKeyTable, Bytes("08 e0 09 e0"), 0xFFFF); }, E_FAIL},
      {"a reply of 127 elements (return code 3)",
       [] { SetReply(kKeyTable, Bytes("08 e0 09 e0"), 0, S_OK, 127u); }, E_FAIL},
      {"a query the bridge does not know", [] {}, E_FAIL},
      {"a failing method", [] { SetReply(kKeyTable, Bytes("08 e0"), 0, E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"no interface", [] { ASSERT_EQ(bridge::SetRefuseInterface(true), ERROR_SUCCESS); }, E_FAIL},
      {"no bridge", [] { ASSERT_EQ(UnregisterInprocBridge(), S_OK); }, kClassNotRegistered},
  };
  for (const auto& c : cases) {
    // Without the reset, the case that arranges nothing would find the previous case's reply and
    // succeed instead of giving E_FAIL.
    ResetProductKeys();
    ASSERT_EQ(RegisterInprocBridge(), S_OK);
    c.arrange();
    ListBuffer hot;
    ListBuffer bezel;
    // A firmware return code other than 0 or a reply of the wrong size becomes E_FAIL, while a
    // failing method's own HRESULT comes through unchanged, as E_ACCESSDENIED shows.
    EXPECT_EQ(crvGetHotKeys(hot.get()), c.hr) << c.name;
    EXPECT_EQ(crvGetBezlButtons(bezel.get()), c.hr) << c.name;
    EXPECT_EQ(hot.Text(), L"") << c.name << ": the buffer is always rewritten";
    EXPECT_EQ(bezel.Text(), L"") << c.name;
  }
  // The last case took the registration away; it is put back so that the bridge is there again
  // when the test ends.
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
}

TEST_F(KeyLists, NullBuffersAreRefusedWithoutAQuery) {
  // A good reply is in place, so only the null check can be the cause of the failure, and the zero
  // count at the end shows that the check comes before the query.
  SetReply(kKeyTable, Bytes("08 e0"));
  EXPECT_EQ(crvGetHotKeys(nullptr), E_INVALIDARG);
  EXPECT_EQ(crvGetBezlButtons(nullptr), E_INVALIDARG);
  EXPECT_EQ(CallCount(kKeyTable), 0u);
}

TEST_F(KeyLists, OrdinalsTwentyTwoAndTwentyThree) {
  // GetModuleHandleW loads nothing. A non-null result means that the DLL is already in the process
  // through the import library, so the ordinal lookups below look at the same module.
  ASSERT_NE(::GetModuleHandleW(L"VELSERVICE.dll"), nullptr);
  EXPECT_TRUE(ExportedAs(22, "crvGetBezlButtons"));
  EXPECT_TRUE(ExportedAs(23, "crvGetHotKeys"));
  SetReply(kKeyTable, Bytes("08 e0 ff ff 31 01"));
  // The pointer type comes from the header's declaration, so the call by ordinal uses the same
  // signature and calling convention as the call by name.
  auto by_ordinal = VelExportByOrdinal<decltype(&crvGetHotKeys)>(23);
  ListBuffer hot;
  EXPECT_EQ(by_ordinal(hot.get()), S_OK);
  EXPECT_EQ(hot.Text(), L"57352,");
}

TEST_F(KeyLists, NoHandleIsLeftBehind) {
  // Both queries get valid replies, so the loop repeats the path that succeeds, with its bridge
  // objects and buffers, and not an early failure.
  SetReply(kKeyTable, Bytes("08 e0 ff ff 31 01"));
  SetReply(kWirelessState, Bytes("01 01 00 00"));
  ListBuffer list;
  DWORD lan = 0;
  DWORD wan = 0;
  crvGetHotKeys(list.get());  // first use of COM and the bridge
  crvGetWirelessStatus(&lan, &wan);
  const size_t before = CountOwnHandles();
  // Twenty rounds make a leak of one handle per call stand out as twenty or more.
  for (int i = 0; i < 20; ++i) {
    crvGetHotKeys(list.get());
    crvGetBezlButtons(list.get());
    crvGetWirelessStatus(&lan, &wan);
  }
  EXPECT_EQ(CountOwnHandles(), before);
  // S_OK from the bridge's unload check means that no object of it is still referenced, which a
  // count of handles alone would not reveal.
  EXPECT_EQ(BridgeCanUnloadNow(), S_OK) << "a bridge object is still alive";
}

// ---------------------------------------------------------------------------
// Wireless status

using Wireless = BridgeTest;

// Builds a 128-byte device table: the record count in byte 7, then records of 16 bytes from offset
// 16, with the radio type in a record's first byte and its state at offset 11. The second record
// therefore has its type at 32 and its state at 43. Seven records fill the table; an eighth would
// write past its end.
struct RadioTable {
  std::vector<BYTE> bytes = std::vector<BYTE>(128, 0);
  RadioTable(BYTE n, std::initializer_list<std::pair<BYTE, BYTE>> records) {
    bytes[7] = n;
    size_t i = 0;
    for (const auto& [type, state] : records) {
      bytes[16 + 16 * i] = type;
      bytes[16 + 16 * i + 11] = state;
      ++i;
    }
  }
};

// The cases fix the fallback rule. A state query that reaches the firmware but brings back return
// code 1 or a wrong length leads to one query of the device table, where type 0 counts as LAN,
// type 2 as WAN, and types 1 and 3 are ignored. A failing HRESULT or a missing bridge ends the
// call at once with no table query. In the wrong-length case the state bytes say LAN and the table
// says WAN, so the expected 0 and 1 can only come from the table.
TEST_F(Wireless, TheStateBytesWhenTheFirmwareAnswersThemTheDeviceTableOtherwise) {
  struct {
    const char* name;
    void (*arrange)();
    HRESULT hr;
    DWORD lan;
    DWORD wan;
    DWORD table_queries;
  } const cases[] = {
      {"LAN transmitting", [] { SetReply(kWirelessState, Bytes("01 01 00 00")); }, S_OK, 1, 0, 0},
      {"LAN present, not transmitting", [] { SetReply(kWirelessState, Bytes("01 00 00 00")); }, S_OK, 0, 0, 0},
      {"WAN present and transmitting", [] { SetReply(kWirelessState, Bytes("00 00 00 03")); }, S_OK, 0, 1, 0},
      {"the device table when the state is not answered",
       [] {
         SetReply(kWirelessState, Bytes("01 01 00 00"), 1);
         SetReply(kRadioTable, RadioTable(2, {{0, 0x01}, {2, 0x00}}).bytes);
       },
       S_OK, 1, 0, 1},
      {"the second LAN record transmits",
       [] {
         SetReply(kWirelessState, {}, 1);
         SetReply(kRadioTable, RadioTable(2, {{0, 0x00}, {0, 0x01}}).bytes);
       },
       S_OK, 1, 0, 1},
      {"a device table without LAN or WAN radios",
       [] {
         SetReply(kWirelessState, {}, 1);
         SetReply(kRadioTable, RadioTable(2, {{1, 0x01}, {3, 0x01}}).bytes);
       },
       S_OK, 0, 0, 1},
      {"answered with a failure: no second query",
       [] { SetReply(kWirelessState, Bytes("01 01 00 00"), 0, E_ACCESSDENIED); }, E_ACCESSDENIED, 0, 0, 0},
      {"neither answered", [] { SetReply(kWirelessState, {}, 1); }, E_FAIL, 0, 0, 1},
      {"the device table's query fails",
       [] {
         SetReply(kWirelessState, {}, 1);
         SetReply(kRadioTable, {}, 0, E_ACCESSDENIED);
       },
       E_ACCESSDENIED, 0, 0, 1},
      {"a state reply of the wrong length, then the table",
       [] {
         SetReply(kWirelessState, Bytes("01 01 00 00"), 0, S_OK, 5u);
         SetReply(kRadioTable, RadioTable(1, {{2, 0x01}}).bytes);
       },
       S_OK, 0, 1, 1},
      {"no bridge", [] { ASSERT_EQ(UnregisterInprocBridge(), S_OK); }, kClassNotRegistered, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The table query count is compared with an absolute 0 or 1 below, so each case depends on
    // this reset to clear the count as well as the replies.
    ResetProductKeys();
    ASSERT_EQ(RegisterInprocBridge(), S_OK);
    c.arrange();
    // Both outputs start at the sentinel, which shows that failures also store 0 and do not leave
    // the caller's values standing.
    DWORD lan = kSentinel;
    DWORD wan = kSentinel;
    EXPECT_EQ(crvGetWirelessStatus(&lan, &wan), c.hr) << c.name;
    EXPECT_EQ(lan, c.lan) << c.name;
    EXPECT_EQ(wan, c.wan) << c.name;
    EXPECT_EQ(CallCount(kRadioTable), c.table_queries) << c.name;
  }
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
}

TEST_F(Wireless, NullPointersAreRefusedWithNothingWrittenAndNoQuery) {
  SetReply(kWirelessState, Bytes("01 01 00 00"));
  DWORD value = kSentinel;
  EXPECT_EQ(crvGetWirelessStatus(nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(crvGetWirelessStatus(&value, nullptr), E_INVALIDARG);
  // A refused call differs from a failed query here: the valid pointer's target keeps its value
  // instead of being set to 0.
  EXPECT_EQ(value, kSentinel);
  EXPECT_EQ(CallCount(kWirelessState), 0u);
}

TEST_F(Wireless, OrdinalThirtyFour) {
  EXPECT_TRUE(ExportedAs(34, "crvGetWirelessStatus"));
}

// ---------------------------------------------------------------------------
// The settings: Wwan and ATIUnit

class Settings : public ProductKeysTest {};

// The answer reads like an exit code: 0 when the value says Yes, 1 otherwise. Case does not
// matter, but the whole text must match, so "Yes!" gives 1. The binary case stores 6 bytes, three
// UTF-16 characters with no terminator, and still counts as Yes. The long text takes 408 bytes,
// 203 characters and a terminator, and gives 1 although it begins with Yes.
TEST_F(Settings, WwanIsYesInAnyCaseUnderEitherMachineKey) {
  const std::wstring wow = L"Software\\Wow6432Node\\Corvane\\Corvane Vel";
  struct {
    const char* name;
    // The path is passed in because a lambda that captured it would no longer convert to a
    // function pointer.
    void (*arrange)(const std::wstring& wow);
    DWORD answer;
  } const cases[] = {
      {"absent", [](const std::wstring&) {}, 1},
      {"Yes", [](const std::wstring&) { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"Yes"); }, 0},
      {"yes", [](const std::wstring&) { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"yes"); }, 0},
      {"YES", [](const std::wstring&) { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"YES"); }, 0},
      {"No", [](const std::wstring&) { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"No"); }, 1},
      {"Yes and more", [](const std::wstring&) { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"Yes!"); },
       1},
      {"Yes without a terminator",
       [](const std::wstring&) { WriteUnterminatedString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"Yes"); }, 0},
      {"Yes as binary data: the type is not checked",
       [](const std::wstring&) { WriteValue(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", REG_BINARY, L"Yes", 6); }, 0},
      {"a text longer than 260 bytes",
       [](const std::wstring&) {
         WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"Wwan", L"Yes" + std::wstring(200, L' '));
       },
       1},
      // WriteString writes a "Software\Wow6432Node\..." path where the library's read finds it.
      {"Yes only under the Wow6432Node key",
       [](const std::wstring& w) { ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, w, L"Wwan", L"Yes"), ERROR_SUCCESS); }, 0},
      {"under HKCU only",
       [](const std::wstring&) { WriteString(HKEY_CURRENT_USER, kProductKey, L"Wwan", L"Yes"); }, 1},
  };
  for (const auto& c : cases) {
    // The cases write the same value name under several keys, so a Yes left over from one case
    // would decide the next.
    ResetProductKeys();
    c.arrange(wow);
    EXPECT_EQ(velDetectWlanWwan(), c.answer) << c.name;
  }
}

// Unlike Wwan, this setting is case-sensitive, is read from HKCU alone and answers 1 for Yes. A
// missing or overlong value is not an error: the export still returns S_OK and stores 0.
TEST_F(Settings, AtiUnitIsExactlyYesUnderTheUsersKeyOnly) {
  struct {
    const char* name;
    void (*arrange)();
    DWORD answer;
  } const cases[] = {
      {"absent", [] {}, 0},
      {"Yes", [] { WriteString(HKEY_CURRENT_USER, kProductKey, L"ATIUnit", L"Yes"); }, 1},
      {"yes", [] { WriteString(HKEY_CURRENT_USER, kProductKey, L"ATIUnit", L"yes"); }, 0},
      {"YES", [] { WriteString(HKEY_CURRENT_USER, kProductKey, L"ATIUnit", L"YES"); }, 0},
      {"Yes without a terminator",
       [] { WriteUnterminatedString(HKEY_CURRENT_USER, kProductKey, L"ATIUnit", L"Yes"); }, 1},
      {"only under HKLM", [] { WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"ATIUnit", L"Yes"); }, 0},
      {"a text longer than 260 bytes",
       [] { WriteString(HKEY_CURRENT_USER, kProductKey, L"ATIUnit", L"Yes" + std::wstring(200, L' ')); }, 0},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    c.arrange();
    DWORD answer = kSentinel;
    EXPECT_EQ(crvIsATIUnit(&answer), S_OK) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name;
  }
  EXPECT_EQ(crvIsATIUnit(nullptr), E_INVALIDARG);
}

TEST(ReverseLanguage, FollowsTheSystemInterfaceLanguage) {
  // Wine takes the interface language from the host's locale, so the test
  // runner runs this case under an English, a Hebrew and an Arabic locale
  // (LC_ALL), naming the language it must give in VEL_EXPECTED_UI_LANGUAGE.
  // The rule for every language is checked in platform_decide_tests; the
  // next case gives the DLL the system's language in any locale.
  const LANGID language = ::GetSystemDefaultUILanguage();
  wchar_t expected[16] = L"";
  // The expected language is parsed as hexadecimal, so 040D stands for Hebrew. When the variable
  // is not set, the check is skipped and the test goes by whatever language the system reports.
  if (::GetEnvironmentVariableW(L"VEL_EXPECTED_UI_LANGUAGE", expected, 16) > 0) {
    ASSERT_EQ(language, static_cast<LANGID>(std::wcstoul(expected, nullptr, 16)))
        << "the interface language the locale gives; got " << std::hex << language;
  }
  // The low ten bits of a LANGID are the primary language and the rest is the regional variant:
  // 0x040D & 0x3FF is 0x0D, LANG_HEBREW. Masking lets one comparison cover all the Arabic
  // variants.
  const WORD primary = language & 0x3FF;
  const bool right_to_left = primary == LANG_ARABIC || primary == LANG_HEBREW;
  DWORD reverse = kSentinel;
  EXPECT_EQ(crvIsReveseLang(&reverse), S_OK);
  EXPECT_EQ(reverse, right_to_left ? 1u : 0u) << std::hex << language;
  EXPECT_EQ(crvIsReveseLang(nullptr), E_INVALIDARG);
  EXPECT_TRUE(ExportedAs(30, "crvIsReveseLang"));
  EXPECT_TRUE(ExportedAs(31, "crvIsATIUnit"));
  EXPECT_TRUE(ExportedAs(35, "velDetectWlanWwan"));
}

// The system's interface language the DLL is told: its import of
// GetSystemDefaultUILanguage answers the row's language. This runs in every
// locale, the plain run's included, and each row's answer differs from
// another's, so an export that answers from another language (the user's,
// the locale's) or answers the same for all is caught wherever it runs.
struct FakeSystemLanguage {
  static inline LANGID language = 0;
  static inline int calls = 0;
  static LANGID WINAPI Get() {
    ++calls;
    return language;
  }
};

TEST(ReverseLanguage, AnswersForTheSystemInterfaceLanguageItIsGiven) {
  const ImportPatch patch(VelService(), "GetSystemDefaultUILanguage", reinterpret_cast<void*>(&FakeSystemLanguage::Get));
  ASSERT_TRUE(patch.ok()) << "VELSERVICE.dll imports GetSystemDefaultUILanguage";
  const struct {
    LANGID language;
    DWORD reverse;
    const char* name;
  } cases[] = {
      {0x040D, 1, "Hebrew"},
      {0x0409, 0, "English (United States)"},
      {0x0401, 1, "Arabic (Saudi Arabia)"},
      {0x0411, 0, "Japanese"},
      {0x3801, 1, "Arabic (U.A.E.)"},
      {0x201A, 0, "Bosnian (Cyrillic): its text 201a holds 01, its primary language is not Arabic"},
      {0x0C01, 1, "Arabic (Egypt)"},
  };
  for (const auto& c : cases) {
    FakeSystemLanguage::language = c.language;
    FakeSystemLanguage::calls = 0;
    DWORD reverse = kSentinel;
    EXPECT_EQ(crvIsReveseLang(&reverse), S_OK) << c.name;
    EXPECT_EQ(reverse, c.reverse) << c.name;
    EXPECT_EQ(FakeSystemLanguage::calls, 1) << c.name << ": the system's language is asked once";
  }
}

} // namespace
} // namespace vel::test
