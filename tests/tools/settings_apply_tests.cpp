// The Windows side of the settings files, in this process: an import whose
// writes fail part way puts back what was there; an export whose write
// fails leaves the earlier file whole; a device is refused before anything
// is opened; the size limit; every error number with the system's words.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/owners.h"
#include "import_patch.h"
#include "settings/settings_apply.h"
#include "store/store_reads.h"
#include "system/registry.h"
#include "settings_cases.h"
#include "vel_test.h"
#include "velservice.h"

namespace vel::test {
namespace {

namespace file = velctl::settings;
using settings_cases::ActionLine;
using settings_cases::KeyLine;

const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";

// HKEY_CURRENT_USER pointed, for this process, at a volatile key that holds
// a volatile product key: values can be written there, but a key created
// below it that is not volatile fails (1021, ERROR_CHILD_MUST_BE_VOLATILE),
// as a write fails part way through an import.
class VolatileUser : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    root_path_ = L"Software\\VelSettingsVolatile" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, root_path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, root_.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(Volatile(kProduct), ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, root_.get()), ERROR_SUCCESS);
  }
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    root_.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root_path_.c_str());
    ProductKeysTest::TearDown();
  }

  // The key and its parents, volatile, below the volatile root.
  LONG Volatile(const std::wstring& path) {
    for (size_t end = path.find(L'\\');; end = path.find(L'\\', end + 1)) {
      vel::unique_hkey key;
      const LONG status = ::RegCreateKeyExW(root_.get(), path.substr(0, end).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
      if (status != ERROR_SUCCESS || end == std::wstring::npos) return status;
    }
  }

  std::wstring root_path_;
  vel::unique_hkey root_;
};

TEST_F(VolatileUser, AWriteThatFailsPartWayPutsBackWhatWasThere) {
  struct Case {
    const char* name;
    std::vector<std::wstring> keys;  // volatile keys below the product key, there before the import
    std::wstring body;               // the file after the product key's line (line 3)
    const char* what;                // the write that fails
  };
  const Case cases[] = {
      {"the Schemes key, after every parameter and the quick menu",
       {},
       L"\"Count\"=dword:7\r\n\"Greeting\"=\"new\"\r\n\"Fresh\"=dword:5\r\n\"VMenuActionIDList\"=hex:8c,23,00,00\r\n" +
           ActionLine(L"9100") + L"\"Name\"=\"Camera\"\r\n",
       "action 9100 in the scheme \"Default\" (line 8)"},
      {"a second action, after the fields of the first",
       {L"\\Schemes\\Default\\9100"},
       L"\"Count\"=dword:7\r\n" + ActionLine(L"9100") + L"\"Name\"=\"new\"\r\n\"flags\"=dword:3\r\n" +
           ActionLine(L"9200") + L"\"Name\"=\"y\"\r\n",
       "action 9200 in the scheme \"Default\" (line 8)"},
      {"a scheme's own key", {}, L"\"Count\"=dword:7\r\n" + KeyLine(L"\\Schemes\\Mine"), "the scheme \"Mine\""},
  };
  for (const Case& c : cases) {
    for (const std::wstring& key : c.keys) ASSERT_EQ(Volatile(kProduct + key), ERROR_SUCCESS) << c.name;
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Count", 1), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct, L"Greeting", L"old"), ERROR_SUCCESS);
    ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\9100", L"Name", L"old"),
              c.keys.empty() ? ERROR_CHILD_MUST_BE_VOLATILE : ERROR_SUCCESS);
    const std::string before = RegistryText(HKEY_CURRENT_USER, kProduct, 0);

    const file::Reading reading =
        file::ReadRegFile(L"Windows Registry Editor Version 5.00\r\n\r\n" + KeyLine() + c.body,
                          file::Encoding::kUtf16, file::DecodeAnsi);
    ASSERT_EQ(reading.refused, 0u) << c.name << ": " << Narrow(reading.problems[0].message);
    const file::Applied applied = file::ApplySettings(reading.settings);
    EXPECT_EQ(applied.status, static_cast<std::uint32_t>(ERROR_CHILD_MUST_BE_VOLATILE)) << c.name;
    EXPECT_NE(Narrow(applied.what).find(c.what), std::string::npos) << c.name << ": " << Narrow(applied.what);
    EXPECT_TRUE(applied.not_restored.empty()) << c.name << ": " << Narrow(applied.not_restored[0]);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kProduct, 0), before) << c.name;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (kProduct + L"\\Schemes").c_str());
  }
}

class SettingsImport : public ProductKeysTest {};

// A value write that fails once, with g_failing_status: of the value named
// g_failing_name, or of the number g_failing_number (the writes of an
// import's actions come from several threads); every other write (the
// undo's too) goes through.
std::atomic<const wchar_t*> g_failing_name{nullptr};
std::atomic<DWORD> g_failing_number{0};
LONG g_failing_status = ERROR_SUCCESS;
LONG WINAPI FailsOnce(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  static const auto real = reinterpret_cast<decltype(&::RegSetValueExW)>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "RegSetValueExW")));
  const wchar_t* failing = g_failing_name.load();
  if (failing != nullptr && name != nullptr && std::wstring(name) == failing &&
      g_failing_name.compare_exchange_strong(failing, nullptr)) {
    return g_failing_status;
  }
  DWORD number = g_failing_number.load();
  if (number != 0 && type == REG_DWORD && size == 4 && *reinterpret_cast<const DWORD*>(data) == number &&
      g_failing_number.compare_exchange_strong(number, 0)) {
    return g_failing_status;
  }
  return real(key, name, reserved, type, data, size);
}

// A value write that fails in the middle of an action's fields, into keys
// the import opened (values it replaced, which it read just before) and
// keys it made: everything is put back, the keys it made are gone, and the
// failure names the value, its line and the registry's own error.
TEST_F(SettingsImport, AValueWriteThatFailsPutsBackWhatWasThere) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Count", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\9100", L"Name", L"old"), ERROR_SUCCESS);
  ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\9100", L"Icon", L"kept"),
            ERROR_SUCCESS);
  const std::string before = RegistryText(HKEY_CURRENT_USER, kProduct, 0);
  struct Case {
    const wchar_t* failing;  // the value whose write fails
    const char* what;
  };
  const Case cases[] = {
      {L"Count", "the parameter \"Count\" (line 4)"},
      {L"Flags", "\"Flags\" of action 9100 (line 10)"},
      {L"HelpId", "\"HelpId\" of action 9200 (line 14)"},
  };
  const file::Reading reading = file::ReadRegFile(
      L"Windows Registry Editor Version 5.00\r\n\r\n" + KeyLine() + L"\"Count\"=dword:7\r\n\"New\"=\"n\"\r\n\r\n" +
          ActionLine(L"9100") + L"\"Name\"=\"new\"\r\n\"Icon\"=\"other\"\r\n\"Flags\"=dword:3\r\n\r\n" +
          ActionLine(L"9200") + L"\"Name\"=\"y\"\r\n\"HelpId\"=dword:5\r\n",
      file::Encoding::kUtf16, file::DecodeAnsi);
  ASSERT_EQ(reading.refused, 0u) << Narrow(reading.problems[0].message);
  const ImportPatch patch(::GetModuleHandleW(nullptr), "RegSetValueExW", reinterpret_cast<void*>(&FailsOnce));
  ASSERT_TRUE(patch.ok());
  for (const Case& c : cases) {
    g_failing_name = c.failing;
    g_failing_status = ERROR_NO_SYSTEM_RESOURCES;
    const file::Applied applied = file::ApplySettings(reading.settings);
    EXPECT_EQ(g_failing_name, nullptr) << c.what << ": the write was never tried";
    EXPECT_EQ(applied.status, static_cast<std::uint32_t>(ERROR_NO_SYSTEM_RESOURCES)) << c.what;
    EXPECT_NE(Narrow(applied.what).find(c.what), std::string::npos) << Narrow(applied.what);
    EXPECT_TRUE(applied.not_restored.empty()) << c.what << ": " << Narrow(applied.not_restored[0]);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kProduct, 0), before) << c.what;
  }
  g_failing_name = nullptr;
  EXPECT_EQ(file::ApplySettings(reading.settings).status, 0u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\9200", L"Name"), L"y");
}

// The same with hundreds of actions, which are written several at a time:
// a write that fails among them stops them all, everything is put back
// (the keys the import opened and those it made), and the failure named is
// that action's; without a failure every action is there whole.
TEST_F(SettingsImport, AWriteThatFailsAmongManyActionsPutsBackWhatWasThere) {
  constexpr DWORD kActions = 300;
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n";
  for (DWORD id = 1; id <= kActions; ++id) {
    const std::wstring key = kProduct + L"\\Schemes\\Default\\" + std::to_wstring(id);
    if (id % 3 == 0) {
      ASSERT_EQ(WriteString(HKEY_CURRENT_USER, key, L"Name", L"old"), ERROR_SUCCESS);
    }
    text += ActionLine(std::to_wstring(id).c_str()) + L"\"Name\"=\"new " + std::to_wstring(id) + L"\"\r\n\"Flags\"=dword:" +
            std::to_wstring(id) + L"\r\n";  // the ID in hex digits: a number of its own for each
  }
  const std::string before = RegistryText(HKEY_CURRENT_USER, kProduct, 0);
  const file::Reading reading = file::ReadRegFile(text, file::Encoding::kUtf16, file::DecodeAnsi);
  ASSERT_EQ(reading.refused, 0u) << Narrow(reading.problems[0].message);
  const ImportPatch patch(::GetModuleHandleW(nullptr), "RegSetValueExW", reinterpret_cast<void*>(&FailsOnce));
  ASSERT_TRUE(patch.ok());
  for (const DWORD failing : {1u, 150u, 299u}) {
    g_failing_number = std::stoul(std::to_wstring(failing), nullptr, 16);
    g_failing_status = ERROR_NO_SYSTEM_RESOURCES;
    const file::Applied applied = file::ApplySettings(reading.settings);
    EXPECT_EQ(g_failing_number.load(), 0u) << failing << ": the write was never tried";
    EXPECT_EQ(applied.status, static_cast<std::uint32_t>(ERROR_NO_SYSTEM_RESOURCES)) << failing;
    EXPECT_NE(Narrow(applied.what).find("\"Flags\" of action " + std::to_string(failing) + " (line "),
              std::string::npos)
        << Narrow(applied.what);
    EXPECT_TRUE(applied.not_restored.empty()) << failing << ": " << Narrow(applied.not_restored[0]);
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, kProduct, 0), before) << failing;
  }
  g_failing_number = 0;
  ASSERT_EQ(file::ApplySettings(reading.settings).status, 0u);
  for (DWORD id = 1; id <= kActions; ++id) {
    const std::wstring key = kProduct + L"\\Schemes\\Default\\" + std::to_wstring(id);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, key, L"Name"), L"new " + std::to_wstring(id)) << id;
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, key, L"Flags"), std::stoul(std::to_wstring(id), nullptr, 16)) << id;
  }
}

// A text's UTF-16 bytes in the hex(1) form, without a terminator.
std::wstring HexOf(const std::wstring& text) {
  std::wstring hex;
  wchar_t byte[4];
  for (wchar_t c : text) {
    for (unsigned b : {static_cast<unsigned>(c & 0xFF), static_cast<unsigned>(c >> 8)}) {
      std::swprintf(byte, 4, L"%02x", b);
      hex += (hex.empty() ? L"" : L",") + std::wstring(byte);
    }
  }
  return hex;
}

// The import stores each value as the library's own writers store the same
// value: its exports for parameters and action fields, and its registry
// write for a text that goes without a terminator.
TEST_F(SettingsImport, StoresEachValueAsTheLibrarysWritersStoreIt) {
  using Write = std::function<LONG()>;
  const auto set_dword = VelExport<decltype(&velSetParametersDword)>("velSetParametersDword");
  const auto set_string = VelExport<decltype(&velSetParametersString)>("velSetParametersString");
  const auto set_field_dword = VelExport<decltype(&velSetActionDataDword)>("velSetActionDataDword");
  const auto set_field_string = VelExport<decltype(&velSetActionDataString)>("velSetActionDataString");
  const std::wstring t129(129, L't');
  const std::wstring t130(130, L'u');
  const std::wstring action = kProduct + L"\\Schemes\\Mine\\-5";
  const DWORD kMinus5 = static_cast<DWORD>(-5);
  struct Case {
    const char* name;
    std::wstring line;  // of the product key (parameters) or of action -5 in the scheme "Mine"
    bool field;
    const wchar_t* value;
    Write library;  // the same value through the library
  };
  const Case cases[] = {
      {"a number", L"\"Count\"=dword:12345678", false, L"Count", [&] { return set_dword(1, L"Count", 0x12345678); }},
      {"a text", L"\"Greeting\"=\"Gr\u00fc\u00dfe\"", false, L"Greeting",
       [&] { return set_string(1, L"Greeting", L"Gr\u00fc\u00dfe"); }},
      {"an empty text", L"\"Empty\"=\"\"", false, L"Empty", [&] { return set_string(1, L"Empty", L""); }},
      {"129 characters", L"\"Long\"=\"" + t129 + L"\"", false, L"Long",
       [&] { return set_string(1, L"Long", t129.c_str()); }},
      {"a field's number", L"\"Flags\"=dword:21", true, L"Flags", [&] { return static_cast<LONG>(set_field_dword(kMinus5, 1, L"Mine", L"Flags", 0x21)); }},
      {"a field's text", L"\"Name\"=\"two\\r\\nlines\"", true, L"Name",
       [&] { return static_cast<LONG>(set_field_string(kMinus5, 1, L"Mine", L"Name", L"two\r\nlines")); }},
      {"130 characters without a terminator", L"\"szActionDll\"=hex(1):" + HexOf(t130),
       true, L"szActionDll", [&] { return WriteUnterminatedString(HKEY_CURRENT_USER, action, L"szActionDll", t130); }},
  };
  for (const Case& c : cases) {
    const std::wstring key = c.field ? action : kProduct;
    const file::Reading reading = file::ReadRegFile(
        L"Windows Registry Editor Version 5.00\r\n\r\n" + (c.field ? KeyLine(L"\\Schemes\\Mine\\-5") : KeyLine()) +
            c.line + L"\r\n",
        file::Encoding::kUtf16, file::DecodeAnsi);
    ASSERT_EQ(reading.refused, 0u) << c.name << ": " << Narrow(reading.problems[0].message);
    ASSERT_EQ(file::ApplySettings(reading.settings).status, 0u) << c.name;
    const std::optional<RegValue> imported = ReadValue(HKEY_CURRENT_USER, key, c.value);
    ResetProductKeys();
    ASSERT_EQ(c.library(), ERROR_SUCCESS) << c.name;
    const std::optional<RegValue> written = ReadValue(HKEY_CURRENT_USER, key, c.value);
    ResetProductKeys();
    ASSERT_TRUE(imported.has_value() && written.has_value()) << c.name;
    EXPECT_EQ(imported->type, written->type) << c.name;
    EXPECT_EQ(imported->data, written->data) << c.name;
  }
}

// ---- A key's values listed with their data ----------------------------------

// Each value comes as a read of it with the limit answers (its data, or
// ERROR_MORE_DATA and its size), a value beyond the limit does not end the
// listing, and the store's text read over the open key reads what the
// library's read of the key's path reads.
TEST_F(SettingsImport, AKeysValuesComeAsAReadWithTheLimitAnswers) {
  struct Case {
    std::wstring name;
    DWORD type;
    DWORD size;
  };
  const Case cases[] = {
      {L"Number", REG_DWORD, 4},        {L"Limit", REG_SZ, 260},        {L"Beyond", REG_SZ, 261},
      {L"Large", REG_BINARY, 20000},    {L"Empty", REG_SZ, 0},          {std::wstring(300, L'n'), REG_BINARY, 2},
  };
  const std::wstring path = kProduct + L"\\Schemes\\Default\\9100";
  for (const Case& c : cases) {
    std::vector<BYTE> data(c.size);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>('a' + i % 26);
    ASSERT_EQ(WriteExactValue(HKEY_CURRENT_USER, path, c.name.c_str(), c.type, data.data(), c.size), ERROR_SUCCESS);
  }
  const velctl::OpenedKey key = velctl::OpenKey(HKEY_CURRENT_USER, path, KEY_QUERY_VALUE);
  ASSERT_TRUE(key);
  velctl::ValueReader reader(vel::store::kTextReadLimitBytes);
  std::map<std::wstring, int> listed;
  const LONG end = reader.ForEach(key.key.get(), [&](const velctl::ValueRead& read) {
    const std::wstring name = read.Name();
    ++listed[name];
    BYTE expected[vel::store::kTextReadLimitBytes];
    DWORD type = REG_NONE;
    DWORD size = sizeof expected;
    const LONG status = ::RegQueryValueExW(key.key.get(), name.c_str(), nullptr, &type, expected, &size);
    EXPECT_EQ(read.status, status) << Narrow(name);
    EXPECT_EQ(read.type, type) << Narrow(name);
    EXPECT_EQ(read.size, size) << Narrow(name);
    EXPECT_EQ(read.data != nullptr, status == ERROR_SUCCESS) << Narrow(name);
    if (status == ERROR_SUCCESS) {
      EXPECT_EQ(std::vector<BYTE>(read.data, read.data + read.size), std::vector<BYTE>(expected, expected + size))
          << Narrow(name);
    }
    // Within a smaller limit, as the 4-byte number read answers.
    EXPECT_EQ(read.StatusWithin(4), size > 4 ? ERROR_MORE_DATA : status) << Narrow(name);
  });
  EXPECT_EQ(end, ERROR_SUCCESS);
  EXPECT_EQ(listed.size(), std::size(cases));
  for (const Case& c : cases) EXPECT_EQ(listed[c.name], 1) << Narrow(c.name);

  for (const wchar_t* name : {L"Limit", L"Beyond", L"Empty", L"Missing"}) {
    wchar_t over_open[vel::store::kTextFieldChars] = L"before";
    wchar_t by_path[vel::store::kTextFieldChars] = L"before";
    EXPECT_EQ(vel::store::ReadText(velctl::ReadOpenKey, key.key.get(), nullptr, name, over_open),
              vel::store::ReadText(vel::store::ReadRegistryValue, HKEY_CURRENT_USER, path.c_str(), name, by_path))
        << Narrow(name);
    EXPECT_EQ(std::wstring(over_open), std::wstring(by_path)) << Narrow(name);
  }
}

// ---- Export: the file replaced whole, or left as it was --------------------

decltype(&::WriteFile) RealWriteFile() {
  return reinterpret_cast<decltype(&::WriteFile)>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "WriteFile")));
}

BOOL WINAPI WritesHalfThenDiskFull(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  RealWriteFile()(file, data, size / 2, written, overlapped);
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

BOOL WINAPI WritesNothing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  return TRUE;
}

BOOL WINAPI FlushFails(HANDLE) {
  ::SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}

BOOL WINAPI MoveFails(LPCWSTR, LPCWSTR, DWORD) {
  ::SetLastError(ERROR_SHARING_VIOLATION);
  return FALSE;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const vel::unique_hfind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  for (bool more = static_cast<bool>(find); more; more = ::FindNextFileW(find.get(), &found) != FALSE) {
    if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
  }
  return names;
}

TEST(SettingsExportFile, AFailedWriteLeavesTheEarlierFileWhole) {
  struct Case {
    const char* name;
    const char* function;
    void* replacement;
    DWORD error;
  };
  const Case cases[] = {
      {"a full disk part way", "WriteFile", reinterpret_cast<void*>(&WritesHalfThenDiskFull), ERROR_DISK_FULL},
      {"a write that writes nothing", "WriteFile", reinterpret_cast<void*>(&WritesNothing), ERROR_DISK_FULL},
      {"the flush", "FlushFileBuffers", reinterpret_cast<void*>(&FlushFails), ERROR_IO_DEVICE},
      {"the rename", "MoveFileExW", reinterpret_cast<void*>(&MoveFails), ERROR_SHARING_VIOLATION},
  };
  const TempDir folder;
  const std::wstring path = folder.path() + L"\\settings.reg";
  const std::string bytes(300000, 'x');
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(path, "the earlier export"));
    std::wstring why;
    DWORD error = 0;
    {
      const ImportPatch patch(::GetModuleHandleW(nullptr), c.function, c.replacement);
      ASSERT_TRUE(patch.ok()) << c.name;
      error = file::ReplaceFileWhole(path, bytes, why);
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_NE(Narrow(why).find("(error " + std::to_string(c.error) + ")"), std::string::npos) << c.name << ": "
                                                                                              << Narrow(why);
    EXPECT_EQ(ReadFileBytes(path), std::optional<std::string>("the earlier export")) << c.name;
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"settings.reg"}) << c.name << ": nothing left";
  }
  std::wstring why;
  EXPECT_EQ(file::ReplaceFileWhole(path, bytes, why), 0u) << Narrow(why);
  EXPECT_EQ(ReadFileBytes(path), std::optional<std::string>(bytes));
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::wstring>{L"settings.reg"});
}

// ---- Reading a file ----------------------------------------------------------

int g_opens = 0;
HANDLE WINAPI CountedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                                DWORD flags, HANDLE model) {
  ++g_opens;
  static const auto real = reinterpret_cast<decltype(&::CreateFileW)>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateFileW")));
  return real(name, access, share, security, how, flags, model);
}

// Opening a serial port or a pipe can wait for the device; Wine shows no
// device that blocks, so the opens are counted instead.
TEST(SettingsFileRead, ADeviceIsRefusedBeforeAnythingIsOpened) {
  const ImportPatch patch(::GetModuleHandleW(nullptr), "CreateFileW", reinterpret_cast<void*>(&CountedCreateFile));
  ASSERT_TRUE(patch.ok());
  for (const wchar_t* path : {L"COM1", L"NUL", L"C:\\users\\CON.reg", L"\\\\.\\pipe\\velctl", L"lpt1"}) {
    g_opens = 0;
    std::string bytes;
    std::wstring why;
    EXPECT_EQ(file::ReadSettingsFile(path, bytes, why), static_cast<std::uint32_t>(ERROR_INVALID_NAME))
        << Narrow(path);
    EXPECT_NE(why.find(L"device"), std::wstring::npos) << Narrow(why);
    EXPECT_EQ(file::ReplaceFileWhole(path, "x", why), static_cast<std::uint32_t>(ERROR_INVALID_NAME))
        << Narrow(path);
    EXPECT_EQ(g_opens, 0) << Narrow(path);
  }
}

TEST(SettingsFileRead, ReadsUpToTheLimitAndRefusesMore) {
  const TempDir folder;
  const std::wstring path = folder.path() + L"\\settings.reg";
  std::string bytes;
  std::wstring why;
  ASSERT_TRUE(WriteFileBytes(path, std::string(file::kMaxFileBytes, 'x')));
  EXPECT_EQ(file::ReadSettingsFile(path, bytes, why), 0u) << Narrow(why);
  EXPECT_EQ(bytes.size(), file::kMaxFileBytes);
  ASSERT_TRUE(WriteFileBytes(path, std::string(file::kMaxFileBytes + 1, 'x')));
  EXPECT_EQ(file::ReadSettingsFile(path, bytes, why), static_cast<std::uint32_t>(ERROR_FILE_TOO_LARGE));
  EXPECT_NE(why.find(std::to_wstring(file::kMaxFileBytes + 1) + L" bytes"), std::wstring::npos) << Narrow(why);
  EXPECT_NE(why.find(L"at most " + std::to_wstring(file::kMaxFileBytes)), std::wstring::npos) << Narrow(why);
  EXPECT_TRUE(bytes.empty());

  EXPECT_EQ(file::ReadSettingsFile(folder.path() + L"\\none.reg", bytes, why),
            static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(why.find(L"(error 2)"), std::wstring::npos) << Narrow(why);
  EXPECT_NE(file::ReadSettingsFile(folder.path(), bytes, why), 0u) << "a folder";
  EXPECT_NE(why.find(L"(error "), std::wstring::npos) << Narrow(why);
}

TEST(SettingsErrors, EveryNumberComesWithTheSystemsWords) {
  struct Case {
    std::uint32_t code;
    const char* number;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, "(error 2)"},
      {ERROR_DISK_FULL, "(error 112)"},
      {ERROR_CHILD_MUST_BE_VOLATILE, "(error 1021)"},
      {0x8007007Au, "(0x8007007A)"},
  };
  for (const Case& c : cases) {
    const std::string text = Narrow(file::ErrorText(c.code));
    const size_t number = text.find(c.number);
    EXPECT_NE(number, std::string::npos) << text;
    EXPECT_GT(number, 3u) << "words before the number: " << text;
    EXPECT_EQ(text.find("no words"), std::string::npos) << text;
  }
  // An HRESULT of a Win32 error is told in that error's words.
  const std::wstring hresult = file::ErrorText(0x8007007Au);
  const std::wstring win32 = file::ErrorText(ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(hresult.substr(0, hresult.find(L" (")), win32.substr(0, win32.find(L" ("))) << Narrow(hresult);
  EXPECT_EQ(Narrow(file::ErrorText(0xDEADBEEFu)), "the system has no words for 0xDEADBEEF");
}

} // namespace
} // namespace vel::test
