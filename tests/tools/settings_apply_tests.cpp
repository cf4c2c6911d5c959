// The Windows side of the settings files, in this process: an import whose
// writes fail part way puts back what was there; an export whose write
// fails leaves the earlier file whole; a device is refused before anything
// is opened; the size limit; every error number with the system's words.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "import_patch.h"
#include "settings/settings_apply.h"
#include "settings_cases.h"
#include "vel_test.h"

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
