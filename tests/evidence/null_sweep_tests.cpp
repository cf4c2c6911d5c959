// The null-pointer sweep: every export that takes a pointer, called with a
// null pointer in each pointer argument in turn, by name and by ordinal,
// gives its documented answer and does nothing else: no other argument
// written, no registry value written or copied, no firmware call, no action
// library loaded. A null value name or scheme is no error (the key's default
// value, the scheme "Default") and is swept as well. PadServrGetRegistry and
// PadServrSetRegistry hand every argument to the registry unchanged, so
// their answers are set against the registry's own.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "action_test.h"
#include "bridge_fixture.h"
#include "velservice.h"

namespace vel::test {
namespace {

// Checks how the DLL's exports treat null pointers, in three parts. A table of calls with their
// expected answers is expanded into two parameters per row, by name and by ordinal, and each runs
// against a freshly seeded fixture that is afterwards searched for side effects. A second test
// stores through null names and schemes, then reads the registry directly and through the matching
// getters. The last two run a plain registry routine and the export with identical arguments and
// compare the outcomes, so no expected codes are written there. The table's lambdas share one
// global out-value, which must be reset before each call.
constexpr DWORD kSentinel = 0xDEADBEEF;
constexpr DWORD kAction = 8431;
// Exports answer either with an HRESULT or with a plain Win32 error, and the table keeps both as
// LONG. The two are not interchangeable: E_INVALIDARG is 0x80070057, while ERROR_INVALID_PARAMETER
// is 87 (0x57).
constexpr HRESULT kInvalidArg = E_INVALIDARG;
constexpr LONG kInvalidParameter = ERROR_INVALID_PARAMETER;
const std::wstring kScheme = kProduct + L"\\Schemes";

// An export as the test reaches it: by name or by ordinal.
enum class Reach { kName, kOrdinal };

// VELSERVICE.dll of the build, loaded once for the program (it links no
// import library: every export is reached through its address).
FARPROC Resolve(const char* name, unsigned ordinal, Reach reach) {
  const HMODULE dll = VelService();
  // An ordinal travels in the low word of the name pointer with the rest zero, which is how
  // GetProcAddress tells it from a string; the WORD cast keeps it in that range. A missing export
  // gives null.
  return reach == Reach::kName ? ::GetProcAddress(dll, name)
                               : ::GetProcAddress(dll, MAKEINTRESOURCEA(static_cast<WORD>(ordinal)));
}

// The step through void* avoids compiler warnings about casting between unrelated function types.
// Nothing checks F against the real function, so a wrong signature or calling convention would
// only show at the call.
template <typename F>
F As(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}
// Takes the type from the header's declaration. The operand of decltype is not evaluated, so
// naming the export here needs no import library, and a changed signature breaks the affected
// calls at compile time.
#define VEL_AS(export_name, p) As<decltype(&export_name)>(p)

// The fixture's world: the product's keys reset, the bridge registered with
// answers for every query, a fake action library in an install folder, the
// fakes' journal, and records and parameters in the Global database that a
// call given real pointers would read and copy.
class NullSweep : public BridgeTest {
 protected:
  // A failed ASSERT_ returns from here at once; GoogleTest then skips the test body but still runs
  // TearDown, which must therefore cope with a half-built fixture.
  void SetUp() override {
    BridgeTest::SetUp();
    // Only the path is set here. ExpectNothingCalled takes the existence of the file as the sign
    // that an action library was loaded.
    journal_ = install_.path() + L"\\journal.txt";
    journal_env_ = std::make_unique<ScopedEnv>(L"VEL_FAKE_JOURNAL", journal_);
    ASSERT_TRUE(PlaceFake(install_.path(), L"Act.dll"));
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", install_.path()), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(kAction), L"szActionDll", install_.path() + L"\\Act.dll"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(kAction), L"Name", L"Swept"), ERROR_SUCCESS);
    // SweepNumber and SweepText exist so that the null out-pointer is the only thing wrong with
    // the calls that name them; a missing value could otherwise explain a failure.
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"SweepNumber", 7), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"SweepText", L"seven"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", 5), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, VEL_SYSTRAY_PARAMETER, 1), ERROR_SUCCESS);
    SetReply(kKeyTable, Bytes("08 e0 ff ff 31 01 00"));
    SetReply(kWirelessState, Bytes("01 01 00 00"));
  }
  void TearDown() override {
    journal_env_.reset();
    BridgeTest::TearDown();
  }

  // Nothing of the user's database came into being: no record, no copied
  // parameter, no stored choice, no quick menu.
  static void ExpectNothingStoredForTheUser(const std::string& name) {
    // SetUp above seeds only HKEY_LOCAL_MACHINE, so even an empty product key under
    // HKEY_CURRENT_USER counts as a side effect.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct)) << name << ": the user's product key was created";
  }
  void ExpectNothingCalled(const std::string& name) const {
    EXPECT_EQ(CallCount(kKeyTable), 0u) << name << ": the firmware was asked for the key table";
    EXPECT_EQ(CallCount(kWirelessState), 0u) << name << ": the firmware was asked for the wireless state";
    EXPECT_FALSE(FileExists(journal_)) << name << ": an action library was loaded";
    // SetUp above seeds neither this value nor the next, so it is their mere presence that fails
    // the test, whatever they hold.
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID").has_value()) << name;
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kProduct, VEL_INIT_ACTIONS_FAILED).has_value()) << name;
  }

 private:
  // Declared before journal_env_ and so destroyed after it: the folder outlasts the variable that
  // points into it.
  TempDir install_;
  std::wstring journal_;
  std::unique_ptr<ScopedEnv> journal_env_;
};

// The other out-value of a two-pointer export, passed holding the sentinel
// by its case's call and checked afterwards.
DWORD g_other = kSentinel;

// One null argument of one export: the call and its documented answer.
struct NullCase {
  // Labels the failure messages and, through ParamName, the test itself. It points to a string
  // literal, so it stays valid after the vector from Cases() is gone.
  const char* name;
  const char* export_name;
  unsigned ordinal;
  // Receives the untyped address, casts it to the export's own type and converts the result to
  // LONG, so that exports with different return types fit one table.
  std::function<LONG(FARPROC)> call;
  LONG expected;
};

// Builds the table anew on every call. Parameters refer to rows by index, so the order must be the
// same each time. Most rows expect one of the two invalid-argument codes; crvTest answers FALSE,
// VUtilGetString 0 and crvIsWideScreenType E_FAIL.
std::vector<NullCase> Cases() {
  return {
      {"crvTest(null)", "crvTest", 1, [](FARPROC p) { return LONG(VEL_AS(crvTest, p)(nullptr)); }, FALSE},
      {"VUtilGetString(101, null)", "VUtilGetString", 2,
       [](FARPROC p) { return LONG(VEL_AS(VUtilGetString, p)(101, nullptr)); }, 0},
      {"ReadVMenuData(null)", "ReadVMenuData", 3, [](FARPROC p) { return LONG(VEL_AS(ReadVMenuData, p)(nullptr)); },
       kInvalidArg},
      {"WriteVMenuData(null)", "WriteVMenuData", 4,
       [](FARPROC p) { return VEL_AS(WriteVMenuData, p)(nullptr); }, kInvalidParameter},
      {"velGetParametersDword(Local, name, null)", "velGetParametersDword", 9,
       [](FARPROC p) { return VEL_AS(velGetParametersDword, p)(VEL_DATABASE_LOCAL, L"SweepNumber", nullptr); },
       kInvalidParameter},
      {"velGetParametersString(Local, name, null)", "velGetParametersString", 11,
       [](FARPROC p) { return VEL_AS(velGetParametersString, p)(VEL_DATABASE_LOCAL, L"SweepText", nullptr); },
       kInvalidParameter},
      {"velSetParametersString(Local, name, null)", "velSetParametersString", 12,
       [](FARPROC p) { return VEL_AS(velSetParametersString, p)(VEL_DATABASE_LOCAL, L"SweepText", nullptr); },
       kInvalidParameter},
      {"velGetActionDataString(.., null buffer)", "velGetActionDataString", 13,
       [](FARPROC p) {
         // The null scheme is legal and stands for "Default", so the null buffer is the only
         // argument to be refused.
         return LONG(VEL_AS(velGetActionDataString, p)(kAction, VEL_DATABASE_LOCAL, nullptr, L"Name", nullptr));
       },
       kInvalidArg},
      {"velGetActionDataDword(.., null value)", "velGetActionDataDword", 14,
       [](FARPROC p) {
         // SetUp above stores no "Flags" value, so the answer has to report the null pointer and
         // not the missing value.
         return LONG(VEL_AS(velGetActionDataDword, p)(kAction, VEL_DATABASE_LOCAL, nullptr, L"Flags", nullptr));
       },
       kInvalidArg},
      {"velSetActionDataString(.., null text)", "velSetActionDataString", 15,
       [](FARPROC p) {
         // Null text is to be refused, not stored as an empty string or taken as a request to
         // delete.
         return LONG(VEL_AS(velSetActionDataString, p)(kAction, VEL_DATABASE_LOCAL, nullptr, L"Name", nullptr));
       },
       kInvalidArg},
      {"velGetActionDataStruct(Local, Default, null)", "velGetActionDataStruct", 17,
       [](FARPROC p) { return LONG(VEL_AS(velGetActionDataStruct, p)(VEL_DATABASE_LOCAL, L"Default", nullptr)); },
       kInvalidArg},
      {"velGetActionDataStruct(Local, null, null)", "velGetActionDataStruct", 17,
       [](FARPROC p) { return LONG(VEL_AS(velGetActionDataStruct, p)(VEL_DATABASE_LOCAL, nullptr, nullptr)); },
       kInvalidArg},
      {"velSetActionDataStruct(Local, null, null)", "velSetActionDataStruct", 18,
       [](FARPROC p) { return LONG(VEL_AS(velSetActionDataStruct, p)(VEL_DATABASE_LOCAL, nullptr, nullptr)); },
       kInvalidArg},
      {"velGetTargetDir(null)", "velGetTargetDir", 21,
       [](FARPROC p) { return VEL_AS(velGetTargetDir, p)(nullptr); }, kInvalidParameter},
      {"crvGetBezlButtons(null)", "crvGetBezlButtons", 22,
       [](FARPROC p) { return LONG(VEL_AS(crvGetBezlButtons, p)(nullptr)); }, kInvalidArg},
      {"crvGetHotKeys(null)", "crvGetHotKeys", 23, [](FARPROC p) { return LONG(VEL_AS(crvGetHotKeys, p)(nullptr)); },
       kInvalidArg},
      {"crvGetSystemBrand(null)", "crvGetSystemBrand", 24,
       [](FARPROC p) { return VEL_AS(crvGetSystemBrand, p)(nullptr); }, kInvalidParameter},
      {"velGetVELVersion(null)", "velGetVELVersion", 25,
       [](FARPROC p) { return VEL_AS(velGetVELVersion, p)(nullptr); }, kInvalidParameter},
      {"velGetActionState(null)", "velGetActionState", 27,
       [](FARPROC p) { return LONG(VEL_AS(velGetActionState, p)(nullptr)); }, kInvalidArg},
      {"CtrlSystray(GET, null)", "CtrlSystray", 28,
       [](FARPROC p) { return LONG(VEL_AS(CtrlSystray, p)(CTRLSYSTRAY_GET, nullptr)); }, kInvalidArg},
      {"CtrlSystray(SET, null)", "CtrlSystray", 28,
       [](FARPROC p) { return LONG(VEL_AS(CtrlSystray, p)(CTRLSYSTRAY_SET, nullptr)); }, kInvalidArg},
      {"crvIsWideScreenType(null)", "crvIsWideScreenType", 29,
       [](FARPROC p) { return LONG(VEL_AS(crvIsWideScreenType, p)(nullptr)); }, E_FAIL},
      {"crvIsReveseLang(null)", "crvIsReveseLang", 30,
       [](FARPROC p) { return LONG(VEL_AS(crvIsReveseLang, p)(nullptr)); }, kInvalidArg},
      {"crvIsATIUnit(null)", "crvIsATIUnit", 31, [](FARPROC p) { return LONG(VEL_AS(crvIsATIUnit, p)(nullptr)); },
       kInvalidArg},
      {"velSetActionDataStructEx(Local, null, null)", "velSetActionDataStructEx", 32,
       [](FARPROC p) { return LONG(VEL_AS(velSetActionDataStructEx, p)(VEL_DATABASE_LOCAL, nullptr, nullptr)); },
       kInvalidArg},
      {"crvGetWirelessStatus(null, wan)", "crvGetWirelessStatus", 34,
       [](FARPROC p) {
         // The valid pointer goes to g_other so that a partial result shows: if the export filled
         // it before refusing the null one, the sentinel would be gone. The next row swaps the
         // two.
         return LONG(VEL_AS(crvGetWirelessStatus, p)(nullptr, &g_other));
       },
       kInvalidArg},
      {"crvGetWirelessStatus(lan, null)", "crvGetWirelessStatus", 34,
       [](FARPROC p) {
         return LONG(VEL_AS(crvGetWirelessStatus, p)(&g_other, nullptr));
       },
       kInvalidArg},
      {"crvGetWirelessStatus(null, null)", "crvGetWirelessStatus", 34,
       [](FARPROC p) { return LONG(VEL_AS(crvGetWirelessStatus, p)(nullptr, nullptr)); },
       kInvalidArg},
      {"DllGetClassObject(clsid, iid, null)", "DllGetClassObject", 40,
       [](FARPROC p) { return LONG(VEL_AS(DllGetClassObject, p)(CLSID_NULL, IID_IClassFactory, nullptr)); },
       kInvalidArg},
  };
}

// Carries the row's index instead of the row; the test body and ParamName each look it up in a
// fresh Cases().
struct Param {
  size_t index;
  Reach reach;
};

class NullArgument : public NullSweep, public ::testing::WithParamInterface<Param> {};

TEST_P(NullArgument, GivesItsDocumentedAnswerAndDoesNothingElse) {
  // Copied, because the vector returned by Cases() is destroyed at the end of this statement.
  const NullCase c = Cases()[GetParam().index];
  const std::string name = std::string(c.name) + (GetParam().reach == Reach::kName ? " by name" : " by ordinal");
  const FARPROC by_name = Resolve(c.export_name, c.ordinal, Reach::kName);
  // Fatal, since calling through a null address would bring down the whole test program instead of
  // failing one case.
  ASSERT_NE(by_name, nullptr) << name;
  // Both addresses are resolved in either run, so an ordinal that has moved to another export is
  // caught before a function is called with the wrong signature.
  ASSERT_EQ(Resolve(c.export_name, c.ordinal, Reach::kOrdinal), by_name) << name << ": the ordinal names another export";
  const FARPROC p = Resolve(c.export_name, c.ordinal, GetParam().reach);

  // The global outlives a single test, so a value written in an earlier case would otherwise be
  // blamed on this one. For rows that do not pass g_other the check below holds trivially.
  g_other = kSentinel;
  EXPECT_EQ(c.call(p), c.expected) << name;
  EXPECT_EQ(g_other, kSentinel) << name << ": the other out-value was written";
  ExpectNothingStoredForTheUser(name);
  ExpectNothingCalled(name);
}

// Row i takes positions 2i (by name) and 2i + 1 (by ordinal).
std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (size_t i = 0; i < Cases().size(); ++i) {
    params.push_back({i, Reach::kName});
    params.push_back({i, Reach::kOrdinal});
  }
  return params;
}

// GoogleTest needs unique names made of letters, digits and underscores. Row 0 by name,
// "crvTest(null)", becomes "0_crvTest_null__name"; the leading index keeps rows apart even if
// their texts flatten to the same characters.
std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  std::string name;
  for (const char c : std::string(Cases()[info.param.index].name)) {
    // The cast matters because isalnum is undefined for negative char values.
    name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  }
  return std::to_string(info.param.index) + "_" + name + (info.param.reach == Reach::kName ? "_name" : "_ordinal");
}

INSTANTIATE_TEST_SUITE_P(Exports, NullArgument, ::testing::ValuesIn(AllParams()), ParamName);

// ---------------------------------------------------------------------------
// Null value names and schemes are no error: the key's default value, the
// scheme "Default".

TEST_F(NullSweep, NullValueNamesAndSchemesNameTheDefaultValueAndTheDefaultScheme) {
  for (const Reach reach : {Reach::kName, Reach::kOrdinal}) {
    const std::string how = reach == Reach::kName ? " by name" : " by ordinal";
    // Without this the second pass would find the first pass's values, and a setter that did
    // nothing by ordinal would go unnoticed.
    ResetProductKeys();
    const auto set_parameter = VEL_AS(velSetParametersDword, Resolve("velSetParametersDword", 10, reach));
    const auto get_parameter = VEL_AS(velGetParametersDword, Resolve("velGetParametersDword", 9, reach));
    const auto set_text = VEL_AS(velSetParametersString, Resolve("velSetParametersString", 12, reach));
    const auto get_text = VEL_AS(velGetParametersString, Resolve("velGetParametersString", 11, reach));
    const auto set_number = VEL_AS(velSetActionDataDword, Resolve("velSetActionDataDword", 16, reach));
    const auto get_number = VEL_AS(velGetActionDataDword, Resolve("velGetActionDataDword", 14, reach));
    const auto set_value = VEL_AS(velSetActionDataString, Resolve("velSetActionDataString", 15, reach));
    const auto get_value = VEL_AS(velGetActionDataString, Resolve("velGetActionDataString", 13, reach));

    EXPECT_EQ(set_parameter(VEL_DATABASE_LOCAL, nullptr, 5), ERROR_SUCCESS) << how;
    // Read straight from the registry, so that a setter and getter agreeing on the wrong place
    // cannot pass. The Local database lies under HKEY_CURRENT_USER, the Global one under
    // HKEY_LOCAL_MACHINE.
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L""), 5u) << how << ": the product key's default value";
    DWORD number = kSentinel;
    EXPECT_EQ(get_parameter(VEL_DATABASE_LOCAL, nullptr, &number), ERROR_SUCCESS) << how;
    EXPECT_EQ(number, 5u) << how;

    EXPECT_EQ(set_text(VEL_DATABASE_GLOBAL, nullptr, L"machine"), ERROR_SUCCESS) << how;
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProduct, L""), L"machine") << how;
    // The getter takes no length, so the caller has to provide a buffer of VEL_TEXT_CHARS
    // characters.
    wchar_t text[VEL_TEXT_CHARS] = L"";
    EXPECT_EQ(get_text(VEL_DATABASE_GLOBAL, nullptr, text), ERROR_SUCCESS) << how;
    EXPECT_STREQ(text, L"machine") << how;

    EXPECT_EQ(set_number(kAction, VEL_DATABASE_LOCAL, nullptr, nullptr, 9), S_OK) << how;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(kAction), L""), 9u) << how << ": the action key's default value";
    number = kSentinel;
    // Stored with a null scheme but read back as "Default", which shows that both name the same
    // record.
    EXPECT_EQ(get_number(kAction, VEL_DATABASE_LOCAL, L"Default", nullptr, &number), S_OK) << how;
    EXPECT_EQ(number, 9u) << how;

    EXPECT_EQ(set_value(kAction, VEL_DATABASE_LOCAL, nullptr, nullptr, L"shown"), S_OK) << how;
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(kAction), L""), L"shown") << how;
    // The buffer still holds "machine" from the earlier read, so a getter that succeeded without
    // writing would fail the comparison below.
    EXPECT_EQ(get_value(kAction, VEL_DATABASE_LOCAL, nullptr, nullptr, text), S_OK) << how;
    EXPECT_STREQ(text, L"shown") << how;
  }
}

// ---------------------------------------------------------------------------
// PadServrGetRegistry and PadServrSetRegistry: null arguments go to the
// registry as they are, and the answer and the stored value are the
// registry's own (the same open, query or create, set and close made here
// directly).

const std::wstring kRawKey = L"Software\\Corvane\\NullSweep";

struct RawGetCase {
  const char* name;
  bool key, value, type, data, size;  // which arguments are given (false: null)
};

TEST_F(NullSweep, PadServrGetRegistryAnswersAsTheRegistryDoes) {
  // The named and the default value hold different texts, so reading the wrong one shows in the
  // data.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRawKey, L"Value", L"abc"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRawKey, L"", L"default"), ERROR_SUCCESS);
  const RawGetCase cases[] = {
      {"null subkey: the root itself", false, true, true, true, true},
      {"null value name: the default value", true, false, true, true, true},
      {"null type", true, true, false, true, true},
      {"null data: the size alone", true, true, true, false, true},
      {"null size with data", true, true, true, true, false},
      {"null data and size", true, true, true, false, false},
      {"only the key", true, true, false, false, false},
  };
  for (const Reach reach : {Reach::kName, Reach::kOrdinal}) {
    const auto get = VEL_AS(PadServrGetRegistry, Resolve("PadServrGetRegistry", 7, reach));
    for (const RawGetCase& c : cases) {
      const std::string name = std::string(c.name) + (reach == Reach::kName ? " by name" : " by ordinal");
      struct Out {
        DWORD type = kSentinel;
        BYTE data[64];
        // Less than the 64 bytes really there: both texts fit, and the bytes past 40 reveal a
        // write beyond the stated size.
        DWORD size = 40;
        // Gives both buffers the same known content, since the comparison covers all 64 bytes,
        // including those no call writes.
        Out() { std::fill(std::begin(data), std::end(data), BYTE(0xBD)); }
      } ours, bare;
      // Generic over fn, so that the export and the plain routine get the same argument pattern,
      // each with its own Out.
      auto call = [&c](auto fn, Out& o) {
        return fn(HKEY_CURRENT_USER, c.key ? kRawKey.c_str() : nullptr, c.value ? L"Value" : nullptr,
                  c.type ? &o.type : nullptr, c.data ? o.data : nullptr, c.size ? &o.size : nullptr);
      };
      // No answer is spelled out in the table. Data without a size, for instance, is refused by
      // the registry itself, and the export has to give the same code. Reading changes nothing, so
      // both calls see the same key.
      const LONG expected = call(BareGetValue, bare);
      EXPECT_EQ(call(get, ours), expected) << name;
      EXPECT_EQ(ours.type, bare.type) << name;
      EXPECT_EQ(ours.size, bare.size) << name;
      EXPECT_EQ(std::memcmp(ours.data, bare.data, sizeof ours.data), 0) << name << ": the data differ";
    }
  }
}

// The size is separate from the data flag, so null data can be tried both with 0 bytes and with 8.
// Each row gives at least a key or a value name; with neither, the call would write the default
// value of the user's root, which clean does not remove.
struct RawSetCase {
  const char* name;
  bool key, value, data;
  DWORD size;
};

TEST_F(NullSweep, PadServrSetRegistryAnswersAndStoresAsTheRegistryDoes) {
  // Static so that the lambda below can use it without capturing it. Its size counts bytes with
  // the terminator: 7 characters of 2 bytes, 14 in all.
  static const wchar_t kText[] = L"stored";
  const RawSetCase cases[] = {
      {"null subkey: the root itself", false, true, true, sizeof kText},
      {"null value name: the default value", true, false, true, sizeof kText},
      {"null data with no bytes", true, true, false, 0},
      {"null data with bytes", true, true, false, 8},
  };
  // What a call left behind: the value where that call would have put it.
  auto stored = [](const RawSetCase& c) {
    return ReadValue(HKEY_CURRENT_USER, c.key ? kRawKey : L"", c.value ? L"VelNullSweep" : L"");
  };
  // Results are ignored because the key and value are often absent, as on the first call.
  auto clean = [] {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRawKey.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kRawKey.c_str());
    ::RegDeleteValueW(HKEY_CURRENT_USER, L"VelNullSweep");
  };
  for (const Reach reach : {Reach::kName, Reach::kOrdinal}) {
    const auto set = VEL_AS(PadServrSetRegistry, Resolve("PadServrSetRegistry", 8, reach));
    for (const RawSetCase& c : cases) {
      const std::string name = std::string(c.name) + (reach == Reach::kName ? " by name" : " by ordinal");
      auto call = [&c](auto fn) {
        return fn(HKEY_CURRENT_USER, c.key ? kRawKey.c_str() : nullptr, c.value ? L"VelNullSweep" : nullptr, REG_SZ,
                  c.data ? reinterpret_cast<const BYTE*>(kText) : nullptr, c.size);
      };
      clean();
      const LONG expected = call(BareSetValue);
      const auto expected_value = stored(c);
      // Removes what the plain routine stored; left in place, it would pass for the export's own
      // work.
      clean();
      EXPECT_EQ(call(set), expected) << name;
      const auto value = stored(c);
      // Both may be absent, when the registry refuses the call. Fatal on a mismatch, because the
      // comparison below reads both values.
      ASSERT_EQ(value.has_value(), expected_value.has_value()) << name;
      if (value) {
        EXPECT_EQ(value->type, expected_value->type) << name;
        EXPECT_EQ(value->data, expected_value->data) << name;
      }
      // Needed after the last row too, so that no test value stays behind in the user's hive.
      clean();
    }
  }
}

} // namespace
} // namespace vel::test
