// velctl doctor: checks an installation of the product and says in plain
// words what is wrong and how to mend it. It changes nothing: it reads
// single values through the library's exports (never the record or
// quick-menu reads, which copy the Global database into the Local one or
// store a default list), enumerates keys itself, read-only, looks at library
// files without loading them, asks the firmware bridge one harmless question
// and loads VELSERVICE.dll without the start-up step that empties the log.
// When VELSERVICE.dll cannot be loaded (or lacks an export the doctor reads
// through), it says why and reads the same values from the registry itself,
// as the library reads them, with the library's own rules; only the
// firmware is not asked then.
// The judgements are in doctor/, one file per family of checks; this file
// gathers the facts.
#include <windows.h>

#include <iterator>
#include <string>

#include "actions/action_rules.h"
#include "actions/state_library.h"
#include "cli/command.h"
#include "commands/commands.h"
#include "commands/reads.h"
#include "common/owners.h"
#include "doctor/action_ids.h"
#include "doctor/actions.h"
#include "doctor/bridge.h"
#include "doctor/error_log.h"
#include "doctor/examine.h"
#include "doctor/factory.h"
#include "doctor/findings.h"
#include "doctor/install.h"
#include "doctor/library_file.h"
#include "doctor/product_libraries.h"
#include "doctor/quick_menu.h"
#include "doctor/velservice.h"
#include "frame/log_folder_read.h"
#include "frame/log_format.h"
#include "host/install.h"
#include "host/user_rights.h"
#include "menu/menu_rules.h"
#include "menu/platform_family.h"
#include "store/action_keys.h"
#include "store/record_fields.h"
#include "store/store_reads.h"
#include "library/library.h"
#include "system/com.h"
#include "system/errors.h"
#include "system/files.h"
#include "system/registry.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

namespace doc = velctl::doctor;
using vel::store::ReadRegistryValue;

constexpr wchar_t kBridgeClassKey[] = L"Software\\Classes\\CLSID\\{6EAE98F0-C452-4189-8139-E7823B61AF5A}";
constexpr wchar_t kBridgeService[] = L"crvwmiex";

std::wstring DefaultSchemeKey() {
  return std::wstring(vel::store::kSchemesKeyW) + L"\\" + vel::store::kDefaultSchemeW;
}

// The exports the doctor reads through; every one of them only reads. The
// firmware (crvGetHotKeys) is asked through the library only.
const std::vector<Export> kReads = {
    Export::velGetTargetDir,       Export::velGetVELVersion,      Export::velIsUIApplicationSupported,
    Export::PadServrGetRegistry,   Export::velGetActionDataString, Export::velGetActionDataDword,
    Export::crvGetHotKeys,         Export::crvGetSystemBrand,     Export::IsHollis,
    Export::IsFalun,
};

bool IsWow64() {
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

// A text value of the firmware bridge's registration through the registry
// read: the registry status and the text, terminated here (the read adds no
// terminator). A value whose characters fill the buffer with no terminator
// is too long (ERROR_MORE_DATA), as the library judges its own reads.
LONG ReadText(const Exports& x, HKEY root, const wchar_t* key, const wchar_t* value, std::wstring& text) {
  wchar_t buffer[1024] = L"";
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  const LONG status =
      vel::host::JudgeTextRead(x.PadServrGetRegistry(root, key, value, &type, reinterpret_cast<BYTE*>(buffer), &size),
                               size, buffer, std::size(buffer))
          .status;
  if (status == ERROR_SUCCESS) text.assign(buffer, wcsnlen(buffer, std::size(buffer)));
  return status;
}

// ---- The exports' reads, over the registry read directly --------------------------
//
// When VELSERVICE.dll cannot be used the doctor makes the same reads with
// the library's own readers over the raw registry read, each here in the
// form of the export it stands for.

LONG WINAPI RegistryTargetDir(LPWSTR folder) noexcept {
  return vel::host::LookUpText(ReadRegistryValue, vel::host::kInstallFolderSources,
                               std::size(vel::host::kInstallFolderSources), folder)
      .status;
}
LONG WINAPI RegistryVersion(LPWSTR version) noexcept {
  return vel::host::LookUpText(ReadRegistryValue, vel::host::kVersionSources, std::size(vel::host::kVersionSources),
                               version)
      .status;
}

// velIsUIApplicationSupported: the program in the install folder, by the
// dispatcher's rule for the folder.
BOOL WINAPI RegistryOnScreen() noexcept {
  wchar_t folder[MAX_PATH] = L"";
  RegistryTargetDir(folder);
  folder[MAX_PATH - 1] = L'\0';
  wchar_t path[MAX_PATH];
  if (vel::host::ComposeInstalledLibraryPath(folder, vel::host::kOnScreenProgramName, path, MAX_PATH) !=
      vel::host::InstalledPath::kOk) {
    return FALSE;
  }
  return KindAt(path) == PathKind::kFile ? TRUE : FALSE;
}

HRESULT WINAPI RegistryActionText(DWORD id, DWORD database, LPCWSTR scheme, LPCWSTR value, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return E_INVALIDARG;
  return vel::store::ReadActionText(ReadRegistryValue, id, database, scheme, value, buffer);
}
HRESULT WINAPI RegistryActionNumber(DWORD id, DWORD database, LPCWSTR scheme, LPCWSTR value, LPDWORD number) noexcept {
  if (number == nullptr) return E_INVALIDARG;
  return vel::store::ReadActionNumber(ReadRegistryValue, id, database, scheme, value, number);
}

// crvGetSystemBrand: the Global parameter.
LONG WINAPI RegistryBrand(LPDWORD brand) noexcept {
  if (brand == nullptr) return ERROR_INVALID_PARAMETER;
  return vel::store::ReadParameterNumber(ReadRegistryValue, HKEY_LOCAL_MACHINE, vel::menu::kSystemBrandValue, brand);
}

BOOL WINAPI RegistryHollis() noexcept { return vel::menu::IsBoardFamily(ReadRegistryValue, vel::menu::kHollisBoardId); }
BOOL WINAPI RegistryFalun() noexcept { return vel::menu::IsBoardFamily(ReadRegistryValue, vel::menu::kFalunBoardId); }

// The doctor's reads from the registry itself; the firmware is not asked.
Exports RegistryReads() {
  Exports x;
  x.velGetTargetDir = RegistryTargetDir;
  x.velGetVELVersion = RegistryVersion;
  x.velIsUIApplicationSupported = RegistryOnScreen;
  x.PadServrGetRegistry = ReadRegistryValue;
  x.velGetActionDataString = RegistryActionText;
  x.velGetActionDataDword = RegistryActionNumber;
  x.crvGetSystemBrand = RegistryBrand;
  x.IsHollis = RegistryHollis;
  x.IsFalun = RegistryFalun;
  return x;
}

// ---- Facts ---------------------------------------------------------------------

doc::InstallFacts GatherInstall(const Exports& x) {
  const RecordedInstall recorded = ReadRecordedInstall(x);
  doc::InstallFacts facts;
  facts.folder_status = recorded.folder_status;
  facts.folder = recorded.folder;
  if (recorded.source >= 0) facts.source = Widen(vel::host::kInstallFolderSources[recorded.source].label);
  const PathKind kind = facts.folder.empty() ? PathKind::kNone : KindAt(facts.folder);
  facts.folder_exists = kind == PathKind::kFolder;
  facts.folder_is_file = kind == PathKind::kFile;
  if (facts.folder_status != ERROR_SUCCESS && IsWow64()) {
    // The first record, where the installer writes it, in the view the 32-bit library does not read.
    const vel::host::InstallSource& first = vel::host::kInstallFolderSources[0];
    vel::unique_hkey key;
    facts.recorded_in_64bit_view =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, first.key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
            ERROR_SUCCESS &&
        ::RegQueryValueExW(key.get(), first.value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  facts.version_status = recorded.version_status;
  facts.version = recorded.version;
  facts.on_screen_program = recorded.on_screen;
  facts.packages = recorded.packages;
  return facts;
}

doc::DatabaseFacts GatherDatabase(const Exports& x, bool local) {
  doc::DatabaseFacts db;
  db.local = local;
  const DWORD selector = local ? vel::store::kLocal : vel::store::kGlobal;
  const LPCWSTR scheme = vel::store::kDefaultSchemeW;
  const KeyListing keys = ListSubKeys(vel::store::RootFor(selector), DefaultSchemeKey());
  db.present = keys.present;
  for (const std::wstring& key : keys.names) {
    doc::ActionFacts action;
    action.key = key;
    action.is_id = vel::store::ParseActionKey(key.c_str(), action.id);
    if (action.is_id) {
      wchar_t text[VEL_TEXT_CHARS] = L"";
      action.library_read = x.velGetActionDataString(action.id, selector, scheme, vel::store::kActionDllField.name, text);
      if (action.library_read == S_OK) action.library = text;
      text[0] = L'\0';
      if (x.velGetActionDataString(action.id, selector, scheme, vel::store::kNameField.name, text) == S_OK) {
        action.name = text;
      }
      DWORD alias = 0;
      if (x.velGetActionDataDword(action.id, selector, scheme, vel::store::kAliasField.name, &alias) == S_OK) {
        action.alias = alias;
      }
    }
    db.actions.push_back(action);
  }
  if (!local && IsWow64()) {
    db.actions_in_64bit_view = ListSubKeys(HKEY_LOCAL_MACHINE, DefaultSchemeKey(), KEY_WOW64_64KEY).names.size();
  }
  return db;
}

bool ServiceInstalled(const std::wstring& name) {
  vel::unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  vel::unique_schandle service(::OpenServiceW(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
  return static_cast<bool>(service);
}

// Whether a server path names a file that is there: environment references
// expanded, a LocalServer32 command line taken up to its program.
bool ServerExists(std::wstring command) {
  if (!command.empty() && command.front() == L'"') {
    const size_t close = command.find(L'"', 1);
    command = command.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  wchar_t expanded[MAX_PATH * 2] = L"";
  if (::ExpandEnvironmentStringsW(command.c_str(), expanded, MAX_PATH * 2) == 0) return false;
  std::wstring path = expanded;
  if (path.find_first_of(L"\\/") == std::wstring::npos) path = SystemFolder() + L"\\" + path;
  if (KindAt(path) == PathKind::kFile) return true;
  const size_t space = path.find(L' ');
  return space != std::wstring::npos && KindAt(path.substr(0, space)) == PathKind::kFile;
}

doc::BridgeFacts GatherBridge(const Exports& x) {
  doc::BridgeFacts facts;
  vel::unique_hkey registered;
  facts.class_registered =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBridgeClassKey, 0, KEY_READ, registered.put()) == ERROR_SUCCESS;
  registered.reset();
  if (facts.class_registered) {
    const std::wstring key = kBridgeClassKey;
    if (ReadText(x, HKEY_LOCAL_MACHINE, (key + L"\\InprocServer32").c_str(), nullptr, facts.inproc_server) ==
        ERROR_SUCCESS) {
      facts.inproc_server_exists = ServerExists(facts.inproc_server);
    }
    if (ReadText(x, HKEY_LOCAL_MACHINE, (key + L"\\LocalServer32").c_str(), nullptr, facts.local_server) ==
        ERROR_SUCCESS) {
      facts.local_server_exists = ServerExists(facts.local_server);
    }
    std::wstring app_id;
    if (ReadText(x, HKEY_LOCAL_MACHINE, key.c_str(), L"AppID", app_id) == ERROR_SUCCESS &&
        ReadText(x, HKEY_LOCAL_MACHINE, (L"Software\\Classes\\AppID\\" + app_id).c_str(), L"LocalService",
                 facts.local_service) == ERROR_SUCCESS) {
      facts.local_service_installed = ServiceInstalled(facts.local_service);
    }
  }
  facts.service_installed = ServiceInstalled(kBridgeService);
  facts.asked = x.crvGetHotKeys != nullptr;
  if (!facts.asked) return facts;
  // One harmless question: the key table, which changes nothing.
  const ComApartment com;
  wchar_t list[VEL_KEY_LIST_CHARS] = L"";
  facts.query = x.crvGetHotKeys(list);
  list[VEL_KEY_LIST_CHARS - 1] = L'\0';
  facts.hot_keys = list;
  if (FAILED(facts.query)) facts.query_explained = doc::ExplainFirmwareFailure(static_cast<std::uint32_t>(facts.query));
  return facts;
}

// An account's name as the system gives it ("HOST\\user"); empty for the
// identifiers the judgement names itself, and when the system knows none.
std::wstring AccountName(const vel::log::Sid& sid) {
  if (sid.size == 0 || vel::log::WellKnownName(sid) != nullptr) return L"";
  wchar_t name[256] = L"";
  wchar_t domain[256] = L"";
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use;
  if (!::LookupAccountSidW(nullptr, reinterpret_cast<PSID>(const_cast<std::uint8_t*>(sid.bytes)), name, &name_size,
                           domain, &domain_size, &use)) {
    return L"";
  }
  return domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
}

// The log's folder read as the library reads it before it writes: opened
// without following a link, its owner and access list read through the
// handle and judged by the library's rule: for every program (no account
// of the writer trusted), and for a program of velctl's own account.
doc::LogFolderTrust GatherLogFolderTrust(const std::wstring& folder, const std::wstring& file) {
  doc::LogFolderTrust trust;
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  vel::unique_hfile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    trust.error = ::GetLastError();
    return trust;
  }
  BY_HANDLE_FILE_INFORMATION info;
  trust.link = !vel::log::IsPlainFolder(attributes) ||
               (::GetFileInformationByHandle(handle.get(), &info) && !vel::log::IsPlainFolder(info.dwFileAttributes));
  trust.read = true;
  trust.verdict = vel::log::JudgeFolderHandle(handle.get(), nullptr);
  trust.principal_name = AccountName(trust.verdict.principal);
  const bool own_known = vel::log::EffectiveUser(trust.own_account);
  trust.own_verdict = own_known ? vel::log::JudgeFolderHandle(handle.get(), &trust.own_account) : trust.verdict;
  trust.own_account_name = AccountName(trust.own_account);
  trust.own_principal_name = AccountName(trust.own_verdict.principal);
  vel::rights::GroupState administrators = vel::rights::GroupState::kAbsent;
  trust.own_account_administrator = own_known && vel::rights::AdministratorsGroupState(administrators) &&
                                    (administrators == vel::rights::GroupState::kInForce ||
                                     administrators == vel::rights::GroupState::kDenyOnly);
  vel::unique_hfile log(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (log && ::GetFileInformationByHandle(log.get(), &info)) {
    trust.file_link = !vel::log::IsPlainFile(info.dwFileAttributes, info.nNumberOfLinks) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return trust;
}

doc::LogFacts GatherLog(const Exports& x) {
  doc::LogFacts facts;
  DWORD settings = 0;
  DWORD type = REG_DWORD;
  DWORD size = 0;
  facts.settings_status = ReadLogSettings(x.PadServrGetRegistry, settings, type, size);
  facts.settings_type = type;
  facts.settings_size = size;
  facts.settings = settings;
  facts.folder = LogFolderPath();
  facts.folder_known = !facts.folder.empty();
  if (facts.folder_known) {
    const PathKind folder = KindAt(facts.folder);
    facts.folder_exists = folder == PathKind::kFolder;
    facts.folder_is_file = folder == PathKind::kFile;
    facts.file = LogFilePath();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(facts.file.c_str(), GetFileExInfoStandard, &data)) {
      facts.file_is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      facts.file_exists = !facts.file_is_folder;
      facts.file_size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    if (facts.folder_exists) facts.trust = GatherLogFolderTrust(facts.folder, facts.file);
  }
  return facts;
}

// The machine's own records, read as the library reads them.
doc::FactoryFacts GatherFactory(const Exports& x) {
  doc::FactoryFacts facts;
  DWORD brand = 0;
  facts.brand_status = x.crvGetSystemBrand(&brand);
  facts.brand = brand;
  WCHAR system_id[MAX_PATH];
  facts.system_id_status = vel::store::ReadMachineProductText(x.PadServrGetRegistry, vel::menu::kSystemIdValue, system_id);
  facts.system_id.assign(system_id, wcsnlen(system_id, MAX_PATH));
  return facts;
}

doc::MenuFacts GatherMenu(const Exports& x, const doc::DatabaseFacts& global, const doc::DatabaseFacts& local,
                          const doc::BridgeFacts& bridge) {
  doc::MenuFacts facts;
  DWORD type = REG_NONE;
  DWORD size = 0;
  facts.list_status = ReadMenuList(x.PadServrGetRegistry, facts.ids, type, size);
  facts.list_type = type;
  facts.list_size = size;
  facts.recorded = doc::RecordedIds(global, local);
  DWORD brand = 0;
  facts.brand_status = x.crvGetSystemBrand(&brand);
  facts.brand = brand;
  facts.hollis = x.IsHollis() == TRUE;
  facts.falun = x.IsFalun() == TRUE;
  SYSTEM_POWER_STATUS power;
  facts.on_mains = ::GetSystemPowerStatus(&power) && vel::menu::IsOnMainsPower(power.ACLineStatus);
  if (bridge.asked && SUCCEEDED(bridge.query)) facts.hot_keys = bridge.hot_keys;
  return facts;
}

// ---- Output ----------------------------------------------------------------------

// Which library the checks read through, for the report's first line.
struct Through {
  std::wstring path;  // VELSERVICE.dll beside velctl.exe
  bool library = false;
  bool loaded = false;
  DWORD load_error = 0;
};

struct DoctorReport {
  doc::Findings findings;
  Through through;
};

std::wstring ReportText(const DoctorReport& report) {
  const Through& through = report.through;
  std::wstring text = through.library ? L"Checking the installation as " + through.path + L" sees it.\n\n"
                                      : L"Checking the installation from the registry and the files alone: " +
                                            through.path + L" cannot be used.\n\n";
  for (const doc::Finding& f : report.findings) {
    std::wstring label = f.verdict == doc::Verdict::kProblem    ? L"PROBLEM"
                         : f.verdict == doc::Verdict::kExternal ? L"EXTERNAL"
                                                                : doc::VerdictWord(f.verdict);
    label.resize(9, L' ');
    text += L"  " + label + f.text + L"\n";
    if (!f.provider.empty()) text += L"           Provided by " + f.provider + L", not by this product.\n";
    if (!f.mend.empty()) text += L"           To mend: " + f.mend + L".\n";
  }
  const size_t problems = doc::CountProblems(report.findings);
  const size_t external = doc::CountExternal(report.findings);
  const std::wstring parts = std::to_wstring(external) +
                             (external == 1 ? L" part that another package provides is"
                                            : L" parts that other packages provide are") +
                             L" missing or not working (EXTERNAL above)";
  if (problems > 0) {
    text += L"\n" + std::to_wstring(problems) + (problems == 1 ? L" problem" : L" problems") + L" found" +
            (external > 0 ? L"; besides, " + parts : std::wstring()) + L".";
  } else if (external > 0) {
    text += L"\nNothing of this product to mend; " + parts + L".";
  } else {
    text += L"\nAll is well: nothing to mend.";
  }
  return text;
}

Json ReportJson(const DoctorReport& report) {
  const Through& through = report.through;
  Json list = Json::array();
  for (const doc::Finding& f : report.findings) {
    list.push_back({{"check", f.check},
                    {"verdict", std::wstring(doc::VerdictWord(f.verdict))},
                    {"subject", TextOrNull(f.subject)},
                    {"text", f.text},
                    {"mend", TextOrNull(f.mend)},
                    {"provider", TextOrNull(f.provider)}});
  }
  const size_t problems = doc::CountProblems(report.findings);
  return Json{{"ok", problems == 0},
              {"problems", problems},
              {"external", doc::CountExternal(report.findings)},
              {"library",
               {{"path", through.path},
                {"loaded", through.loaded},
                {"loadError", through.loaded ? Json() : StatusJson(through.load_error)},
                {"readThrough", through.library}}},
              {"findings", list}};
}

} // namespace

Outcome Doctor(const Invocation& invocation) {
  // The library, or the registry read directly when it cannot be used.
  const Library& library = *invocation.library();
  doc::LibraryLoadFacts load;
  load.loaded = library.Loaded();
  load.load_error = library.LoadError();
  if (!load.loaded) load.load_error_text = SystemWords(library.LoadError(), kLibraryFileName);
  if (load.loaded) load.lacking = library.exports().Lacking(kReads);
  const Exports x = doc::LibraryUsable(load) ? library.exports() : RegistryReads();
  const Through through{library.Path(), doc::LibraryUsable(load), load.loaded, load.load_error};

  const doc::InstallFacts install = GatherInstall(x);
  // Each library file is read and judged once, however many actions name
  // it, and its imports are looked for as the loader looks for them for the
  // product's programs, which live in the install folder: bare names beside
  // them, then in the system folder (doctor/examine.h).
  doc::LibraryFiles files(install.folder);
  load.file = files.Examine(library.Path());
  const doc::FileAt file_at = [&](const std::wstring& path) { return files.Examine(path); };
  const doc::DatabaseFacts global = GatherDatabase(x, false);
  const doc::DatabaseFacts local = GatherDatabase(x, true);
  const std::wstring looked_in = L"beside the product's programs (" + install.folder +
                                 L") or in the system folder (" + files.system_folder() + L")";
  const doc::FindBare find_bare = [&](const std::wstring& name) { return files.FindBare(name); };
  const doc::StateOf state_of = [&](const std::wstring& name) {
    wchar_t path[MAX_PATH];
    return vel::actions::JudgeStateLibrary(install.folder.c_str(), name.c_str(), path);
  };

  const doc::BridgeFacts bridge = GatherBridge(x);
  DoctorReport report{doc::CheckLibrary(load), through};
  doc::Findings& findings = report.findings;
  const doc::Findings install_findings = doc::CheckInstall(install);
  findings.insert(findings.end(), install_findings.begin(), install_findings.end());
  if (doc::ProductInstalled(install)) {
    for (doc::Findings part :
         {doc::CheckActions(global, local, install, file_at, state_of), doc::CheckActionIds(global, local),
          doc::CheckLoadedByName(install, looked_in, find_bare, file_at), doc::CheckBridge(bridge),
          doc::CheckFactory(GatherFactory(x)), doc::CheckLog(GatherLog(x)),
          doc::CheckMenu(GatherMenu(x, global, local, bridge))}) {
      findings.insert(findings.end(), part.begin(), part.end());
    }
  }
  const size_t problems = doc::CountProblems(findings);
  const size_t external = doc::CountExternal(findings);
  Outcome outcome = velctl::Report(std::move(report), ReportJson, ReportText);
  // A part of another package, with nothing of the product wrong, is a
  // success of its own exit code.
  if (problems == 0 && external > 0) outcome.success_exit_code = kExitOtherPackage;
  if (problems == 0) return outcome;
  // A problem is a failure like any other command's: the report with its
  // error, the load's error when the library could not be loaded.
  return Failing(outcome, through.loaded ? static_cast<std::uint32_t>(E_FAIL) : through.load_error,
                 std::to_wstring(problems) + (problems == 1 ? L" problem" : L" problems") + L" found");
}

} // namespace velctl::commands
