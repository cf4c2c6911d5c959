// velctl doctor when VELSERVICE.dll cannot be used: missing, not a library,
// cut short, built for 64 bits, with an import table that cannot be read, or
// another DLL that lacks the exports. It says why in plain words, with how to
// mend it, and runs every other check from the registry and the files alone,
// with the same verdicts as through the library. And names without an
// extension are judged as the loader opens them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doctor_fixture.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

using nlohmann::json;

std::string Built(const std::wstring& name) { return ReadFileBytes(ExeDir() + L"\\" + name).value_or(""); }

// A copy of VELSERVICE.dll with one change in its headers.
std::string PatchedLibrary(const std::function<void(std::string& bytes, size_t pe)>& patch) {
  std::string bytes = Built(L"VELSERVICE.dll");
  std::uint32_t pe = 0;
  std::memcpy(&pe, bytes.data() + 0x3C, 4);
  patch(bytes, pe);
  return bytes;
}
void Put16(std::string& bytes, size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
void Put32(std::string& bytes, size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// The report of a --json run, held to what every velctl --json outcome is.
json Parse(const ChildResult& run) {
  const json parsed = ParseJsonOutput(run).json;
  return parsed.is_object() ? parsed : json::object();
}

// The findings of one check, or of every check but those named.
std::vector<json> Findings(const json& report, const std::string& check) {
  std::vector<json> found;
  for (const json& f : report.value("findings", json::array())) {
    if (f.value("check", "") == check) found.push_back(f);
  }
  return found;
}

bool HasFinding(const json& report, const std::string& check, const std::string& verdict, const std::string& words) {
  for (const json& f : Findings(report, check)) {
    if (f.value("verdict", "") == verdict && f.value("text", "").find(words) != std::string::npos) return true;
  }
  return false;
}

// velctl.exe in a folder of its own, with VELSERVICE.dll beside it as a case
// makes it (or none).
class DoctorWithoutLibrary : public Doctor {
 protected:
  void SetUp() override {
    Doctor::SetUp();
    programs_ = std::make_unique<TempDir>();
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\velctl.exe").c_str(), Program().c_str(), FALSE));
  }
  void TearDown() override {
    programs_.reset();
    Doctor::TearDown();
  }
  std::wstring Program() const { return programs_->path() + L"\\velctl.exe"; }
  std::wstring LibraryBeside() const { return programs_->path() + L"\\VELSERVICE.dll"; }
  void PutLibrary(const std::optional<std::string>& bytes) const {
    ::DeleteFileW(LibraryBeside().c_str());
    if (bytes) {
      ASSERT_TRUE(WriteFileBytes(LibraryBeside(), *bytes));
    }
  }
  ChildResult RunAlone(const std::wstring& arguments) const {
    return RunCapture(Program(), arguments).value_or(ChildResult{0xFFFFFFFFu, "", "velctl did not run"});
  }

 private:
  std::unique_ptr<TempDir> programs_;
};

TEST_F(DoctorWithoutLibrary, SaysWhyTheLibraryCannotBeUsedAndChecksEverythingElse) {
  struct Case {
    const char* name;
    std::optional<std::string> library;
    bool loaded;
    std::uint32_t load_error;  // when not loaded
    std::string words;         // of the library's finding
    std::string mend;
  };
  const std::string dll = Built(L"VELSERVICE.dll");
  ASSERT_GT(dll.size(), 40000u);
  const Case cases[] = {
      {"missing", std::nullopt, false, ERROR_MOD_NOT_FOUND, "cannot be loaded: it is missing (error 126",
       "copy the product's 32-bit VELSERVICE.dll to "},
      {"not a library", std::string("MZ but nothing more"), false, ERROR_BAD_EXE_FORMAT,
       "cannot be loaded: it is not a Windows library (no PE image in it) (error 193", "by a complete copy"},
      {"cut short", dll.substr(0, 30000), false, ERROR_BAD_EXE_FORMAT, "it is cut short", "by a complete copy"},
      {"built for 64 bits",
       PatchedLibrary([](std::string& b, size_t pe) { Put16(b, pe + 4, 0x8664), Put16(b, pe + 24, 0x20B); }), false,
       ERROR_BAD_EXE_FORMAT, "it is a 64-bit library (built for x64), not a 32-bit one", "its 32-bit (x86) build"},
      {"an import table that cannot be read",
       PatchedLibrary([](std::string& b, size_t pe) { Put32(b, pe + 24 + 96 + 8, 0x7FFF0000u); }), false,
       ERROR_BAD_EXE_FORMAT, "it has an import table that cannot be read", "by a complete copy"},
      {"another library", Built(L"samples\\SampleOps.dll"), true, 0,
       "is loaded but does not export velGetTargetDir, velGetVELVersion", "reinstall the product"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutLibrary(c.library);
    const ChildResult run = RunAlone(L"--json doctor");
    EXPECT_EQ(run.exit_code, 1u) << run.out << run.err;
    const json report = Parse(run);
    EXPECT_EQ(report.value("ok", true), false);
    EXPECT_EQ(report.value("problems", 0), 1) << run.out;
    const json library = report.value("library", json::object());
    EXPECT_EQ(library.value("path", ""), Narrow(LibraryBeside()));
    EXPECT_EQ(library.value("loaded", !c.loaded), c.loaded);
    EXPECT_EQ(library.value("readThrough", true), false);
    if (c.loaded) {
      EXPECT_TRUE(library.at("loadError").is_null());
    } else {
      EXPECT_EQ(library.at("loadError").value("code", 0u), c.load_error) << run.out;
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", c.load_error);
      EXPECT_EQ(library.at("loadError").value("hex", ""), hex);
    }
    const std::vector<json> told = Findings(report, "library");
    ASSERT_EQ(told.size(), 1u) << run.out;
    EXPECT_EQ(told[0].value("verdict", ""), "problem");
    EXPECT_NE(told[0].value("text", "").find(c.words), std::string::npos) << told[0].dump();
    EXPECT_NE(told[0].value("text", "").find("The checks below read the registry and the files themselves"),
              std::string::npos);
    EXPECT_NE(told[0].value("mend", "").find(c.mend), std::string::npos) << told[0].dump();
    // Everything else is checked, and found as it is: the sample installation, healthy.
    for (const auto& [check, words] : std::vector<std::pair<std::string, std::string>>{
             {"install-folder", "Install folder " + Narrow(Folder()) + " (from the product key): present."},
             {"version", "Version 1.0.0.1."},
             {"on-screen-program", "The on-screen program VelOv.exe is in the install folder."},
             {"actions", "The Global action database holds 86 actions; a press of each loads a library"},
             {"actions", "The Local action database holds no action yet"},
             {"init-table", "Initialisation table: 87 rows"},
             {"key-push", "KeyPush.dll is found"},
             {"fixed-libraries", "HotOps.dll and RimOps.dll"},
             {"error-log", "The error log is off"},
             {"quick-menu", "its first read stores the general list of brand 5 (22 entries), each with a record"},
         }) {
      EXPECT_TRUE(HasFinding(report, check, "ok", words)) << check << ": " << words << "\n" << run.out;
    }
    EXPECT_TRUE(HasFinding(report, "bridge", "note", "it was not asked, as that takes the library")) << run.out;
  }

  // Nothing was copied into the user's database, no default quick menu stored.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes"));
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList").has_value());

  // In plain words, the first line says what the checks read.
  PutLibrary(std::nullopt);
  const ChildResult text = RunAlone(L"doctor");
  EXPECT_EQ(text.exit_code, 1u);
  EXPECT_EQ(text.out.rfind("Checking the installation from the registry and the files alone: " +
                               Narrow(LibraryBeside()) + " cannot be used.",
                           0),
            0u)
      << text.out;
  EXPECT_NE(text.out.find("\n1 problem found."), std::string::npos) << text.out;
}

// Read from the registry directly, every value gives the verdict the
// library's own reads give: the same findings, word for word, but for the
// library's own and the bridge's (which is asked only through the library).
TEST_F(DoctorWithoutLibrary, FindsWhatTheLibraryFinds) {
  struct Case {
    const char* name;
    std::function<void(Doctor&)> plant;
  };
  const std::wstring name130(126, L'n');
  const std::vector<Case> cases = {
      {"the sample installation", [](Doctor&) {}},
      {"a missing library", [](Doctor& d) { ::DeleteFileW(d.InFolder(L"CRVOPS.DLL").c_str()); }},
      {"a record without a library",
       [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8548), L"szActionDll", L""); }},
      {"a Local record leaving the install folder",
       [](Doctor&) { WriteString(HKEY_CURRENT_USER, ActionKey(8549), L"szActionDll", L"..\\HOTOPS.DLL"); }},
      {"a library name longer than a record holds",
       [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", std::wstring(140, L'x')); }},
      {"a library name of 130 characters without terminator",
       [&](Doctor&) {
         WriteUnterminatedString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", name130 + L".dll");
       }},
      {"a name without extension", [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", L"Gone"); }},
      {"an alias of a missing action", [](Doctor&) { WriteDword(HKEY_LOCAL_MACHINE, ActionKey(414), L"Alias", 7777); }},
      {"an alias too long for a number",
       [](Doctor&) {
         const std::uint64_t wide = 7777;
         WriteValue(HKEY_LOCAL_MACHINE, ActionKey(414), L"Alias", REG_QWORD, &wide, sizeof wide);
       }},
      {"no install folder",
       [](Doctor&) {
         WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", L"");
         WriteString(HKEY_LOCAL_MACHINE, kUninstall, L"InstallLocation", L"Corvane\\Vel");
       }},
      {"an install folder of 259 bytes",
       [](Doctor&) {
         const std::wstring folder = L"C:\\" + std::wstring(127, L'v');
         WriteExactValue(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", REG_SZ, folder.c_str(), 259);
       }},
      {"no version", [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, kUninstall, L"DisplayVersion", std::wstring(140, L'1')); }},
      {"the log switch of the wrong type",
       [](Doctor&) { WriteValue(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", REG_SZ, L"1", 4); }},
      {"menu entries without records",
       [](Doctor&) {
         const DWORD list[] = {305, 4242, 8549};
         WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, list, sizeof list);
       }},
      {"no brand number", [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", L"five"); }},
      {"a Falun board", [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, kProduct, L"SystemID", L"251f"); }},
  };
  PutLibrary(std::nullopt);
  auto others = [](const json& report) {
    std::vector<std::string> found;
    for (const json& f : report.value("findings", json::array())) {
      const std::string check = f.value("check", "");
      if (check != "library" && check != "bridge") found.push_back(check + " " + f.value("verdict", "") + ": " + f.value("text", ""));
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(*this);
    const ChildResult through = Run(L"--json doctor");
    const ChildResult alone = RunAlone(L"--json doctor");
    const json through_report = Parse(through);
    const json alone_report = Parse(alone);
    EXPECT_TRUE(through_report.at("library").value("readThrough", false));
    const std::vector<std::string> expected = others(through_report);
    EXPECT_GT(expected.size(), 5u);
    EXPECT_EQ(others(alone_report), expected);
    // The next case starts from the sample installation again.
    TearDown();
    SetUp();
    PutLibrary(std::nullopt);
  }
}

// A record's library named without an extension is the file the loader
// opens, the name with ".dll": the doctor judges that file, and a press loads it.
TEST_F(Doctor, ANameWithoutExtensionIsTheLibraryWithDll) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", L"MinimalOps"), ERROR_SUCCESS);
  const ChildResult missing = Run(L"--json doctor");
  EXPECT_EQ(missing.exit_code, 1u);
  EXPECT_TRUE(HasFinding(Parse(missing), "actions", "problem",
                         "Action 8601 of the Global action database loads " + Narrow(InFolder(L"MinimalOps.dll")) +
                             ", which is missing."))
      << missing.out;

  Place(L"docs\\MinimalOps.dll", L"MinimalOps.dll");
  const ChildResult doctor = Run(L"--json doctor");
  EXPECT_EQ(doctor.exit_code, 0u) << doctor.out;
  const ChildResult press = Run(L"press 8601");
  EXPECT_EQ(press.exit_code, 0u) << press.out;
  EXPECT_NE(press.out.find("library: " + Narrow(InFolder(L"MinimalOps.dll"))), std::string::npos) << press.out;
  EXPECT_NE(press.out.find("The action library answered 0x00000000."), std::string::npos) << press.out;
}

}  // namespace
}  // namespace vel::test
