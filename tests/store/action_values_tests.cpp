// One value of one action, one parameter, the removal of an action: the
// exports, against the real registry.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_test.h"

namespace vel::test {
namespace {

// Calls the exported store functions and checks three things after a call: the status returned,
// what the registry then holds, and whether the caller's output was touched. Three fixtures share
// the ProductKeysTest base and divide the work into values of one action, parameters stored
// directly in the product key, and removal of an action key. The product keys under
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are the shared state, and tests count on both being
// absent when their body starts. Action calls answer with an HRESULT, while parameter calls pass
// on the registry's own status code.
class ActionValues : public ProductKeysTest {};

// The write passes a null scheme and the read names "Default", so the test passes only if both
// lead to the same key.
TEST_F(ActionValues, NumberWrittenWithNullSchemeIsReadFromDefault) {
  EXPECT_EQ(velSetActionDataDword(8420, 1, nullptr, L"Flags", 5), S_OK);
  const auto stored = ReadValue(HKEY_CURRENT_USER, ActionKey(8420), L"Flags");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_DWORD));
  // Outputs start with a recognisable value throughout these tests, so a call that reports success
  // without storing anything is noticed, and so is a failed call that writes.
  DWORD v = 0xdeadbeef;
  EXPECT_EQ(velGetActionDataDword(8420, 1, L"Default", L"Flags", &v), S_OK);
  EXPECT_EQ(v, 5u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProduct)) << "the Local database is HKEY_CURRENT_USER only";
}

// Only selector 1 leads to HKEY_CURRENT_USER; the rows with 0, 2, 3 and 0xFFFFFFFF all expect
// HKEY_LOCAL_MACHINE. The ID is unsigned in the call but signed in the key name, so 0xFFFFFFFF
// becomes "-1" and 0x80000000 becomes "-2147483648".
TEST_F(ActionValues, SelectorAndIdChooseRootAndKey) {
  struct Case {
    DWORD db;
    DWORD id;
    HKEY root;
    const wchar_t* key_name;  // the ID in signed decimal
  };
  const Case cases[] = {
      {1, 8420, HKEY_CURRENT_USER, L"8420"},       {2, 8420, HKEY_LOCAL_MACHINE, L"8420"},
      {0, 7, HKEY_LOCAL_MACHINE, L"7"},            {3, 7, HKEY_LOCAL_MACHINE, L"7"},
      {0xFFFFFFFF, 0, HKEY_LOCAL_MACHINE, L"0"},   {1, 0xFFFFFFFF, HKEY_CURRENT_USER, L"-1"},
      {1, 0x80000000, HKEY_CURRENT_USER, L"-2147483648"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Each row needs empty roots, because the row also checks that the other root has no product
    // key. Without this, the key left by the first row in HKEY_CURRENT_USER would fail the second
    // row, which writes to HKEY_LOCAL_MACHINE.
    ResetProductKeys();
    // The path is put together from the row's own text instead of ActionKey, so the expected
    // signed form comes from the table alone.
    const std::wstring key = kProduct + L"\\Schemes\\Default\\" + c.key_name;
    ASSERT_EQ(velSetActionDataString(c.id, c.db, nullptr, L"Name", L"n"), S_OK) << i;
    EXPECT_EQ(ReadString(c.root, key, L"Name"), L"n") << i;
    const HKEY other = c.root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    EXPECT_FALSE(KeyExists(other, kProduct)) << i;
    WCHAR buffer[VEL_TEXT_CHARS] = L"x";
    EXPECT_EQ(velGetActionDataString(c.id, c.db, L"Default", L"Name", buffer), S_OK) << i;
    EXPECT_STREQ(buffer, L"n") << i;
  }
}

TEST_F(ActionValues, KeyPathOf260CharactersOrMoreGivesInsufficientBufferAndNoRegistryAccess) {
  // "Software\Corvane\Corvane Vel\Schemes" is 36 characters; with the two
  // backslashes and "8420" the scheme may have 217 characters (259 in all).
  const std::wstring fits(217, L's');
  // One character more makes 36 + 1 + 218 + 1 + 4 = 260, the shortest path that is refused.
  const std::wstring too_long(218, L's');
  EXPECT_EQ(velSetActionDataDword(8420, 1, fits.c_str(), L"Flags", 1), S_OK);
  // The full 259-character path is looked up, which shows that the longest accepted scheme is
  // stored under its whole name.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420, fits)));
  // Ten digits and a sign leave 210 characters for the scheme.
  EXPECT_EQ(velSetActionDataDword(0x80000000, 1, std::wstring(211, L's').c_str(), L"Flags", 1), kCut);

  ResetProductKeys();
  for (const std::wstring& scheme : {too_long, std::wstring(250, L's')}) {
    // Arrange a value where a cut path would lead, to prove nothing is read there.
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, (kProduct + L"\\Schemes\\" + scheme).substr(0, 259), L"Flags", 3),
              ERROR_SUCCESS);
    DWORD v = 0xdeadbeef;
    WCHAR text[VEL_TEXT_CHARS] = L"untouched";
    EXPECT_EQ(velGetActionDataDword(8420, 1, scheme.c_str(), L"Flags", &v), kCut) << scheme.size();
    EXPECT_EQ(velGetActionDataString(8420, 1, scheme.c_str(), L"Flags", text), kCut) << scheme.size();
    EXPECT_EQ(velSetActionDataDword(8420, 1, scheme.c_str(), L"Flags", 5), kCut) << scheme.size();
    EXPECT_EQ(velSetActionDataString(8420, 1, scheme.c_str(), L"Name", L"n"), kCut) << scheme.size();
    EXPECT_EQ(v, 0xdeadbeefu);
    EXPECT_STREQ(text, L"untouched");
    // The value is still the 3 arranged above, not the 5 that the refused write was given.
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, (kProduct + L"\\Schemes\\" + scheme).substr(0, 259), L"Flags"), 3u);
    ResetProductKeys();
  }
}

// Text reads: a limit of 260 bytes, the terminator placed after what was read.
TEST_F(ActionValues, TextReadsTable) {
  // A row separates the characters supplied from the bytes stored, because a registry text may
  // lack a terminator, hold one of its own, or end halfway through a character.
  struct Case {
    const char* name;
    std::wstring stored;  // characters stored (after them comes the non-NUL 'Z')
    // This size alone decides what is stored: with L"xyz" and 5 bytes, the value holds x, y and
    // the first half of z.
    DWORD bytes;          // bytes stored
    HRESULT result;
    // Counted in characters, and used only when the read succeeds; the failing rows hold 0 here.
    size_t terminator;    // where the read text ends
  };
  const std::wstring c20(20, L'a'), c129(129, L'b'), c130(130, L'c'), c200(200, L'd');
  const Case cases[] = {
      {"20 characters, no terminator stored", c20, 40, S_OK, 20},
      {"20 characters and a stored terminator", c20 + L'\0', 42, S_OK, 20},
      {"129 characters and a stored terminator", c129 + L'\0', 260, S_OK, 129},
      {"130 characters, no terminator stored", c130, 260, S_OK, 130},
      {"130 characters and a stored terminator", c130 + L'\0', 262, E_FAIL, 0},
      {"200 characters", c200, 400, E_FAIL, 0},
      {"empty value", L"", 0, S_OK, 0},
      {"odd byte count", L"xyz", 5, S_OK, 2},
      {"259 bytes: 129 characters and half of one", c129 + L'e', 259, S_OK, 129},
  };
  for (const Case& c : cases) {
    // The registry may also store a terminator that it finds directly after the data passed. The
    // added Z keeps one from standing there, so the 40-byte row really stores 40 bytes and not 42.
    std::wstring data = c.stored + L'Z';
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, ActionKey(8420), L"Text", REG_SZ, data.c_str(), c.bytes), ERROR_SUCCESS)
        << c.name;
    // The fill marks every position the read leaves alone. The 260-byte rows are checked at index
    // 260 / 2 = 130, so the buffer must have at least 131 characters.
    std::vector<WCHAR> buffer(VEL_TEXT_CHARS, static_cast<WCHAR>(0xBDBD));
    EXPECT_EQ(velGetActionDataString(8420, 1, nullptr, L"Text", buffer.data()), c.result) << c.name;
    if (c.result == S_OK) {
      EXPECT_EQ(std::wstring(buffer.data(), c.terminator), c.stored.substr(0, c.terminator)) << c.name;
      // A stored terminator and the added one can be two different positions. For 20 characters in
      // 42 bytes, the stored one is at index 20 and the added one at 42 / 2 = 21. For 5 bytes both
      // are index 2, where the terminator replaces the half character.
      EXPECT_EQ(buffer[c.terminator], L'\0') << c.name;
      // The library's terminator goes at bytes / 2; beyond it the buffer is as it was.
      EXPECT_EQ(buffer[c.bytes / 2], L'\0') << c.name;
      EXPECT_TRUE(std::all_of(buffer.begin() + c.bytes / 2 + 1, buffer.end(),
                              [](WCHAR w) { return w == 0xBDBD; }))
          << c.name << ": nothing is written past the text read";
    } else {
      // Wine's registry writes nothing into a buffer that a value does not
      // fit, so this cannot fail here; CcrvReg's own tests give the reader a
      // query that does, as Windows may (registry_tests).
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](WCHAR w) { return w == 0xBDBD; }))
          << c.name << ": a failed read leaves the buffer as it was";
    }
  }
}

TEST_F(ActionValues, MissingKeyOrValueGivesFailAndLeavesTheOutputAsItWas) {
  // Action 8420 exists only in the Local database and 8421 only in the Global one, so each row
  // below lacks exactly one thing: the value, the action, the scheme or the right root.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8420), L"Flags", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8421), L"Flags", 1), ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD id;
    DWORD db;
    const wchar_t* scheme;
    const wchar_t* value;
  };
  const Case cases[] = {
      {"missing value", 8420, 1, nullptr, L"Alias"},
      {"missing action", 8422, 1, nullptr, L"Flags"},
      {"missing scheme", 8420, 1, L"Other", L"Flags"},
      {"Global only, read Local", 8421, 1, nullptr, L"Flags"},
      {"Local only, read Global", 8420, 2, nullptr, L"Flags"},
  };
  for (const Case& c : cases) {
    DWORD v = 0xdeadbeef;
    WCHAR text[VEL_TEXT_CHARS] = L"untouched";
    // Whichever part is missing, the caller gets the same E_FAIL and cannot tell the cases apart.
    // The last two rows also show that an action read does not turn to the other database.
    EXPECT_EQ(velGetActionDataDword(c.id, c.db, c.scheme, c.value, &v), E_FAIL) << c.name;
    EXPECT_EQ(velGetActionDataString(c.id, c.db, c.scheme, c.value, text), E_FAIL) << c.name;
    EXPECT_EQ(v, 0xdeadbeefu) << c.name;
    EXPECT_STREQ(text, L"untouched") << c.name;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8421))) << "value reads copy nothing";
}

TEST_F(ActionValues, WritesAreStoredAsTheRecordStoresThem) {
  // Of the 300 characters the first 260 are kept, at two bytes each 520 bytes, and the call still
  // reports S_OK.
  EXPECT_EQ(velSetActionDataString(8420, 2, L"Custom", L"Name", std::wstring(300, L'q').c_str()), S_OK);
  const auto stored = ReadValue(HKEY_LOCAL_MACHINE, ActionKey(8420, L"Custom"), L"Name");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored->data.size(), 520u) << "260 characters, no terminator";
  EXPECT_EQ(velSetActionDataString(8420, 2, L"Custom", L"Name", L""), S_OK);
  // An empty text replaces the earlier one with a value of zero bytes; it does not delete the
  // value.
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, ActionKey(8420, L"Custom"), L"Name")->data.size(), 0u);
}

TEST_F(ActionValues, WriteThatTheRegistryRefusesGivesFail) {
  {
    // The block ends the life of the failing root before the check below, which has to look at the
    // real HKEY_CURRENT_USER.
    FailingRoot failing(HKEY_CURRENT_USER);
    ASSERT_TRUE(failing.ok());
    // The action exports turn the registry's refusal into a plain E_FAIL, whereas the parameter
    // exports hand over the original code.
    EXPECT_EQ(velSetActionDataDword(8420, 1, nullptr, L"Flags", 5), E_FAIL);
    EXPECT_EQ(velSetActionDataString(8420, 1, nullptr, L"Name", L"n"), E_FAIL);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

TEST_F(ActionValues, NullValueNameNamesTheKeysDefaultValue) {
  // The two null arguments mean different things: the first selects the Default scheme, the second
  // selects the unnamed value of the action's key.
  EXPECT_EQ(velSetActionDataString(8420, 1, nullptr, nullptr, L"default"), S_OK);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(8420), nullptr), L"default");
  WCHAR text[VEL_TEXT_CHARS] = L"";
  EXPECT_EQ(velGetActionDataString(8420, 1, nullptr, nullptr, text), S_OK);
  EXPECT_STREQ(text, L"default");
  EXPECT_EQ(velSetParametersDword(2, nullptr, 6), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, nullptr), 6u);
}

// ---- Parameters ------------------------------------------------------------

class Parameters : public ProductKeysTest {};

// A Local read that finds nothing reads the Global value, gives it to the caller and writes it to
// HKEY_CURRENT_USER. A read can therefore create the user's product key, as it does here, where
// only the machine's key exists at first.
TEST_F(Parameters, LocalReadOfAGlobalOnlyParameterCopiesItIntoTheLocalDatabase) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 42), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"Text", L"from the machine"), ERROR_SUCCESS);
  DWORD v = 0xdeadbeef;
  EXPECT_EQ(velGetParametersDword(1, L"Number", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L"Number"), 42u);
  WCHAR text[VEL_TEXT_CHARS];
  // With no NUL anywhere in the buffer, the comparison below can succeed only if the call
  // terminates the text itself.
  std::fill(std::begin(text), std::end(text), static_cast<WCHAR>(0xBDBD));
  EXPECT_EQ(velGetParametersString(1, L"Text", text), ERROR_SUCCESS);
  EXPECT_STREQ(text, L"from the machine");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Text"), L"from the machine");

  // From now on the Local value is the one read.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 43), ERROR_SUCCESS);
  EXPECT_EQ(velGetParametersDword(1, L"Number", &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
}

TEST_F(Parameters, FailedReadsTable) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"LocalOnly", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct, L"LocalOnlyText", L"t"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"GlobalOnly", 1), ERROR_SUCCESS);
  // 200 characters take 400 bytes, well over the 260 bytes that a text read accepts.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"LongText", std::wstring(200, L'l')), ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD db;
    const wchar_t* value;
    LONG result;
  };
  // The fallback goes one way only: Local reads may use Global values, but a Global read never
  // looks in HKEY_CURRENT_USER, where LocalOnly is present.
  const Case cases[] = {
      {"missing in both, Local", 1, L"Nowhere", ERROR_FILE_NOT_FOUND},
      {"missing in Global", 2, L"LocalOnly", ERROR_FILE_NOT_FOUND},
      {"selector 0 is Global, no fallback", 0, L"LocalOnly", ERROR_FILE_NOT_FOUND},
      {"selector 3 is Global, no fallback", 3, L"LocalOnly", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD v = 0xdeadbeef;
    EXPECT_EQ(velGetParametersDword(c.db, c.value, &v), c.result) << c.name;
    EXPECT_EQ(v, 0xdeadbeefu) << c.name;
    WCHAR text[VEL_TEXT_CHARS] = L"untouched";
    EXPECT_EQ(velGetParametersString(c.db, c.value, text), c.result) << c.name;
    EXPECT_STREQ(text, L"untouched") << c.name;
  }
  // A Global text too long for the read limit: its status, nothing copied.
  // (The untouched buffer after 234 holds under Wine whatever the library
  // does; registry_tests checks it with a query that writes, as Windows may.)
  WCHAR text[VEL_TEXT_CHARS] = L"untouched";
  // The Local value is missing, so the read goes on to the Global one, and the status returned is
  // that of the second read, not ERROR_FILE_NOT_FOUND from the first.
  EXPECT_EQ(velGetParametersString(1, L"LongText", text), ERROR_MORE_DATA);
  EXPECT_STREQ(text, L"untouched");
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"LongText").has_value());
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"Nowhere").has_value());
}

// Only a missing Local value is filled from the Global one: a Local value
// that is there but cannot be read is the user's, and stays as it is.
TEST_F(Parameters, ALocalValueThatCannotBeReadIsReturnedAsItIsAndNeverReplaced) {
  const std::wstring users_text(150, L'u');  // 300 bytes: over the 260-byte read limit
  // The write stores all 150 characters although a read takes at most 130, so a text can be stored
  // through one export and then be too long for the other.
  ASSERT_EQ(velSetParametersString(1, L"Note", users_text.c_str()), ERROR_SUCCESS);
  // A readable Global text stands ready, so a fallback for the wrong reason would show as success
  // and a changed buffer.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"Note", L"the machine's"), ERROR_SUCCESS);
  const ULONGLONG eight_bytes = 0x1122334455667788ull;
  // Eight bytes do not fit the four of a DWORD. The size makes the read fail, with the same
  // ERROR_MORE_DATA as an overlong text.
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, L"Wide", REG_QWORD, &eight_bytes, 8), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Wide", 7), ERROR_SUCCESS);

  WCHAR text[VEL_TEXT_CHARS] = L"untouched";
  EXPECT_EQ(velGetParametersString(1, L"Note", text), ERROR_MORE_DATA) << "a text too long for the read limit";
  EXPECT_STREQ(text, L"untouched");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Note"), users_text) << "the user's text is kept";

  DWORD v = 0xdeadbeef;
  EXPECT_EQ(velGetParametersDword(1, L"Wide", &v), ERROR_MORE_DATA) << "a number of the wrong size";
  EXPECT_EQ(v, 0xdeadbeefu);
  const auto wide = ReadValue(HKEY_CURRENT_USER, kProduct, L"Wide");
  ASSERT_TRUE(wide.has_value());
  // Had the Global 7 been copied over it, the type would now be REG_DWORD.
  EXPECT_EQ(wide->type, static_cast<DWORD>(REG_QWORD)) << "the user's number is kept";

  // A Local product key nobody may read: access denied, nothing written.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Number", 1), ERROR_SUCCESS);
  // The Local 1 and the Global 2 differ, so an overwritten Local value would be recognised at the
  // end.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 2), ERROR_SUCCESS);
  {
    // Access is denied only inside this block, because the checks after it must read the same key
    // again. Both v and text still hold their starting values, as the earlier reads failed without
    // touching them.
    DeniedKey denied(kProduct);
    ASSERT_TRUE(denied.ok());
    EXPECT_EQ(velGetParametersDword(1, L"Number", &v), ERROR_ACCESS_DENIED);
    EXPECT_EQ(velGetParametersString(1, L"Note", text), ERROR_ACCESS_DENIED);
    EXPECT_EQ(v, 0xdeadbeefu);
    EXPECT_STREQ(text, L"untouched");
  }
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L"Number"), 1u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Note"), users_text);
}

// The caller's output is filled from the Global value even when storing the Local copy fails, and
// the status is then that of the failed write. A status other than ERROR_SUCCESS therefore does
// not prove that the output is unset.
TEST_F(Parameters, FallbackCopyThatCannotBeStoredGivesItsStatusButTheValueAll) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 42), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"Text", L"machine"), ERROR_SUCCESS);
  // Only HKEY_CURRENT_USER is made to fail, so the Global read still works and just the copy is
  // refused.
  FailingRoot failing(HKEY_CURRENT_USER);
  ASSERT_TRUE(failing.ok());
  DWORD v = 0xdeadbeef;
  EXPECT_EQ(velGetParametersDword(1, L"Number", &v), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(v, 42u);
  WCHAR text[VEL_TEXT_CHARS] = L"";
  EXPECT_EQ(velGetParametersString(1, L"Text", text), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_STREQ(text, L"machine");
  // The real root has to be back before KeyExists looks, or the check would not show whether a
  // copy reached the user's key.
  failing.Restore();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
}

TEST_F(Parameters, WritesGiveTheRegistryStatus) {
  EXPECT_EQ(velSetParametersDword(1, L"ShowIconOnSystemTray", 1), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L"ShowIconOnSystemTray"), 1u);
  EXPECT_EQ(velSetParametersString(2, L"VelInitActionsFailed", L"crvMute.dll"), ERROR_SUCCESS);
  const auto stored = ReadValue(HKEY_LOCAL_MACHINE, kProduct, L"VelInitActionsFailed");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  WCHAR text[VEL_TEXT_CHARS] = L"";
  EXPECT_EQ(velGetParametersString(2, L"VelInitActionsFailed", text), ERROR_SUCCESS);
  EXPECT_STREQ(text, L"crvMute.dll");

  // This comes last because the calls above need a working HKEY_LOCAL_MACHINE.
  FailingRoot failing(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(failing.ok());
  EXPECT_EQ(velSetParametersDword(2, L"LastUserActionID", 9000), ERROR_CHILD_MUST_BE_VOLATILE);
  EXPECT_EQ(velSetParametersString(2, L"VelInitActionsFailed", L"x"), ERROR_CHILD_MUST_BE_VOLATILE);
}

// ---- Removal ---------------------------------------------------------------

class Removal : public ProductKeysTest {};

// Removal takes no selector and no scheme: it acts on the Local Default key of the ID and nothing
// else. The same ID is therefore also set up under another scheme and in the Global database,
// where it must survive.
TEST_F(Removal, RemovesTheLocalDefaultKeyOnlyAndReportsTheStatusWithItsTopBitSet) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8420), L"Flags", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(8420, L"Other"), L"Flags", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, ActionKey(8420), L"Flags", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(0xFFFFFFFF), L"Flags", 1), ERROR_SUCCESS);
  EXPECT_EQ(velRemoveActionStruct(8420), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420)));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, ActionKey(8420, L"Other")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, ActionKey(8420)));
  // Removing the same action again is reported as a failure, so a caller that only wants the key
  // gone has to accept kMissing as well.
  EXPECT_EQ(velRemoveActionStruct(8420), kMissing);
  EXPECT_EQ(velRemoveActionStruct(0xFFFFFFFF), S_OK) << "the key named -1";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(0xFFFFFFFF)));
  // This takes away the parent keys too; the result is the same as when only the action's key is
  // missing.
  ResetProductKeys();
  EXPECT_EQ(velRemoveActionStruct(8420), kMissing) << "no product key at all";
}

// ---- Bad input ---------------------------------------------------------------

TEST_F(ActionValues, NullOutputsAndTextsAreInvalidArgumentsAndChangeNothing) {
  // The Global values exist so that the Local reads below would have something to copy. The final
  // check then shows that the null pointer was refused before the fallback could write.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 42), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"Text", L"t"), ERROR_SUCCESS);
  EXPECT_EQ(velGetActionDataString(8420, 1, nullptr, L"Name", nullptr), E_INVALIDARG);
  EXPECT_EQ(velGetActionDataDword(8420, 1, nullptr, L"Flags", nullptr), E_INVALIDARG);
  EXPECT_EQ(velSetActionDataString(8420, 1, nullptr, L"Name", nullptr), E_INVALIDARG);
  // The null pointer is found before the key path is formed.
  EXPECT_EQ(velGetActionDataDword(8420, 1, std::wstring(250, L's').c_str(), L"Flags", nullptr), E_INVALIDARG);
  // The same mistake has a different code in each family: E_INVALIDARG from the action exports,
  // ERROR_INVALID_PARAMETER from the parameter exports.
  EXPECT_EQ(velGetParametersDword(1, L"Number", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(velGetParametersString(1, L"Text", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(velSetParametersString(1, L"Text", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct)) << "nothing written, no Local copy made";
}

TEST_F(ActionValues, NoKeyStaysOpen) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"Number", 42), ERROR_SUCCESS);
  // The count is taken after the setup, so the comparison covers only the calls below.
  const size_t handles = CountOwnHandles();
  DWORD v = 0;
  WCHAR text[VEL_TEXT_CHARS];
  // Results are ignored because only the handles matter. The order does count: the writes come
  // first so that the reads after them find their values, and the absent names then take the
  // failing paths.
  velSetActionDataDword(8420, 1, nullptr, L"Flags", 5);
  velSetActionDataString(8420, 1, nullptr, L"Name", L"n");
  velGetActionDataDword(8420, 1, nullptr, L"Flags", &v);
  velGetActionDataString(8420, 1, nullptr, L"Name", text);
  velGetActionDataString(8420, 1, nullptr, L"Absent", text);
  // This read goes through the fallback, so it covers the Local read, the Global read and the
  // write of the copy.
  velGetParametersDword(1, L"Number", &v);
  velGetParametersString(1, L"Absent", text);
  velRemoveActionStruct(8420);
  // The second removal finds no key, which checks the failing path for a handle left open.
  velRemoveActionStruct(8420);
  EXPECT_EQ(CountOwnHandles(), handles);
}

} // namespace
} // namespace vel::test
