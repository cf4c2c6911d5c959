// Bad stored data: every export that reads stored data, given values of the
// wrong type, the wrong size, oversized, unterminated texts, random bytes, a
// 1 MB quick-menu list, and key tables and radio replies of random bytes
// through the stand-in bridge. No crash, no write past any output buffer
// (each is followed by guard bytes that are checked), and the documented
// result for what the registry holds:
//   - a text of the action database or a parameter is read with a limit of
//     260 bytes: a longer value fails with the buffer untouched; otherwise
//     the bytes read arrive, terminated right after the whole characters
//     read, and nothing after that terminator is written;
//   - a number is read with a limit of 4 bytes: a longer value fails with
//     the number untouched; a shorter one replaces that many bytes;
//   - no value's type is checked.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../menu/menu_test.h"
#include "velservice.h"

namespace vel::test {
namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;
constexpr wchar_t kFill = static_cast<wchar_t>(0xBDBD);

// A value as stored: its type and bytes.
struct Stored {
  std::string name;
  DWORD type;
  std::vector<BYTE> bytes;
};

std::vector<BYTE> TextBytes(const std::wstring& text) {
  std::vector<BYTE> bytes(text.size() * sizeof(wchar_t));
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

std::vector<BYTE> RandomBytes(std::mt19937& random, size_t size) {
  std::vector<BYTE> bytes(size);
  for (BYTE& b : bytes) b = static_cast<BYTE>(random());
  return bytes;
}

// Stores the value exactly as given, without a terminator the registry would add.
void Store(HKEY root, const std::wstring& key, const wchar_t* name, const Stored& value) {
  ASSERT_EQ(WriteExactValue(root, key, name, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size())),
            ERROR_SUCCESS)
      << value.name;
}

// Values that a text reader may meet.
std::vector<Stored> BadTexts() {
  std::mt19937 random(20100203);
  std::vector<Stored> values = {
      {"an empty text", REG_SZ, {}},
      {"one byte", REG_SZ, {'A'}},
      {"three bytes", REG_SZ, {'A', 0, 'B'}},
      {"a REG_DWORD", REG_DWORD, {1, 0, 0, 0}},
      {"a REG_QWORD", REG_QWORD, {'Y', 0, 'e', 0, 's', 0, 0, 0}},
      {"a REG_MULTI_SZ", REG_MULTI_SZ, TextBytes(std::wstring(L"one\0two\0\0", 9))},
      {"a REG_NONE of no bytes", REG_NONE, {}},
      {"a NUL inside", REG_SZ, TextBytes(std::wstring(L"ab\0cd", 5))},
      {"129 characters, no terminator", REG_SZ, TextBytes(std::wstring(129, L'k'))},
      {"130 characters, no terminator", REG_SZ, TextBytes(std::wstring(130, L'k'))},
      {"259 bytes", REG_BINARY, std::vector<BYTE>(259, 'k')},
      {"261 bytes", REG_SZ, std::vector<BYTE>(261, 'k')},
      {"260 characters", REG_SZ, TextBytes(std::wstring(260, L'k'))},
      {"64 KB", REG_SZ, std::vector<BYTE>(65536, 'k')},
  };
  for (size_t size : {2u, 7u, 128u, 258u, 260u, 1000u}) {
    values.push_back({"random bytes (" + std::to_string(size) + ")", static_cast<DWORD>(random() % 12),
                      RandomBytes(random, size)});
  }
  return values;
}

// Values that a number reader may meet.
std::vector<Stored> BadNumbers() {
  std::mt19937 random(8420);
  std::vector<Stored> values = {
      {"no bytes", REG_DWORD, {}},
      {"two bytes", REG_DWORD, {0x34, 0x12}},
      {"three bytes", REG_BINARY, {1, 2, 3}},
      {"four bytes of text", REG_SZ, TextBytes(L"Ye")},
      {"five bytes", REG_DWORD, {1, 2, 3, 4, 5}},
      {"a REG_QWORD", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"a text", REG_SZ, TextBytes(L"12345")},
      {"64 KB", REG_BINARY, std::vector<BYTE>(65536, 0x11)},
  };
  for (size_t size : {1u, 4u, 6u}) {
    values.push_back({"random bytes (" + std::to_string(size) + ")", static_cast<DWORD>(random() % 12),
                      RandomBytes(random, size)});
  }
  return values;
}

// What the store's text read gives: nullopt when the value does not fit the
// 260 bytes, otherwise the characters read up to the first NUL.
std::optional<std::wstring> StoreTextRead(const Stored& value) {
  if (value.bytes.size() > 260) return std::nullopt;
  std::wstring text(value.bytes.size() / 2, L'\0');
  std::memcpy(text.data(), value.bytes.data(), text.size() * 2);
  return text.substr(0, text.find(L'\0'));
}

// What the store's number read gives from prior: nullopt when the value
// does not fit its 4 bytes, otherwise prior with the bytes read in place.
std::optional<DWORD> StoreNumberRead(const Stored& value, DWORD prior) {
  if (value.bytes.size() > 4) return std::nullopt;
  std::memcpy(&prior, value.bytes.data(), value.bytes.size());
  return prior;
}

// A read of bytes into a cleared 260-character buffer (SystemID, Wwan,
// ATIUnit): the bytes as characters, an odd last byte with a zero high byte.
std::optional<std::wstring> ClearedBufferRead(const Stored& value) {
  if (value.bytes.size() > 260) return std::nullopt;
  std::wstring text((value.bytes.size() + 1) / 2, L'\0');
  std::memcpy(text.data(), value.bytes.data(), value.bytes.size());
  return text.substr(0, text.find(L'\0'));
}

// A number followed by guard words.
struct GuardedNumber {
  DWORD value = kSentinel;
  DWORD guard[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  bool GuardIntact() const {
    return std::all_of(std::begin(guard), std::end(guard), [](DWORD g) { return g == kSentinel; });
  }
};

// Checks a store text read of value into buffer against the documented result.
void ExpectStoreTextRead(const std::string& what, const Stored& value, bool succeeded, const TextBuffer& buffer) {
  const auto expected = StoreTextRead(value);
  EXPECT_TRUE(buffer.GuardIntact()) << what << ", " << value.name << ": written past the buffer";
  EXPECT_EQ(succeeded, expected.has_value()) << what << ", " << value.name;
  if (!succeeded) {
    EXPECT_TRUE(buffer.Untouched()) << what << ", " << value.name << ": a failed read wrote into the buffer";
  } else if (expected) {
    EXPECT_EQ(buffer.Text(), *expected) << what << ", " << value.name;
    EXPECT_TRUE(buffer.UntouchedAfter(value.bytes.size() / 2))
        << what << ", " << value.name << ": written after the terminator";
  }
}

void ExpectStoreNumberRead(const std::string& what, const Stored& value, bool succeeded, const GuardedNumber& number) {
  const auto expected = StoreNumberRead(value, kSentinel);
  EXPECT_TRUE(number.GuardIntact()) << what << ", " << value.name << ": written past the number";
  EXPECT_EQ(succeeded, expected.has_value()) << what << ", " << value.name;
  EXPECT_EQ(number.value, expected.value_or(kSentinel)) << what << ", " << value.name;
}

constexpr DWORD kAction = 8431;

using BadStoredData = BridgeTest;

// ---------------------------------------------------------------------------
// The action database, value by value and as a record

TEST_F(BadStoredData, ActionValuesReadAsDocumented) {
  for (const Stored& value : BadTexts()) {
    ResetProductKeys();
    Store(HKEY_CURRENT_USER, ActionKey(kAction), L"Name", value);
    TextBuffer buffer(VEL_TEXT_CHARS);
    const HRESULT hr = velGetActionDataString(kAction, VEL_DATABASE_LOCAL, nullptr, L"Name", buffer.get());
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << value.name << ": 0x" << std::hex << hr;
    ExpectStoreTextRead("velGetActionDataString", value, hr == S_OK, buffer);
  }
  for (const Stored& value : BadNumbers()) {
    ResetProductKeys();
    Store(HKEY_CURRENT_USER, ActionKey(kAction), L"Flags", value);
    GuardedNumber number;
    const HRESULT hr = velGetActionDataDword(kAction, VEL_DATABASE_LOCAL, nullptr, L"Flags", &number.value);
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << value.name << ": 0x" << std::hex << hr;
    ExpectStoreNumberRead("velGetActionDataDword", value, hr == S_OK, number);
  }
}

// The record's fields (store_test.h) but "IconId", which "AltIconId" shares.
std::vector<FieldAt> Fields() {
  std::vector<FieldAt> fields;
  for (const FieldAt& f : kRecordFields) {
    if (std::string(f.name) != "IconId") fields.push_back(f);
  }
  return fields;
}
const std::vector<FieldAt> kFields = Fields();

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// A record filled with 0xBD and followed by guard bytes.
class GuardedRecord {
 public:
  GuardedRecord() : bytes_(sizeof(PadRegButtonData) + 256, 0xBD) {
    get()->padData.padButton.ulButtonOrdinal = kAction;
  }
  PadRegButtonData* get() { return reinterpret_cast<PadRegButtonData*>(bytes_.data()); }
  bool GuardIntact() const {
    return std::all_of(bytes_.begin() + sizeof(PadRegButtonData), bytes_.end(), [](BYTE b) { return b == 0xBD; });
  }
  // The bytes before the fields: size field, bytes 4 to 15, flag word.
  bool HeaderUntouched() const {
    for (size_t i = 0; i < offsetof(PadRegButtonData, padData.dwAlias); ++i) {
      if (i >= 16 && i < 20) continue;  // ulButtonOrdinal, the caller's action
      if (bytes_[i] != 0xBD) return false;
    }
    return true;
  }
  const BYTE* at(size_t offset) const { return bytes_.data() + offset; }

 private:
  std::vector<BYTE> bytes_;
};

// Checks each field of the record against what its stored value gives.
void ExpectRecordFields(const std::string& what, const GuardedRecord& record, const std::vector<Stored>& values) {
  EXPECT_TRUE(record.GuardIntact()) << what << ": written past the record";
  EXPECT_TRUE(record.HeaderUntouched()) << what << ": the size field, bytes 4 to 15 or the flag word changed";
  for (size_t f = 0; f < kFields.size(); ++f) {
    const Stored& value = values[f];
    const std::string field = what + ", " + std::string(kFields[f].name) + " = " + value.name;
    if (kFields[f].text) {
      const auto expected = StoreTextRead(value);
      std::wstring text(reinterpret_cast<const wchar_t*>(record.at(kFields[f].offset)), VEL_TEXT_CHARS);
      if (expected) {
        EXPECT_EQ(text.substr(0, text.find(L'\0')), *expected) << field;
      } else {
        EXPECT_EQ(text, std::wstring(VEL_TEXT_CHARS, kFill)) << field << ": a value that cannot be read is left";
      }
    } else {
      DWORD number;
      std::memcpy(&number, record.at(kFields[f].offset), 4);
      EXPECT_EQ(number, StoreNumberRead(value, 0xBDBDBDBD).value_or(0xBDBDBDBD)) << field;
    }
  }
}

TEST_F(BadStoredData, RecordsReadFieldByFieldAndTheFirstUseCopyStoresWhatWasRead) {
  std::vector<std::vector<Stored>> records;
  const auto texts = BadTexts();
  const auto numbers = BadNumbers();
  // Each bad value in every field of its kind, and mixed records.
  for (size_t i = 0; i < std::max(texts.size(), numbers.size()); ++i) {
    std::vector<Stored> r;
    for (const FieldAt& field : kFields) r.push_back(field.text ? texts[i % texts.size()] : numbers[i % numbers.size()]);
    records.push_back(r);
  }
  std::mt19937 random(305);
  for (int k = 0; k < 8; ++k) {
    std::vector<Stored> r;
    for (const FieldAt& field : kFields) {
      r.push_back(field.text ? texts[random() % texts.size()] : numbers[random() % numbers.size()]);
    }
    records.push_back(r);
  }
  for (size_t n = 0; n < records.size(); ++n) {
    const std::string what = "record " + std::to_string(n);
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      ResetProductKeys();
      for (size_t f = 0; f < kFields.size(); ++f) Store(root, ActionKey(kAction), Wide(kFields[f].name).c_str(), records[n][f]);
      GuardedRecord record;
      EXPECT_EQ(velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", record.get()), S_OK) << what;
      ExpectRecordFields(what + (root == HKEY_CURRENT_USER ? " (Local)" : " (copied from Global)"), record,
                         records[n]);
      if (root != HKEY_LOCAL_MACHINE) continue;
      // The copy holds the fields as read: texts up to their terminator, never what lies behind it.
      for (size_t f = 0; f < kFields.size(); ++f) {
        const std::string field = what + ", copied " + std::string(kFields[f].name);
        if (kFields[f].text) {
          const std::wstring read(reinterpret_cast<const wchar_t*>(record.get()) + kFields[f].offset / 2,
                                  wcsnlen(reinterpret_cast<const wchar_t*>(record.get()) + kFields[f].offset / 2,
                                          VEL_TEXT_CHARS));
          EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(kAction), Wide(kFields[f].name).c_str()).value_or(L"<none>"),
                    read.substr(0, VEL_TEXT_CHARS))
              << field;
        } else {
          DWORD number;
          std::memcpy(&number, reinterpret_cast<const BYTE*>(record.get()) + kFields[f].offset, 4);
          EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(kAction), Wide(kFields[f].name).c_str()), number) << field;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Parameters, the brand number, the tray choice and the logging switch

TEST_F(BadStoredData, ParametersReadAsDocumented) {
  for (const Stored& value : BadTexts()) {
    ResetProductKeys();
    Store(HKEY_LOCAL_MACHINE, kProduct, L"BadText", value);
    TextBuffer buffer(VEL_TEXT_CHARS);
    const LONG status = velGetParametersString(VEL_DATABASE_GLOBAL, L"BadText", buffer.get());
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_MORE_DATA) << value.name << ": " << status;
    ExpectStoreTextRead("velGetParametersString", value, status == ERROR_SUCCESS, buffer);

    // The Local read of a parameter only the Global database holds copies what it read.
    TextBuffer local(VEL_TEXT_CHARS);
    const LONG copied = velGetParametersString(VEL_DATABASE_LOCAL, L"BadText", local.get());
    ExpectStoreTextRead("velGetParametersString (Local)", value, copied == ERROR_SUCCESS, local);
    if (copied == ERROR_SUCCESS) {
      EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"BadText"), local.Text()) << value.name;
    } else {
      EXPECT_EQ(copied, ERROR_MORE_DATA) << value.name;
      EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"BadText").has_value()) << value.name;
    }
  }
  for (const Stored& value : BadNumbers()) {
    ResetProductKeys();
    Store(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", value);
    Store(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, value);
    Store(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", value);
    GuardedNumber number;
    LONG status = velGetParametersDword(VEL_DATABASE_GLOBAL, L"SystemBrand", &number.value);
    ExpectStoreNumberRead("velGetParametersDword", value, status == ERROR_SUCCESS, number);
    GuardedNumber brand;
    status = crvGetSystemBrand(&brand.value);
    ExpectStoreNumberRead("crvGetSystemBrand", value, status == ERROR_SUCCESS, brand);
    GuardedNumber choice;
    const HRESULT hr = CtrlSystray(CTRLSYSTRAY_GET, &choice.value);
    ExpectStoreNumberRead("CtrlSystray", value, hr == S_OK, choice);
    // The media-button path takes the logging switch afresh; RimOps.dll is not there.
    EXPECT_EQ(crvExecAction(PadButtonData{8420, 1}), E_FAIL) << value.name;
  }
  // The switch off again for the rest of the program.
  ResetProductKeys();
  crvExecAction(PadButtonData{8420, 1});
}

// ---------------------------------------------------------------------------
// The quick menu's stored list

TEST_F(BadStoredData, QuickMenuListsOfAnySizeFillAtMost64Entries) {
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
    bool shows_entries;  // some stored entry has a record and is shown
  };
  std::mt19937 random(414);
  const BYTE lock[] = {0x31, 0x01, 0, 0};  // 305, which has a record
  std::vector<BYTE> locks;
  for (int i = 0; i < (1 << 18); ++i) locks.insert(locks.end(), lock, lock + 4);
  std::vector<BYTE> noise = RandomBytes(random, 1 << 20);
  std::memcpy(noise.data() + 4000, lock, 4);  // one readable entry far into the list
  std::vector<BYTE> odd = locks;
  odd.resize(odd.size() - 1);
  const Case cases[] = {
      {"1 MB of one readable entry", REG_BINARY, locks, true},
      {"1 MB of random IDs, one of them readable", REG_BINARY, noise, true},
      {"1 MB less one byte", REG_BINARY, odd, true},
      {"1 MB as a text", REG_SZ, locks, true},
      {"1 MB of zero entries", REG_BINARY, std::vector<BYTE>(1 << 20, 0), false},
      {"three bytes", REG_BINARY, {0x31, 0x01, 0}, false},
  };
  for (const Case& c : cases) {
    ResetProductKeys();
    PutGlobalActions({305});
    SetKeyTable({425}, {});  // 8549 is appended when it has room
    PutGlobalActions({8549});
    StoreBytes(c.bytes, c.type);
    GuardedMenu menu;
    const HRESULT hr = ReadVMenuData(menu.get());
    EXPECT_TRUE(menu.GuardIntact()) << c.name << ": written past the 64th entry";
    EXPECT_EQ(hr, S_OK) << c.name;
    const Ids entries = menu.Entries();
    EXPECT_LE(entries.size(), size_t{VMENU_MAX_ENTRIES}) << c.name;
    EXPECT_EQ(menu->dwLastUserActionID, 9000u) << c.name;
    if (c.shows_entries) {
      EXPECT_GT(entries.size(), 1u) << c.name;
      for (DWORD id : entries) EXPECT_TRUE(id == 305 || id == 8549) << c.name << ": entry " << id;
      if (entries.size() < VMENU_MAX_ENTRIES) {
        EXPECT_EQ(entries.back(), 8549u) << c.name;
      }
    } else {
      // No stored entry is shown: only 8549, appended for the hot key 425.
      EXPECT_EQ(entries, Ids{8549}) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// The installer's records and the machine's settings

TEST_F(BadStoredData, InstallFolderAndVersionReadAtMost260Bytes) {
  const std::wstring uninstall =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
  for (const Stored& value : BadTexts()) {
    ResetProductKeys();
    Store(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", value);
    Store(HKEY_LOCAL_MACHINE, uninstall, L"DisplayVersion", value);
    // The buffers hold 260 bytes: 130 characters.
    TextBuffer folder(130);
    const LONG status = velGetTargetDir(folder.get());
    TextBuffer version(130);
    const LONG version_status = velGetVELVersion(version.get());
    EXPECT_TRUE(folder.GuardIntact()) << value.name << ": velGetTargetDir wrote past 260 bytes";
    EXPECT_TRUE(version.GuardIntact()) << value.name << ": velGetVELVersion wrote past 260 bytes";
    // A value fits when its bytes fit the limit and leave a terminated text
    // in the 130 characters: one whose characters reach the last of them
    // (259 bytes as well as 260) must hold a terminator.
    const bool fits = value.bytes.size() < 259 ||
                      (value.bytes.size() <= 260 && ClearedBufferRead(value)->size() < 130);
    for (const auto& [what, got, buffer] :
         {std::make_tuple("velGetTargetDir", status, &folder), std::make_tuple("velGetVELVersion", version_status, &version)}) {
      if (got == ERROR_SUCCESS) {
        EXPECT_TRUE(fits) << what << ", " << value.name;
        EXPECT_EQ(buffer->Text(), ClearedBufferRead(value).value_or(L"?").substr(0, 130)) << what << ", " << value.name;
      } else {
        EXPECT_TRUE(buffer->Untouched()) << what << ", " << value.name;
        // An empty first source does not count; on 64-bit Windows the
        // Wow6432Node source is the same key and answers with it.
        EXPECT_TRUE(!fits || value.bytes.empty()) << what << ", " << value.name << ": " << got;
      }
    }
    EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << value.name;
  }
}

TEST_F(BadStoredData, BoardFamilyAndSettingsAreYesOnlyForTheirExactText) {
  std::vector<Stored> values = BadTexts();
  values.push_back({"\"251F\" unterminated", REG_SZ, TextBytes(L"251F")});
  values.push_back({"\"251F\" as binary", REG_BINARY, TextBytes(L"251F")});
  values.push_back({"\"yes\" unterminated", REG_SZ, TextBytes(L"yes")});
  values.push_back({"\"Yes\" and a byte", REG_BINARY, {'Y', 0, 'e', 0, 's', 0, 'X'}});
  values.push_back({"\"Yes\" as a REG_DWORD", REG_DWORD, TextBytes(L"Ye")});
  // The board identifier is compared as lstrcmpiW compares; "Yes" of Wwan in ASCII letters of either case.
  auto same_board = [](const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; };
  auto is_yes = [](std::wstring a) {
    for (wchar_t& c : a) c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return a == L"yes";
  };
  for (const Stored& value : values) {
    ResetProductKeys();
    Store(HKEY_LOCAL_MACHINE, kProduct, L"SystemID", value);
    Store(HKEY_LOCAL_MACHINE, kProduct, L"Wwan", value);
    Store(HKEY_CURRENT_USER, kProduct, L"ATIUnit", value);
    const auto read = ClearedBufferRead(value);
    EXPECT_EQ(IsFalun(), read && same_board(*read, L"251F") ? TRUE : FALSE) << value.name;
    EXPECT_EQ(IsGrevik(), FALSE) << value.name;
    EXPECT_EQ(IsHollis(), FALSE) << value.name;
    EXPECT_EQ(velDetectWlanWwan(), read && is_yes(*read) ? 0u : 1u) << value.name;
    GuardedNumber ati;
    EXPECT_EQ(crvIsATIUnit(&ati.value), S_OK) << value.name;
    EXPECT_EQ(ati.value, read && *read == L"Yes" ? 1u : 0u) << value.name;
    EXPECT_TRUE(ati.GuardIntact()) << value.name;
  }
}

// ---------------------------------------------------------------------------
// Records that name their library badly

TEST_F(BadStoredData, DispatchOfRecordsWithBadLibraryNamesLoadsNothingOutsideTheInstallFolder) {
  TempDir install;  // empty: no name can find a library in it
  for (const Stored& value : BadTexts()) {
    ResetProductKeys();
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", install.path()), ERROR_SUCCESS);
    Store(HKEY_LOCAL_MACHINE, ActionKey(kAction), L"szActionDll", value);
    Store(HKEY_LOCAL_MACHINE, ActionKey(kAction), L"Alias", BadNumbers()[1]);  // two bytes: alias 0x1234
    // No library of any such name is there: the read succeeded, so E_FAIL;
    // the alias (4660) has no record, so a press that follows it answers that read's status.
    EXPECT_EQ(crvExecAction(PadButtonData{kAction, 1}), E_FAIL) << value.name;
    EXPECT_EQ(crvExecAction(PadButtonData{kAction, 2}), static_cast<HRESULT>(0x80000002)) << value.name;
    PadButtonData state{kAction, kSentinel};
    EXPECT_EQ(velGetActionState(&state), E_FAIL) << value.name;
    EXPECT_EQ(state.ulShiftFlags, kSentinel) << value.name;
  }
}

// ---------------------------------------------------------------------------
// The firmware's replies: key tables and radio replies of random bytes

bool WellFormedKeyList(const std::wstring& list) {
  // Decimal numbers, each followed by a comma; a list cut at 259 characters may end inside a number.
  bool digits = false;
  for (wchar_t c : list) {
    if (c >= L'0' && c <= L'9') {
      digits = true;
    } else if (c == L',' && digits) {
      digits = false;
    } else {
      return false;
    }
  }
  return !digits || list.size() == 259;
}

TEST_F(BadStoredData, KeyTablesOfRandomBytesGiveWellFormedListsInsideTheirBuffers) {
  std::mt19937 random(57352);
  std::vector<std::pair<std::string, std::vector<BYTE>>> tables = {
      {"all 0xFF", std::vector<BYTE>(128, 0xFF)},
      {"all 0x01", std::vector<BYTE>(128, 0x01)},
      {"separators only", std::vector<BYTE>(128, 0xFF)},
      {"no bytes", {}},
  };
  for (int i = 0; i < 24; ++i) tables.push_back({"random table " + std::to_string(i), RandomBytes(random, 128)});
  for (const auto& [name, bytes] : tables) {
    SetReply(kKeyTable, bytes);
    TextBuffer hot(VEL_KEY_LIST_CHARS);
    TextBuffer bezel(VEL_KEY_LIST_CHARS);
    EXPECT_EQ(crvGetHotKeys(hot.get()), S_OK) << name;
    EXPECT_EQ(crvGetBezlButtons(bezel.get()), S_OK) << name;
    for (const TextBuffer* list : {&hot, &bezel}) {
      EXPECT_TRUE(list->GuardIntact()) << name;
      EXPECT_LE(list->Text().size(), 259u) << name;
      EXPECT_TRUE(WellFormedKeyList(list->Text())) << name << ": " << Narrow(list->Text());
    }
  }
  // Replies of the wrong length: the client reports return code 3, the lists are empty.
  for (const DWORD elements : {0u, 1u, 127u, 129u, 4096u}) {
    SetReply(kKeyTable, RandomBytes(random, 128), 0, S_OK, elements);
    TextBuffer hot(VEL_KEY_LIST_CHARS);
    EXPECT_EQ(crvGetHotKeys(hot.get()), E_FAIL) << elements << " elements";
    EXPECT_EQ(hot.Text(), L"") << elements << " elements";
    EXPECT_TRUE(hot.GuardIntact()) << elements << " elements";
  }
}

TEST_F(BadStoredData, RadioRepliesOfRandomBytesGiveZeroOrOne) {
  std::mt19937 random(8549);
  for (int i = 0; i < 24; ++i) {
    const std::string name = "reply " + std::to_string(i);
    const bool table = i % 2 == 1;
    if (table) {
      SetReply(kWirelessState, {}, 1);  // not answered: the device table is asked for
      std::vector<BYTE> bytes = RandomBytes(random, 128);
      if (i % 4 == 1) bytes[7] = static_cast<BYTE>(random() % 9);  // a plausible record count
      SetReply(kRadioTable, bytes);
    } else {
      SetReply(kWirelessState, RandomBytes(random, 4));
    }
    GuardedNumber lan, wan;
    EXPECT_EQ(crvGetWirelessStatus(&lan.value, &wan.value), S_OK) << name;
    EXPECT_LE(lan.value, 1u) << name;
    EXPECT_LE(wan.value, 1u) << name;
    EXPECT_TRUE(lan.GuardIntact() && wan.GuardIntact()) << name;
  }
  for (const DWORD elements : {0u, 3u, 5u, 127u, 4096u}) {
    SetReply(kWirelessState, {}, 1);
    SetReply(kRadioTable, RandomBytes(random, 128), 0, S_OK, elements);
    GuardedNumber lan, wan;
    EXPECT_EQ(crvGetWirelessStatus(&lan.value, &wan.value), E_FAIL) << elements << " elements";
    EXPECT_EQ(lan.value, 0u) << elements;
    EXPECT_EQ(wan.value, 0u) << elements;
  }
}

} // namespace
} // namespace vel::test
