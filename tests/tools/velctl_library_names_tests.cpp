// velctl import and the library names a file gives its records: a name the
// library would refuse to load (for a state, a full path outside the
// install folder in any of its forms; for a press, a name that leaves the
// folder) is refused with its line before anything is written, also under
// --dry-run; the names it loads are imported. First the judgement by a table
// of names, then the command on files.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "settings/library_names.h"
#include "settings/settings_file.h"
#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

namespace settings = velctl::settings;

settings::Settings WithLibraries(const std::vector<std::wstring>& names) {
  settings::Settings s;
  std::size_t line = 10;
  for (const std::wstring& name : names) {
    settings::Action action;
    action.scheme = L"Default";
    action.id = static_cast<std::uint32_t>(9000 + line);
    action.line = line;
    settings::Value value;
    value.name = line % 2 ? L"SZACTIONDLL" : L"szActionDll";  // field names in any case
    value.kind = settings::Kind::kText;
    value.text = name;
    value.line = ++line;
    action.values.push_back(value);
    s.actions.push_back(action);
    ++line;
  }
  return s;
}

// Short forms as the system would expand them: C:\VELPRO~1 is the install
// folder's; a form the system cannot expand stays as it is written.
std::wstring LongForm(const std::wstring& path) {
  const std::wstring short_folder = L"C:\\VELPRO~1";
  if (path.compare(0, short_folder.size(), short_folder) == 0) {
    return L"C:\\Vel Program Files" + path.substr(short_folder.size());
  }
  return path;
}

TEST(LibraryNames, TheNamesTheLibraryWouldRefuseAreRefusedWithTheirLines) {
  const std::wstring folder = L"C:\\Vel Program Files";
  struct Case {
    std::wstring name;
    const wchar_t* why;  // part of the refusal; null: imported
  };
  const wchar_t* outside = L"is a full path outside the install folder";
  const wchar_t* leaves = L"would leave the install folder";
  const Case cases[] = {
      {L"Ops.dll", nullptr},
      {L"sub\\Ops.dll", nullptr},
      {L"sub/Ops.dll", nullptr},
      {folder + L"\\Ops.dll", nullptr},
      {L"c:/vel program files/sub/Ops.dll", nullptr},
      {L"\\\\?\\C:\\Vel Program Files\\Ops.dll", nullptr},
      {L"C:\\VELPRO~1\\Ops.dll", nullptr},
      {L"", nullptr},
      {L"C:\\Other\\Ops.dll", outside},
      {L"C:/Other/Ops.dll", outside},
      {L"C:\\Vel Program Files2\\Ops.dll", outside},
      {L"C:\\Vel Program Files\\..\\Ops.dll", outside},
      {L"\\\\?\\C:\\Other\\Ops.dll", outside},
      {L"\\\\.\\C:\\Other\\Ops.dll", outside},
      {L"\\??\\C:\\Other\\Ops.dll", outside},
      {L"\\\\server\\share\\Ops.dll", outside},
      {L"\\\\?\\UNC\\server\\share\\Ops.dll", outside},
      {L"C:\\PROGRA~1\\Other\\Ops.dll", outside},
      {L"..\\Ops.dll", leaves},
      {L"sub\\..\\..\\Ops.dll", leaves},
      {L"C:Ops.dll", leaves},
      {L"\\Ops.dll", leaves},
      {L"/Ops.dll", leaves},
      {L"Ops.dll:stream", L"names no plain file inside the install folder"},
      {L"sub\\*.dll", L"names no plain file inside the install folder"},
      {L"C:\\Vel Program Files\\a|b.dll", L"is a full path that is malformed or too long"},
      {std::wstring(240, L'x') + L".dll", L"longer than 259 characters"},
  };
  std::vector<std::wstring> names;
  for (const Case& c : cases) names.push_back(c.name);
  const std::vector<settings::Problem> refused = settings::JudgeLibraryNames(WithLibraries(names), folder, LongForm);
  std::map<std::size_t, std::wstring> by_line;
  for (const settings::Problem& p : refused) by_line[p.line] = p.message;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(Narrow(c.name));
    const std::size_t line = 11 + 2 * i;
    const auto found = by_line.find(line);
    if (c.why == nullptr) {
      EXPECT_EQ(found, by_line.end()) << Narrow(found == by_line.end() ? L"" : found->second);
      continue;
    }
    ASSERT_NE(found, by_line.end());
    EXPECT_NE(found->second.find(c.why), std::wstring::npos) << Narrow(found->second);
    EXPECT_NE(found->second.find(L"of action " + std::to_wstring(9000 + line - 1) + L", \"" + c.name + L"\""),
              std::wstring::npos)
        << Narrow(found->second);
  }

  // Without a usable install folder no full path is loaded; a name is
  // judged by what it is alone.
  const Case without[] = {
      {L"Ops.dll", nullptr},
      {L"sub\\Ops.dll", nullptr},
      {L"C:\\Vel Program Files\\Ops.dll", L"is a full path, and no install folder is recorded"},
      {L"..\\Ops.dll", leaves},
  };
  names.clear();
  for (const Case& c : without) names.push_back(c.name);
  const std::vector<settings::Problem> no_folder = settings::JudgeLibraryNames(WithLibraries(names), L"", LongForm);
  ASSERT_EQ(no_folder.size(), 2u);
  EXPECT_EQ(no_folder[0].line, 15u);
  EXPECT_NE(no_folder[0].message.find(without[2].why), std::wstring::npos) << Narrow(no_folder[0].message);
  EXPECT_EQ(no_folder[1].line, 17u);
  const auto relative = settings::JudgeLibraryNames(WithLibraries({L"C:\\Vel\\Ops.dll"}), L"Vel", LongForm);
  ASSERT_EQ(relative.size(), 1u);
  EXPECT_NE(relative[0].message.find(L"the install folder \"Vel\" is no full path"), std::wstring::npos);
}

// ---- velctl import ------------------------------------------------------------

const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";

// A text as a registry file quotes it.
std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out.push_back(L'\\');
    out.push_back(c);
  }
  return out + L"\"";
}

// A file of one record per name, each "szActionDll" on line 5, 8, 11 ...
std::wstring FileOf(const std::vector<std::wstring>& names) {
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel\\Schemes\\Default\\" + std::to_wstring(9100 + i) +
            L"]\r\n\"Name\"=\"Action\"\r\n\"szActionDll\"=" + Quoted(names[i]) + L"\r\n";
  }
  return text;
}

class ImportLibraryNames : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    install_ = folder_.path() + L"\\Vel Program Files";
    ASSERT_TRUE(::CreateDirectoryW(install_.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\samples\\SampleOps.dll").c_str(), (install_ + L"\\Ops.dll").c_str(), FALSE));
    outside_ = folder_.path() + L"\\Other Program Files";
    ASSERT_TRUE(::CreateDirectoryW(outside_.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\samples\\SampleOps.dll").c_str(), (outside_ + L"\\Ops.dll").c_str(),
                            FALSE));
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", install_), ERROR_SUCCESS);
    file_ = folder_.path() + L"\\settings.reg";
  }
  static std::wstring ShortForm(const std::wstring& path) {
    wchar_t text[MAX_PATH] = L"";
    const DWORD n = ::GetShortPathNameW(path.c_str(), text, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(text) : std::wstring();
  }
  bool UserHasRecords() const {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, (kProduct + L"\\Schemes").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }

  TempDir folder_;
  std::wstring install_;
  std::wstring outside_;  // beside the install folder, with a long name (so that it has a short form too)
  std::wstring file_;
};

TEST_F(ImportLibraryNames, ANameTheLibraryWouldRefuseIsRefusedWithItsLineAndNothingIsWritten) {
  const std::wstring outside = outside_ + L"\\Ops.dll";
  const std::wstring short_outside = ShortForm(outside);
  ASSERT_NE(short_outside, outside);
  const std::vector<std::wstring> names = {
      L"Ops.dll",                       // line 5: imported
      outside,                          // 8
      L"\\\\?\\" + outside,             // 11
      L"\\\\.\\" + outside,             // 14
      L"\\??\\" + outside,              // 17
      L"\\\\server\\share\\Ops.dll",    // 20
      short_outside,                    // 23
      L"..\\Ops.dll",                   // 26
      L"C:Ops.dll",                     // 29
  };
  ASSERT_TRUE(WriteFileBytes(file_, settings::EncodeUtf16(FileOf(names))));
  for (const wchar_t* options : {L"", L" --dry-run"}) {
    SCOPED_TRACE(Narrow(options));
    const auto json = VelctlJson(L"import \"" + file_ + L"\"" + options);
    EXPECT_EQ(json.exit_code, 1u) << json.out;
    EXPECT_EQ(json.json["error"]["code"], ERROR_INVALID_DATA);
    ASSERT_EQ(json.json["refused"].size(), names.size() - 1) << json.out;
    for (std::size_t i = 1; i < names.size(); ++i) {
      const auto& refused = json.json["refused"][i - 1];
      EXPECT_EQ(refused["line"], 5 + 3 * i) << Narrow(names[i]);
      const std::string message = refused["message"].get<std::string>();
      EXPECT_NE(message.find("\"szActionDll\" of action " + std::to_string(9100 + i) + ", \"" + Narrow(names[i]) + "\""),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(i < 7 ? "is a full path outside the install folder" : "would leave the install folder"),
                std::string::npos)
          << message;
    }
    EXPECT_FALSE(UserHasRecords()) << "nothing was written";
  }
  const auto text = Velctl(L"import \"" + file_ + L"\"");
  EXPECT_EQ(text.exit_code, 1u);
  EXPECT_NE(text.out.find("8 lines are refused; nothing was changed"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("line 26: \"szActionDll\" of action 9107, \"..\\Ops.dll\", would leave the install folder"),
            std::string::npos)
      << text.out;
}

TEST_F(ImportLibraryNames, TheNamesTheLibraryLoadsAreImported) {
  const std::vector<std::wstring> names = {L"Ops.dll", L"sub\\Ops.dll", install_ + L"\\Ops.dll",
                                           ShortForm(install_ + L"\\Ops.dll"), L""};
  ASSERT_FALSE(names[3].empty());
  ASSERT_TRUE(WriteFileBytes(file_, settings::EncodeUtf16(FileOf(names))));
  const auto imported = VelctlJson(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
  EXPECT_TRUE(UserHasRecords());

  // Without an install folder no full path is loaded: the same file is refused.
  ASSERT_EQ(::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct.c_str(), L"InstalledLocation"), ERROR_SUCCESS);
  const auto refused = VelctlJson(L"import \"" + file_ + L"\" --dry-run");
  EXPECT_EQ(refused.exit_code, 1u) << refused.out;
  ASSERT_EQ(refused.json["refused"].size(), 2u) << refused.out;
  EXPECT_EQ(refused.json["refused"][0]["line"], 11);
  EXPECT_NE(refused.json["refused"][0]["message"].get<std::string>().find("no install folder is recorded"),
            std::string::npos);
}

// The import judges the names for the install folder as the library reads
// it, but loads no library to do so: beside a VELSERVICE.dll that is not the
// product's (it has none of its exports), the same names are refused and
// the good ones imported.
TEST_F(ImportLibraryNames, TheNamesAreJudgedWithoutLoadingTheLibrary) {
  TempDir program_folder;
  const std::wstring program = program_folder.path() + L"\\velctl.exe";
  ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\velctl.exe").c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\samples\\SampleOps.dll").c_str(),
                          (program_folder.path() + L"\\VELSERVICE.dll").c_str(), FALSE));
  ASSERT_TRUE(WriteFileBytes(file_, settings::EncodeUtf16(FileOf({L"Ops.dll", outside_ + L"\\Ops.dll"}))));
  const auto refused = ParseJsonOutput(RunChecked(program, L"--json import \"" + file_ + L"\""));
  EXPECT_EQ(refused.exit_code, 1u) << refused.out;
  ASSERT_EQ(refused.json["refused"].size(), 1u) << refused.out;
  EXPECT_EQ(refused.json["refused"][0]["line"], 8);
  EXPECT_NE(refused.json["refused"][0]["message"].get<std::string>().find("is a full path outside the install folder"),
            std::string::npos)
      << refused.out;
  EXPECT_FALSE(UserHasRecords()) << "nothing was written";

  ASSERT_TRUE(WriteFileBytes(file_, settings::EncodeUtf16(FileOf({L"Ops.dll", install_ + L"\\Ops.dll"}))));
  const auto imported = ParseJsonOutput(RunChecked(program, L"--json import \"" + file_ + L"\""));
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\9101", L"szActionDll"),
            install_ + L"\\Ops.dll");
}

}  // namespace
}  // namespace vel::test
