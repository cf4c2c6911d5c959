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

#include <map>
#include <set>
#include <string>

#include "actions/action_rules.h"
#include "common/owners.h"
#include "doctor/actions.h"
#include "doctor/bridge.h"
#include "doctor/error_log.h"
#include "doctor/findings.h"
#include "doctor/install.h"
#include "doctor/library_file.h"
#include "doctor/product_libraries.h"
#include "doctor/quick_menu.h"
#include "doctor/velservice.h"
#include "doctor/examine.h"
#include "host/install.h"
#include "menu/platform_family.h"
#include "store/action_keys.h"
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;
namespace doc = velctl::doctor;

constexpr wchar_t kDefaultScheme[] = L"Default";
constexpr wchar_t kDefaultSchemeKey[] = L"Software\\Corvane\\Corvane Vel\\Schemes\\Default";
constexpr wchar_t kProductKey[] = L"Software\\Corvane\\Corvane Vel";
constexpr wchar_t kBridgeClassKey[] = L"Software\\Classes\\CLSID\\{6EAE98F0-C452-4189-8139-E7823B61AF5A}";
constexpr wchar_t kBridgeService[] = L"crvwmiex";

// The reads the doctor makes, each of the form of the library's export of
// that name; every one of them only reads.
struct Exports {
  decltype(&velGetTargetDir) target_dir = nullptr;
  decltype(&velGetVELVersion) version = nullptr;
  decltype(&velIsUIApplicationSupported) on_screen = nullptr;
  decltype(&PadServrGetRegistry) read = nullptr;
  decltype(&velGetActionDataString) text = nullptr;
  decltype(&velGetActionDataDword) number = nullptr;
  decltype(&crvGetHotKeys) hot_keys = nullptr;  // null: the firmware is not asked
  decltype(&crvGetSystemBrand) brand = nullptr;
  decltype(&IsHollis) hollis = nullptr;
  decltype(&IsFalun) falun = nullptr;

  // The library's own; the names it lacks into lacking.
  bool Load(const Library& library, std::vector<std::string>& lacking) {
    auto get = [&](auto& f, const char* name) {
      f = library.Get<std::remove_reference_t<decltype(f)>>(name);
      if (f == nullptr) lacking.push_back(name);
    };
    get(target_dir, "velGetTargetDir");
    get(version, "velGetVELVersion");
    get(on_screen, "velIsUIApplicationSupported");
    get(read, "PadServrGetRegistry");
    get(text, "velGetActionDataString");
    get(number, "velGetActionDataDword");
    get(hot_keys, "crvGetHotKeys");
    get(brand, "crvGetSystemBrand");
    get(hollis, "IsHollis");
    get(falun, "IsFalun");
    return lacking.empty();
  }
  void LoadRegistryReads();  // below: the registry read directly, as the library reads it
};

bool IsWow64() {
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }
bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A text value through the registry read: the registry status and the text,
// terminated here (the read adds no terminator). A value whose characters
// fill the buffer with no terminator is too long (ERROR_MORE_DATA), as the
// library judges its own reads.
LONG ReadText(const Exports& x, HKEY root, const wchar_t* key, const wchar_t* value, std::wstring& text) {
  wchar_t buffer[1024] = L"";
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  const LONG status =
      vel::host::JudgeTextRead(x.read(root, key, value, &type, reinterpret_cast<BYTE*>(buffer), &size), size, buffer,
                               std::size(buffer))
          .status;
  if (status == ERROR_SUCCESS) text.assign(buffer, wcsnlen(buffer, std::size(buffer)));
  return status;
}

bool KeyExists(HKEY root, const wchar_t* key, REGSAM view = 0) {
  vel::unique_hkey opened;
  return ::RegOpenKeyExW(root, key, 0, KEY_READ | view, opened.put()) == ERROR_SUCCESS;
}

// ---- The registry read directly, as the library reads it --------------------------

// The library's raw read (PadServrGetRegistry): open for reading, query, close.
LONG WINAPI RegistryRead(HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, LPDWORD size) noexcept {
  vel::unique_hkey opened;
  const LONG status = ::RegOpenKeyExW(root, key, 0, KEY_READ, opened.put());
  if (status != ERROR_SUCCESS) return status;
  return ::RegQueryValueExW(opened.get(), value, nullptr, type, data, size);
}

// velGetTargetDir and velGetVELVersion: the library's own lookup over that read.
LONG WINAPI RegistryTargetDir(LPWSTR folder) noexcept {
  return vel::host::LookUpText(RegistryRead, vel::host::kInstallFolderSources,
                               std::size(vel::host::kInstallFolderSources), folder)
      .status;
}
LONG WINAPI RegistryVersion(LPWSTR version) noexcept {
  return vel::host::LookUpText(RegistryRead, vel::host::kVersionSources, std::size(vel::host::kVersionSources),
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
  return IsFile(Attributes(path)) ? TRUE : FALSE;
}

// velGetActionDataString and velGetActionDataDword: one value of an action's
// key, the text with the store's read limit and terminator, S_OK or E_FAIL.
template <typename Read>
HRESULT OnActionValue(DWORD id, DWORD database, LPCWSTR scheme, Read read) noexcept {
  wchar_t path[MAX_PATH];
  const HRESULT formed = vel::store::FormatActionKeyPath(scheme, id, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  return read(vel::store::IsLocal(database) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS ? S_OK
                                                                                                       : E_FAIL;
}
HRESULT WINAPI RegistryActionText(DWORD id, DWORD database, LPCWSTR scheme, LPCWSTR value, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return E_INVALIDARG;
  return OnActionValue(id, database, scheme, [&](HKEY root, LPCWSTR path) {
    wchar_t text[MAX_PATH] = L"";
    DWORD size = vel::store::kTextReadLimitBytes;
    DWORD type = REG_SZ;
    const LONG status = RegistryRead(root, path, value, &type, reinterpret_cast<BYTE*>(text), &size);
    if (status != ERROR_SUCCESS) return status;
    text[vel::store::TerminatorIndex(size)] = L'\0';
    std::copy(std::begin(text), std::end(text), buffer);
    return status;
  });
}
HRESULT WINAPI RegistryActionNumber(DWORD id, DWORD database, LPCWSTR scheme, LPCWSTR value, LPDWORD number) noexcept {
  if (number == nullptr) return E_INVALIDARG;
  return OnActionValue(id, database, scheme, [&](HKEY root, LPCWSTR path) {
    DWORD got = 0;
    DWORD size = sizeof got;
    DWORD type = REG_DWORD;
    const LONG status = RegistryRead(root, path, value, &type, reinterpret_cast<BYTE*>(&got), &size);
    if (status == ERROR_SUCCESS) *number = got;
    return status;
  });
}

// crvGetSystemBrand: the Global parameter SystemBrand, 4 bytes.
LONG WINAPI RegistryBrand(LPDWORD brand) noexcept {
  DWORD got = 0;
  DWORD size = sizeof got;
  DWORD type = REG_DWORD;
  const LONG status =
      RegistryRead(HKEY_LOCAL_MACHINE, vel::store::kProductKeyW, L"SystemBrand", &type, reinterpret_cast<BYTE*>(&got),
                   &size);
  if (status == ERROR_SUCCESS) *brand = got;
  return status;
}

// IsHollis and IsFalun: the machine's SystemID (the product key, then its
// Wow6432Node copy), compared without regard to case.
BOOL BoardIs(const wchar_t* board) noexcept {
  for (const wchar_t* key : {vel::store::kProductKeyW, vel::store::kProductKeyWow6432W}) {
    wchar_t id[MAX_PATH] = L"";
    DWORD size = vel::store::kTextReadLimitBytes;
    if (RegistryRead(HKEY_LOCAL_MACHINE, key, L"SystemID", nullptr, reinterpret_cast<BYTE*>(id), &size) ==
        ERROR_SUCCESS) {
      return ::lstrcmpiW(id, board) == 0 ? TRUE : FALSE;
    }
  }
  return FALSE;
}
BOOL WINAPI RegistryHollis() noexcept { return BoardIs(vel::menu::kHollisBoardId); }
BOOL WINAPI RegistryFalun() noexcept { return BoardIs(vel::menu::kFalunBoardId); }

void Exports::LoadRegistryReads() {
  target_dir = RegistryTargetDir;
  version = RegistryVersion;
  on_screen = RegistryOnScreen;
  read = RegistryRead;
  text = RegistryActionText;
  number = RegistryActionNumber;
  hot_keys = nullptr;
  brand = RegistryBrand;
  hollis = RegistryHollis;
  falun = RegistryFalun;
}

// ---- Library files -----------------------------------------------------------

// Each file is read and judged once, however many actions name it. Its
// imports are looked for as the loader looks for them for the product's
// programs, which live in the install folder (doctor/examine.h).
class Files {
 public:
  explicit Files(const std::wstring& program_folder) : files_(program_folder) {}

  doc::LibraryFile At(const std::wstring& path) { return files_.Examine(path); }
  doc::LibraryFile Bare(const std::wstring& name) { return files_.FindBare(name); }

 private:
  doc::LibraryFiles files_;
};

// ---- Facts ---------------------------------------------------------------------

doc::InstallFacts GatherInstall(const Exports& x) {
  doc::InstallFacts facts;
  wchar_t folder[MAX_PATH] = L"";
  facts.folder_status = x.target_dir(folder);
  folder[MAX_PATH - 1] = L'\0';
  facts.folder = folder;
  const int source = InstallFolderSource(x.read, facts.folder_status, facts.folder);
  if (source >= 0) facts.source = Widen(vel::host::kInstallFolderSources[source].label);
  const DWORD attributes = facts.folder.empty() ? INVALID_FILE_ATTRIBUTES : Attributes(facts.folder);
  facts.folder_exists = IsFolder(attributes);
  facts.folder_is_file = IsFile(attributes);
  if (facts.folder_status != ERROR_SUCCESS && IsWow64()) {
    vel::unique_hkey key;
    facts.recorded_in_64bit_view =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
            ERROR_SUCCESS &&
        ::RegQueryValueExW(key.get(), L"InstalledLocation", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  wchar_t version[MAX_PATH] = L"";
  facts.version_status = x.version(version);
  version[MAX_PATH - 1] = L'\0';
  facts.version = version;
  facts.on_screen_program = x.on_screen() == TRUE;
  return facts;
}

// The subkeys of a key, read-only, in the order the registry gives them.
std::vector<std::wstring> SubKeys(HKEY root, const wchar_t* path, REGSAM view, bool& present) {
  std::vector<std::wstring> names;
  vel::unique_hkey key;
  present = ::RegOpenKeyExW(root, path, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS;
  if (!present) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    const LONG status = ::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names.emplace_back(name, length);
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) break;
  }
  return names;
}

doc::DatabaseFacts GatherDatabase(const Exports& x, bool local) {
  doc::DatabaseFacts db;
  db.local = local;
  const DWORD selector = local ? VEL_DATABASE_LOCAL : VEL_DATABASE_GLOBAL;
  for (const std::wstring& key :
       SubKeys(local ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, kDefaultSchemeKey, 0, db.present)) {
    doc::ActionFacts action;
    action.key = key;
    action.is_id = doc::ParseActionKey(key, action.id);
    if (action.is_id) {
      wchar_t text[VEL_TEXT_CHARS] = L"";
      action.library_read = x.text(action.id, selector, kDefaultScheme, L"szActionDll", text);
      if (action.library_read == S_OK) action.library = text;
      text[0] = L'\0';
      if (x.text(action.id, selector, kDefaultScheme, L"Name", text) == S_OK) action.name = text;
      DWORD alias = 0;
      if (x.number(action.id, selector, kDefaultScheme, L"Alias", &alias) == S_OK) action.alias = alias;
    }
    db.actions.push_back(action);
  }
  if (!local && IsWow64()) {
    bool present64 = false;
    db.actions_in_64bit_view = SubKeys(HKEY_LOCAL_MACHINE, kDefaultSchemeKey, KEY_WOW64_64KEY, present64).size();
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
  if (path.find_first_of(L"\\/") == std::wstring::npos) {
    wchar_t system[MAX_PATH] = L"";
    ::GetSystemDirectoryW(system, MAX_PATH);
    path = std::wstring(system) + L"\\" + path;
  }
  if (IsFile(Attributes(path))) return true;
  const size_t space = path.find(L' ');
  return space != std::wstring::npos && IsFile(Attributes(path.substr(0, space)));
}

doc::BridgeFacts GatherBridge(const Exports& x) {
  doc::BridgeFacts facts;
  facts.class_registered = KeyExists(HKEY_LOCAL_MACHINE, kBridgeClassKey);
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
  facts.asked = x.hot_keys != nullptr;
  if (!facts.asked) return facts;
  // One harmless question: the key table, which changes nothing.
  ComApartment com;
  wchar_t list[VEL_KEY_LIST_CHARS] = L"";
  facts.query = x.hot_keys(list);
  list[VEL_KEY_LIST_CHARS - 1] = L'\0';
  facts.hot_keys = list;
  if (FAILED(facts.query)) facts.query_explained = ExplainFirmwareFailure(facts.query);
  return facts;
}

doc::LogFacts GatherLog(const Exports& x) {
  doc::LogFacts facts;
  DWORD settings = 0;
  DWORD type = REG_DWORD;
  DWORD size = 0;
  facts.settings_status = ReadLogSettings(x.read, settings, type, size);
  facts.settings_type = type;
  facts.settings_size = size;
  facts.settings = settings;
  facts.folder = LogFolderPath();
  facts.folder_known = !facts.folder.empty();
  if (facts.folder_known) {
    const DWORD folder = Attributes(facts.folder);
    facts.folder_exists = IsFolder(folder);
    facts.folder_is_file = IsFile(folder);
    facts.file = LogFilePath();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (::GetFileAttributesExW(facts.file.c_str(), GetFileExInfoStandard, &data)) {
      facts.file_is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      facts.file_exists = !facts.file_is_folder;
      facts.file_size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  return facts;
}

doc::MenuFacts GatherMenu(const Exports& x, const doc::DatabaseFacts& global, const doc::DatabaseFacts& local,
                          const doc::BridgeFacts& bridge) {
  doc::MenuFacts facts;
  DWORD type = REG_NONE;
  DWORD size = 0;
  facts.list_status = ReadMenuList(x.read, facts.ids, type, size);
  facts.list_type = type;
  facts.list_size = size;
  for (const doc::DatabaseFacts* db : {&global, &local}) {
    for (const doc::ActionFacts& action : db->actions) {
      if (action.is_id) facts.recorded.insert(action.id);
    }
  }
  DWORD brand = 0;
  facts.brand_status = x.brand(&brand);
  facts.brand = brand;
  facts.hollis = x.hollis() == TRUE;
  facts.falun = x.falun() == TRUE;
  SYSTEM_POWER_STATUS power;
  facts.on_mains = ::GetSystemPowerStatus(&power) && power.ACLineStatus == 1;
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

std::wstring Report(const doc::Findings& findings, const Through& through) {
  std::wstring text = through.library ? L"Checking the installation as " + through.path + L" sees it.\n\n"
                                      : L"Checking the installation from the registry and the files alone: " +
                                            through.path + L" cannot be used.\n\n";
  for (const doc::Finding& f : findings) {
    std::wstring label = f.verdict == doc::Verdict::kProblem ? L"PROBLEM" : doc::VerdictWord(f.verdict);
    label.resize(9, L' ');
    text += L"  " + label + f.text + L"\n";
    if (!f.mend.empty()) text += L"           To mend: " + f.mend + L".\n";
  }
  const size_t problems = doc::CountProblems(findings);
  text += problems == 0 ? L"\nAll is well: nothing to mend."
                        : L"\n" + std::to_wstring(problems) + (problems == 1 ? L" problem" : L" problems") + L" found.";
  return text;
}

Json ReportJson(const doc::Findings& findings, const Through& through) {
  Json list = Json::Array();
  for (const doc::Finding& f : findings) {
    list.Push(Json::Object()
                  .Set("check", FromUtf8(f.check))
                  .Set("verdict", doc::VerdictWord(f.verdict))
                  .Set("subject", f.subject.empty() ? Json() : Json(f.subject))
                  .Set("text", f.text)
                  .Set("mend", f.mend.empty() ? Json() : Json(f.mend)));
  }
  const size_t problems = doc::CountProblems(findings);
  return Json::Object()
      .Set("ok", problems == 0)
      .Set("problems", static_cast<unsigned long>(problems))
      .Set("library", Json::Object()
                          .Set("path", through.path)
                          .Set("loaded", through.loaded)
                          .Set("loadError", through.loaded ? Json() : StatusJson(through.load_error))
                          .Set("readThrough", through.library))
      .Set("findings", list);
}

// The system's words for an error, on one line, its "%1" the file's name.
std::wstring SystemWords(DWORD error, const std::wstring& file) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' ||
                            words.back() == L'.')) {
    words.pop_back();
  }
  for (wchar_t& c : words) c = c == L'\r' || c == L'\n' ? L' ' : c;
  for (std::size_t at = words.find(L"%1"); at != std::wstring::npos; at = words.find(L"%1", at + file.size())) {
    words.replace(at, 2, file);
  }
  return words;
}

int Doctor(Context& ctx) {
  // The library, or the registry read directly when it cannot be used.
  const Library& library = *ctx.library;
  doc::LibraryLoadFacts load;
  load.loaded = library.Loaded();
  load.load_error = library.LoadError();
  if (!load.loaded) load.load_error_text = SystemWords(library.LoadError(), L"VELSERVICE.dll");
  Exports x;
  if (!load.loaded || !x.Load(library, load.lacking)) x.LoadRegistryReads();
  const Through through{library.Path(), doc::LibraryUsable(load), load.loaded, load.load_error};

  const doc::InstallFacts install = GatherInstall(x);
  // Bare names, as the loader's safe search finds them for the product's
  // programs: beside them in the install folder, then in the system folder;
  // a library's imports besides in its own folder.
  wchar_t system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  Files files(install.folder);
  load.file = files.At(library.Path());
  const doc::FileAt file_at = [&](const std::wstring& path) { return files.At(path); };
  const doc::DatabaseFacts global = GatherDatabase(x, false);
  const doc::DatabaseFacts local = GatherDatabase(x, true);
  const std::wstring looked_in =
      L"beside the product's programs (" + install.folder + L") or in the system folder (" + system + L")";
  const doc::FindBare find_bare = [&](const std::wstring& name) { return files.Bare(name); };

  const doc::BridgeFacts bridge = GatherBridge(x);
  doc::Findings findings = doc::CheckLibrary(load);
  const doc::Findings install_findings = doc::CheckInstall(install);
  findings.insert(findings.end(), install_findings.begin(), install_findings.end());
  if (doc::ProductInstalled(install)) {
    for (doc::Findings part : {doc::CheckActions(global, local, install, file_at),
                               doc::CheckLoadedByName(install, looked_in, find_bare, file_at), doc::CheckBridge(bridge),
                               doc::CheckLog(GatherLog(x)), doc::CheckMenu(GatherMenu(x, global, local, bridge))}) {
      findings.insert(findings.end(), part.begin(), part.end());
    }
  }
  const size_t problems = doc::CountProblems(findings);
  if (problems == 0) {
    ctx.Emit(ReportJson(findings, through), Report(findings, through));
    return kExitOk;
  }
  // A problem is a failure like any other command's: the report with its
  // error, the load's error when the library could not be loaded.
  return ctx.Fail(through.loaded ? static_cast<std::uint32_t>(E_FAIL) : through.load_error,
                  std::to_wstring(problems) + (problems == 1 ? L" problem" : L" problems") + L" found",
                  ReportJson(findings, through), Report(findings, through));
}

}  // namespace

VELCTL_COMMAND("doctor", "checks the installation and says what is wrong and how to mend it; changes nothing",
               Plain<Doctor>, Library::StartUp::kLeaveLogAlone, true);
