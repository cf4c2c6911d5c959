// velctl doctor, run as its users run it: on the sample installation (the
// product's registry file imported, the sample libraries in an install
// folder, the stand-in bridge answering) and on installations with one
// planted fault each; and that it changes nothing.
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>

#include "actions/init_table.h"
#include "doctor_fixture.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

const std::wstring kLogKey = L"Software\\crvLog";
const std::wstring kBridgeClass = L"Software\\Classes\\CLSID\\{6EAE98F0-C452-4189-8139-E7823B61AF5A}";

// Deletes one value of an HKLM key in the library's view.
void DeleteMachineValue(const std::wstring& key, const wchar_t* value) {
  HKEY h = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
  EXPECT_EQ(::RegDeleteValueW(h, value), ERROR_SUCCESS) << Narrow(value);
  ::RegCloseKey(h);
}

std::wstring LogFolder() {
  wchar_t common[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  return std::wstring(common) + L"\\crvLog";
}

// The registry the doctor could change, as text. What the stand-in bridge
// records of the calls it gets is left out: that is the bridge's own
// bookkeeping, not a change the doctor makes.
std::string Snapshot(bool with_user = true) {
  const auto bridge_calls = [](const std::wstring& path) {
    return path.find(L"crvwmiex stand-in") != std::wstring::npos && path.size() >= 6 &&
           path.compare(path.size() - 6, 6, L"\\Calls") == 0;
  };
  std::string out;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    if (with_user) out += RegistryText(HKEY_CURRENT_USER, L"Software\\Corvane", view, bridge_calls);
    out += RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Corvane", view, bridge_calls);
    out += RegistryText(HKEY_LOCAL_MACHINE, kLogKey, view, bridge_calls);
    out += RegistryText(HKEY_LOCAL_MACHINE, kUninstall, view, bridge_calls);
    out += RegistryText(HKEY_LOCAL_MACHINE, kBridgeClass, view, bridge_calls);
  }
  return out;
}

// A clean install of the product with its samples, on a machine that has
// the firmware bridge and the factory's records, is green: exit code 0, no
// problem, no part of another package missing, nothing to warn of.
TEST_F(Doctor, FindsTheSampleInstallationWell) {
  const auto text = Run(L"doctor");
  EXPECT_EQ(text.exit_code, 0u) << text.out << text.err;
  EXPECT_FALSE(Has(text.out, "PROBLEM")) << text.out;
  EXPECT_FALSE(Has(text.out, "EXTERNAL")) << text.out;
  for (const char* part :
       {"Install folder ", "Version 1.0.0.1.", "The Global action database holds 86 actions",
        "The Local action database holds no action yet", "Initialisation table: 87 rows", "KeyPush.dll is found",
        "The firmware bridge is registered (in process,", "answers: crvGetHotKeys gave \"425,57352,\"",
        "The machine's factory records: brand number 5 (SystemBrand) and board \"10D3\" (SystemID, the Grevik family).",
        "The error log is off", "its first read stores the general list of brand 5 (22 entries), each with a record",
        "All is well: nothing to mend."}) {
    EXPECT_TRUE(Has(text.out, part)) << part << "\n" << text.out;
  }
  const JsonResult json = VelctlJson(L"doctor");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_EQ(json.out.rfind("{\"ok\":true,\"problems\":0,\"external\":0,\"library\":", 0), 0u) << json.out;
  for (const nlohmann::json& f : json.json.value("findings", nlohmann::json::array())) {
    const std::string verdict = f.value("verdict", "");
    const std::string said = f.value("text", "");
    // The notes this machine gives: the tests register the bridge in process,
    // not as the service; the fixture lays the product out by hand, so no
    // package of it is known to Windows Installer; and Wine reports every
    // file as owned by the account that runs the program, so the log's
    // folder is that account's (on Windows the package makes it
    // Administrators').
    const bool expected_note =
        verdict == "note" && (said.rfind("The service crvwmiex is not installed", 0) == 0 ||
                              said.rfind("Windows Installer knows no release of the product's package", 0) == 0 ||
                              said.find("crvLog is controlled by no other account than the one velctl runs as") != std::string::npos);
    EXPECT_TRUE(verdict == "ok" || expected_note) << f.dump();
  }
}

TEST_F(Doctor, SampleProductHoldsEveryActionOfTheInitialisationTable) {
  std::map<DWORD, std::string> libraries;
  for (const vel::actions::InitRow& row : vel::actions::kInitTable) libraries[row.action_id] = row.library;
  EXPECT_EQ(libraries.size(), 86u);
  EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default"), 86u);
  for (const auto& [id, library] : libraries) {
    EXPECT_EQ(Narrow(ReadString(HKEY_LOCAL_MACHINE, ActionKey(id), L"szActionDll").value_or(L"")), library) << id;
    for (const wchar_t* value : {L"Name", L"Icon", L"Assignment", L"AssignmentDisplay"}) {
      EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, ActionKey(id), value).value_or(L"").empty())
          << id << " " << Narrow(value);
    }
  }
  EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kProduct, L"SystemID").has_value());
  EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand").has_value());
  EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, kUninstall, L"DisplayVersion").has_value());
}

// One planted fault each: the finding's check and verdict, the words that
// tell it, and the exit code: 1 for a problem of the product, 3 for a part
// that another package of the machine provides. No finding names the
// development stand-ins or sets a factory record by hand.
TEST_F(Doctor, FindsEachPlantedFault) {
  struct Case {
    const char* name;
    std::function<void(Doctor&)> plant;
    std::function<void(Doctor&)> undo;  // what teardown cannot undo by itself
    const char* check;
    std::vector<std::string> words;
    const char* verdict = "problem";
  };
  auto no_undo = [](Doctor&) {};
  // A text where IDs belong.
  auto store_text_list = [] {
    const std::wstring bad_list = L"8549 and 305";
    WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_SZ, bad_list.c_str(),
               static_cast<DWORD>(bad_list.size() * sizeof(wchar_t)));
  };
  const std::vector<Case> cases = {
      {"missing library",
       [](Doctor& d) { ::DeleteFileW(d.InFolder(L"CRVOPS.DLL").c_str()); },
       no_undo,
       "actions",
       {"Action 8527 of the Global action database loads", "CRVOPS.DLL, which is missing",
        "put CRVOPS.DLL into the install folder"}},
      {"missing library, the initialisation table",
       [](Doctor& d) { ::DeleteFileW(d.InFolder(L"hidops.dll").c_str()); },
       no_undo,
       "init-table",
       {"hidops.dll, the library of 3 rows of the initialisation table (actions 7577, 7587, 7430), is not found",
        "Get Proc Address of this DLL 'hidops.dll' Failed"}},
      {"library outside the install folder",
       [](Doctor&) { WriteString(HKEY_CURRENT_USER, ActionKey(8549), L"szActionDll", L"..\\HOTOPS.DLL"); },
       no_undo,
       "actions",
       {"Action 8549 of the Local action database names the library \\\"..\\\\HOTOPS.DLL\\\", which would leave the "
        "install folder"}},
      {"library named by a full path",
       [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8527), L"szActionDll", L"C:\\CRVOPS.DLL"); },
       no_undo,
       "actions",
       {"Action 8527 of the Global action database names the library", "which would leave the install folder",
        "a press and a state of it are refused and load nothing"}},
      {"library named by its full path inside the install folder",
       [](Doctor& d) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8527), L"szActionDll", d.InFolder(L"CRVOPS.DLL")); },
       no_undo,
       "actions",
       {"by its full path: a press of it is refused and loads nothing", "a state loads it",
        "velctl action set 8527 szActionDll=CRVOPS.DLL --global"}},
      {"library with a state in a subfolder",
       [](Doctor& d) {
         ASSERT_TRUE(::CreateDirectoryW(d.InFolder(L"sub").c_str(), nullptr));
         d.Place(L"samples\\SampleOps.dll", L"sub\\StateOps.dll");
         WriteString(HKEY_LOCAL_MACHINE, ActionKey(8600), L"szActionDll", L"sub\\StateOps.dll");
       },
       no_undo,
       "actions",
       {"sub\\\\StateOps.dll from a subfolder of the install folder: a press of it loads it, but a state "
        "(velGetActionState) is refused and loads nothing",
        "put StateOps.dll into the install folder itself and name it alone"}},
      {"a product's library in the range kept for other makers",
       [](Doctor&) {
         WriteString(HKEY_LOCAL_MACHINE, ActionKey(0x40000001u), L"Name", L"Borrowed");
         WriteString(HKEY_LOCAL_MACHINE, ActionKey(0x40000001u), L"szActionDll", L"RIMOPS.DLL");
       },
       no_undo,
       "action-ids",
       {"Action 1073741825 (0x40000001) of the Global action database lies in the range kept for other makers' "
        "action libraries", "names the product's own RIMOPS.DLL"}},
      {"two libraries claiming one action of the range",
       [](Doctor& d) {
         d.Place(L"samples\\SampleOps.dll", L"AOps.dll");
         d.Place(L"samples\\SampleOps.dll", L"BOps.dll");
         WriteString(HKEY_LOCAL_MACHINE, ActionKey(0x40000002u), L"szActionDll", L"AOps.dll");
         WriteString(HKEY_CURRENT_USER, ActionKey(0x40000002u), L"szActionDll", L"BOps.dll");
       },
       no_undo,
       "action-ids",
       {"Two libraries claim action 1073741826 (0x40000002): its Global record names AOps.dll, this user's Local "
        "record BOps.dll"}},
      {"library without crvInitAction",
       [](Doctor& d) {
         ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\fakes\\fake_action_no_init.dll").c_str(),
                                 d.InFolder(L"MENUOPS.DLL").c_str(), FALSE));
       },
       no_undo,
       "actions",
       {"20 actions (621, 8518, 8529, 8530", "MENUOPS.DLL, which does not export crvInitAction", "replace ",
        "by an action library that exports crvDoAction and crvInitAction"}},
      // Entry points that are not WINAPI, as the test tree's fakes build
      // them, told of the entry point the product calls of each library.
      {"a record's library with __cdecl entry points",
       [](Doctor& d) {
         d.Place(L"fakes\\fake_action_cdecl.dll", L"Cdecl.dll");
         WriteString(HKEY_LOCAL_MACHINE, ActionKey(8600), L"szActionDll", L"Cdecl.dll");
       },
       no_undo,
       "actions",
       {"Action 8600 of the Global action database loads ",
        "Cdecl.dll, and a press of it calls crvDoAction, which does not use the WINAPI calling convention: its code "
        "returns with ret, leaving its argument on the caller's stack as a __cdecl function does",
        "Cdecl.dll, and a state of it calls crvGetActionState, which does not use the WINAPI calling convention",
        "\"mend\":\"declare crvDoAction WINAPI with its one argument, by its type in velservice.h (CRV_DO_ACTION "
        "crvDoAction;), and build the library again, or name an installed library in the record: velctl action set "
        "8600 szActionDll=NAME --global"}},
      {"a record's library whose entry points take two words",
       [](Doctor& d) { d.Place(L"fakes\\fake_action_two_words.dll", L"CRVOPS.DLL"); },
       no_undo,
       "actions",
       {"Action 8527 of the Global action database loads ",
        "CRVOPS.DLL, and a press of it calls crvDoAction, which does not use the WINAPI calling convention: its code "
        "returns with ret 8, taking 2 arguments off the stack as a WINAPI function of 2 arguments does"}},
      {"a table library with __cdecl entry points",
       [](Doctor& d) { d.Place(L"fakes\\fake_action_cdecl.dll", L"AUXOPS.DLL"); },
       no_undo,
       "init-table",
       {"AUXOPS.DLL, the library of 1 row of the initialisation table (action 8526), found at ",
        "AUXOPS.DLL: velInitActions calls its crvInitAction, which does not use the WINAPI calling convention: its "
        "code returns with ret,",
        "\"mend\":\"declare crvInitAction WINAPI with its one argument, by its type in velservice.h (CRV_INIT_ACTION "
        "crvInitAction;)"}},
      {"KeyPush.dll with a __cdecl crvDoActionEx",
       [](Doctor& d) { d.Place(L"fakes\\fake_keypush_cdecl.dll", L"KeyPush.dll"); },
       no_undo,
       "key-push",
       {"KeyPush.dll: key pushes (crvExecActionEx) call its crvDoActionEx, which does not use the WINAPI calling "
        "convention: its code returns with ret,",
        "\"mend\":\"declare crvDoActionEx WINAPI with its one argument, by its type in velservice.h "
        "(CRV_DO_ACTION_EX crvDoActionEx;)"}},
      {"a file that is no library",
       [](Doctor& d) { WriteFileBytes(d.InFolder(L"AUXOPS.DLL"), "not a library"); },
       no_undo,
       "init-table",
       {"AUXOPS.DLL, the library of 1 row of the initialisation table (action 8526), found at ",
        "AUXOPS.DLL, is not a Windows library"}},
      {"KeyPush.dll missing",
       [](Doctor& d) { ::DeleteFileW(d.InFolder(L"KeyPush.dll").c_str()); },
       no_undo,
       "key-push",
       {"KeyPush.dll is not found beside the product's programs", "key pushes (crvExecActionEx) fail"}},
      {"record without a library",
       [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, ActionKey(8548), L"szActionDll", L""); },
       no_undo,
       "actions",
       {"Action 8548 of the Global action database names no action library"}},
      {"alias of a missing action",
       [](Doctor&) { WriteDword(HKEY_LOCAL_MACHINE, ActionKey(414), L"Alias", 7777); },
       no_undo,
       "actions",
       {"Action 414 of the Global action database has the alias 7777, which is in neither"}},
      {"no install folder",
       [](Doctor&) {
         DeleteMachineValue(kProduct, L"InstalledLocation");
         DeleteMachineValue(kUninstall, L"InstallLocation");
       },
       no_undo,
       "install-folder",
       {"No install folder is recorded (velGetTargetDir answered registry status 2)"}},
      {"install folder missing on disk",
       [](Doctor& d) { WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", d.InFolder(L"Gone")); },
       no_undo,
       "install-folder",
       {"Gone is recorded, but it is not there"}},
      {"relative install folder",
       [](Doctor&) { WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", L"Corvane\\Vel"); },
       no_undo,
       "install-folder",
       {"The install folder \\\"Corvane\\\\Vel\\\" is not an absolute path"}},
      {"no version",
       [](Doctor&) { DeleteMachineValue(kUninstall, L"DisplayVersion"); },
       no_undo,
       "version",
       {"No version is recorded"}},
      {"bridge not registered",
       [](Doctor&) { ASSERT_EQ(UnregisterInprocBridge(), S_OK); },
       [](Doctor&) { ASSERT_EQ(RegisterInprocBridge(), S_OK); },
       "bridge",
       {"The firmware bridge is not registered", "REGDB_E_CLASSNOTREG",
        "\"mend\":\"install the machine maker's firmware bridge package for this machine",
        "\"provider\":\"the machine maker's firmware bridge package\""},
       "external"},
      {"bridge answering a failure",
       [](Doctor&) { SetReply(kKeyTable, {}, 0, E_FAIL); },
       no_undo,
       "bridge",
       {"The firmware bridge is registered (in process,", "but crvGetHotKeys answered 0x80004005",
        "repair or reinstall the machine maker's firmware bridge package"},
       "external"},
      {"unreadable menu list",
       [&](Doctor&) { store_text_list(); },
       no_undo,
       "quick-menu",
       {"have no record in either database: they are left out", "It is REG_SZ, not REG_BINARY"}},
      {"unreadable menu list on a machine without the hot key 425",
       [&](Doctor&) {
         store_text_list();
         SetReply(kKeyTable, Bytes("08e0 ffff 3101 00"));
       },
       no_undo,
       "quick-menu",
       {"The user's quick menu gives no entry", "Its next read replaces it with the default list"}},
      {"menu entries without records",
       [](Doctor&) {
         const DWORD list[] = {305, 4242, 8549};
         WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, list, sizeof list);
       },
       no_undo,
       "quick-menu",
       {"Entries 4242 of the user's quick menu (3 stored IDs) have no record"}},
      {"no brand number",
       [](Doctor&) { DeleteMachineValue(kProduct, L"SystemBrand"); },
       no_undo,
       "factory-records",
       {"The machine's brand number HKLM\\\\Software\\\\Corvane\\\\Corvane Vel \\\"SystemBrand\\\" is not recorded",
        "\"provider\":\"the machine's factory image\""},
       "external"},
      {"no board identifier",
       [](Doctor&) { DeleteMachineValue(kProduct, L"SystemID"); },
       no_undo,
       "factory-records",
       {"\\\"SystemID\\\" is not recorded: the library takes the board for none of the platform families"},
       "external"},
      // For real under Wine: Wine keeps no owner or access list of its own
      // for a file, but shows "others may write" of the Unix permissions it
      // sets as an entry for Everyone, which gives control of the folder.
      {"log folder that everyone may change",
       [](Doctor&) {
         ::CreateDirectoryW(LogFolder().c_str(), nullptr);
         ASSERT_TRUE(SetFolderAccessList(LogFolder(), L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;GW;;;WD)"));
       },
       [](Doctor&) { ASSERT_TRUE(SetFolderAccessList(LogFolder(), L"D:(A;;FA;;;SY)(A;;FA;;;BA)")); },
       "error-log",
       {"of the access list of the error log's folder C:\\\\ProgramData\\\\crvLog gives Everyone (S-1-1-0)",
        "so switching the log on would log nothing",
        "icacls \\\"C:\\\\ProgramData\\\\crvLog\\\" /remove:g *S-1-1-0",
        "rmdir /s /q \\\"C:\\\\ProgramData\\\\crvLog\\\""}},
      {"log switched on without a log file",
       [](Doctor&) {
         WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1);
         ::DeleteFileW((LogFolder() + L"\\VELSERVICE.log").c_str());
       },
       no_undo,
       "error-log",
       {"The error log is on", "but there is no log file", "VELSERVICE.log"}},
      {"log folder taken by a file",
       [](Doctor&) {
         WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1);
         DeleteTree(LogFolder());
         WriteFileBytes(LogFolder(), "");
       },
       [](Doctor&) { ::DeleteFileW(LogFolder().c_str()); },
       "error-log",
       {"crvLog is a file, not a folder: the library cannot create its log file"}},
      {"log switch of the wrong type",
       [](Doctor&) { WriteValue(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", REG_SZ, L"1", 4); },
       no_undo,
       "error-log",
       {"\\\"Settings\\\" is REG_SZ, not REG_DWORD: the library takes its 4 bytes as the number 49"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(*this);
    const auto json = Run(L"--json doctor");
    c.undo(*this);
    EXPECT_EQ(json.exit_code, std::string(c.verdict) == "problem" ? 1u : 3u) << json.out;
    for (const std::string& words : c.words) {
      const size_t at = json.out.find(words);
      EXPECT_NE(at, std::string::npos) << words << "\n" << json.out;
      if (at == std::string::npos) continue;
      // The words belong to a finding of the right check and verdict.
      const size_t finding = json.out.rfind("{\"check\":", at);
      ASSERT_NE(finding, std::string::npos);
      EXPECT_EQ(json.out.substr(finding, 80)
                    .rfind(std::string("{\"check\":\"") + c.check + "\",\"verdict\":\"" + c.verdict + "\"", 0),
                0u)
          << words << "\n"
          << json.out.substr(finding, 200);
    }
    // A customer's machine has none of the development stand-ins, and its
    // factory records are not the product's to set.
    for (const char* stand_in : {"stand-in", "crvwmiex install", "crvwmiex show", "regsvr32", "param set SystemBrand",
                                 "param set SystemID", "reg import FILE.reg"}) {
      EXPECT_EQ(json.out.find(stand_in), std::string::npos) << stand_in << "\n" << json.out;
    }
    // The next case starts from the sample installation again.
    TearDown();
    SetUp();
  }
}

TEST_F(Doctor, GlobalDatabaseInTheWrongViewIsNamed) {
  if (!IsWow64()) GTEST_SKIP() << "one registry view only";
  ResetProductKeys();
  ASSERT_EQ(WriteString64(HKEY_LOCAL_MACHINE, ActionKey(8549), L"szActionDll", L"HOTOPS.DLL"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString64(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", Folder()), ERROR_SUCCESS);
  const auto text = Run(L"doctor");
  EXPECT_EQ(text.exit_code, 1u);
  EXPECT_TRUE(Has(text.out, "The Global action database holds no action")) << text.out;
  EXPECT_TRUE(Has(text.out, "1 action is in the 64-bit registry view, where the 32-bit library does not look"))
      << text.out;
  EXPECT_TRUE(Has(text.out, "InstalledLocation is in the 64-bit registry view only")) << text.out;
}

TEST_F(Doctor, TellsProblemsInPlainWordsWithHowToMendThem) {
  ::DeleteFileW(InFolder(L"CRVOPS.DLL").c_str());
  const auto text = Run(L"doctor");
  EXPECT_EQ(text.exit_code, 1u);
  EXPECT_TRUE(Has(text.out, "  PROBLEM  Action 8527 of the Global action database loads " + Narrow(Folder()) +
                                "\\CRVOPS.DLL, which is missing.\r\n           To mend: put CRVOPS.DLL into the "
                                "install folder, or name an installed library in the record: velctl action set 8527 "
                                "szActionDll=NAME --global.\r\n"))
      << text.out;
  EXPECT_TRUE(Has(text.out, "\r\n2 problems found.")) << text.out;  // the record, and the table's row 85
  EXPECT_EQ(Run(L"doctor now").exit_code, 2u);
}

// A part of another package is told as such: what provides it and how to
// get it, and exit code 3 when nothing of the product is wrong; a problem of
// the product still makes it 1.
TEST_F(Doctor, TellsAPartOfAnotherPackageAsSuch) {
  ASSERT_EQ(UnregisterInprocBridge(), S_OK);
  const auto text = Run(L"doctor");
  const JsonResult json = VelctlJson(L"doctor");
  ::DeleteFileW(InFolder(L"CRVOPS.DLL").c_str());
  const auto both = Run(L"doctor");
  ASSERT_EQ(RegisterInprocBridge(), S_OK);

  EXPECT_EQ(text.exit_code, 3u) << text.out;
  EXPECT_TRUE(Has(text.out, "\r\n  EXTERNAL The firmware bridge is not registered: COM knows no firmware-call class"))
      << text.out;
  EXPECT_TRUE(Has(text.out, "quick menu misses what they decide.\r\n           Provided by the machine maker's firmware "
                            "bridge package, not by this product.\r\n           To mend: install the machine maker's "
                            "firmware bridge package for this machine"))
      << text.out;
  EXPECT_TRUE(Has(text.out, "\r\n\r\nNothing of this product to mend; 1 part that another package provides is missing "
                            "or not working (EXTERNAL above).\r\n"))
      << text.out;
  EXPECT_EQ(json.exit_code, 3u);
  EXPECT_EQ(json.json.value("ok", false), true) << json.out;
  EXPECT_EQ(json.json.value("problems", -1), 0) << json.out;
  EXPECT_EQ(json.json.value("external", -1), 1) << json.out;
  EXPECT_FALSE(json.json.contains("error")) << json.out;

  EXPECT_EQ(both.exit_code, 1u) << both.out;
  EXPECT_TRUE(Has(both.out, "\r\n2 problems found; besides, 1 part that another package provides is missing or not "
                            "working (EXTERNAL above).\r\n"))
      << both.out;
}

// The minimal library of the plug-in contract's page is an action library
// the doctor accepts and a press calls.
TEST_F(Doctor, TheDocumentedMinimalLibraryIsAUsableActionLibrary) {
  Place(L"docs\\MinimalOps.dll", L"CRVOPS.DLL");
  const auto doctor = Run(L"doctor");
  EXPECT_EQ(doctor.exit_code, 0u) << doctor.out;
  const auto press = Run(L"press 8527");
  EXPECT_EQ(press.exit_code, 0u) << press.out;
  EXPECT_TRUE(Has(press.out, "library: " + Narrow(InFolder(L"CRVOPS.DLL")))) << press.out;
  EXPECT_TRUE(Has(press.out, "The action library answered 0x00000000.")) << press.out;
}

// The "Try it" lines of the action-library page, run by cmd as they stand
// there, with this test's install folder for the product's: the new action
// is pressed, the doctor finds it well, and afterwards nothing of it is left.
TEST_F(Doctor, TheTryItRecipeOfThePluginPageCleansUpAfterItself) {
  const std::string page = ReadFileBytes(ExeDir() + L"\\docs\\action-libraries.md").value_or("");
  const size_t section = page.find("\n### Try it\n");
  ASSERT_NE(section, std::string::npos) << "the page has its Try it section";
  const size_t begin = page.find("```bat\n", section);
  ASSERT_NE(begin, std::string::npos);
  const size_t end = page.find("\n```", begin);
  ASSERT_NE(end, std::string::npos);
  std::string recipe = page.substr(begin + 7, end - begin - 7) + "\n";
  const std::string documented = "C:\\Program Files (x86)\\Corvane\\Vel";
  for (size_t at = recipe.find(documented); at != std::string::npos; at = recipe.find(documented, at)) {
    recipe.replace(at, documented.size(), Narrow(Folder()));
    at += Folder().size();
  }
  std::string script;
  for (char c : recipe) script += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const TempDir work;
  const std::wstring script_path = work.path() + L"\\try-it.cmd";
  ASSERT_TRUE(WriteFileBytes(script_path, script));
  // The product's programs live in the install folder.
  Place(L"velctl.exe", L"velctl.exe");
  Place(L"VELSERVICE.dll", L"VELSERVICE.dll");

  const std::string machine = Snapshot(false);
  const ScopedCurrentDirectory built(ExeDir() + L"\\docs");  // where MinimalOps.dll was built
  ASSERT_TRUE(built.ok());
  const auto run = RunCapture(SystemFolder() + L"\\cmd.exe", L"/c \"" + script_path + L"\"");
  ASSERT_TRUE(run.has_value());
  const std::string& out = run->out;
  EXPECT_EQ(run->exit_code, 0u) << "the last line, the doctor, finds all well\n" << out << run->err;
  EXPECT_TRUE(Has(out, "library: " + Narrow(InFolder(L"MinimalOps.dll")))) << out;
  EXPECT_TRUE(Has(out, "The action library answered 0x00000000.")) << out;
  EXPECT_TRUE(Has(out, "1 action lies in the range kept for other makers' action libraries")) << out;
  EXPECT_TRUE(Has(out, "Removed action 1342177279 from the Local database.")) << out;
  size_t well = 0;
  for (size_t at = out.find("All is well: nothing to mend."); at != std::string::npos;
       at = out.find("All is well: nothing to mend.", at + 1)) {
    ++well;
  }
  EXPECT_EQ(well, 2u) << "the doctor, with the new action and after it\n" << out;
  // Nothing of the action is left: the machine's settings are as they were,
  // and the user's database holds no value (the keys a first read makes
  // stay, empty, as after any read).
  EXPECT_EQ(Snapshot(false), machine);
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    const std::string user = RegistryText(HKEY_CURRENT_USER, L"Software\\Corvane", view);
    EXPECT_EQ(user.find('='), std::string::npos) << user;
  }
  EXPECT_FALSE(FileExists(InFolder(L"MinimalOps.dll")));
}

// The doctor changes nothing: the product's keys in both views, the user's
// database that a record read would fill, the stored quick menu that a
// menu read would replace, and the log file that a start-up would empty.
TEST_F(Doctor, ChangesNothing) {
  const DWORD broken_list[] = {4242};
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, broken_list, sizeof broken_list),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1), ERROR_SUCCESS);
  ::CreateDirectoryW(LogFolder().c_str(), nullptr);
  const std::wstring log = LogFolder() + L"\\VELSERVICE.log";
  const std::string entries = "09:05:07 02/03/2010  crvExecAction: Action 8600 does not have an Action DLL\r\n";
  ASSERT_TRUE(WriteFileBytes(log, entries));

  const std::string before = Snapshot();
  for (const wchar_t* arguments : {L"doctor", L"--json doctor"}) {
    EXPECT_EQ(Run(arguments).exit_code, 1u) << Narrow(arguments);
    EXPECT_EQ(Snapshot(), before) << Narrow(arguments);
    EXPECT_EQ(ReadFileBytes(log).value_or(""), entries) << Narrow(arguments);
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes"));
  // The log's own command leaves the file alone as well; a press starts it afresh.
  EXPECT_TRUE(Has(Run(L"log show").out, "Action 8600 does not have an Action DLL"));
  EXPECT_EQ(ReadFileBytes(log).value_or(""), entries);
  ::DeleteFileW(log.c_str());
}

}  // namespace
}  // namespace vel::test
