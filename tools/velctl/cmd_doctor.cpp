// velctl doctor: checks an installation of the product and says in plain
// words what is wrong and how to mend it. It changes nothing: it reads
// single values through the library's exports (never the record or
// quick-menu reads, which copy the Global database into the Local one or
// store a default list), enumerates keys itself, read-only, looks at library
// files without loading them, asks the firmware bridge one harmless question
// and loads VELSERVICE.dll without the start-up step that empties the log.
// The judgements are doctor_rules.h; this file gathers the facts.
#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "common/owners.h"
#include "doctor_rules.h"
#include "host/install.h"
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

// The exports the doctor reads through; every one of them only reads.
struct Exports {
  decltype(&velGetTargetDir) target_dir = nullptr;
  decltype(&velGetVELVersion) version = nullptr;
  decltype(&velIsUIApplicationSupported) on_screen = nullptr;
  decltype(&PadServrGetRegistry) read = nullptr;
  decltype(&velGetActionDataString) text = nullptr;
  decltype(&velGetActionDataDword) number = nullptr;
  decltype(&crvGetHotKeys) hot_keys = nullptr;
  decltype(&crvGetSystemBrand) brand = nullptr;
  decltype(&IsHollis) hollis = nullptr;
  decltype(&IsFalun) falun = nullptr;

  bool Load(const Context& ctx) {
    target_dir = ctx.Need<decltype(target_dir)>("velGetTargetDir");
    version = ctx.Need<decltype(version)>("velGetVELVersion");
    on_screen = ctx.Need<decltype(on_screen)>("velIsUIApplicationSupported");
    read = ctx.Need<decltype(read)>("PadServrGetRegistry");
    text = ctx.Need<decltype(text)>("velGetActionDataString");
    number = ctx.Need<decltype(number)>("velGetActionDataDword");
    hot_keys = ctx.Need<decltype(hot_keys)>("crvGetHotKeys");
    brand = ctx.Need<decltype(brand)>("crvGetSystemBrand");
    hollis = ctx.Need<decltype(hollis)>("IsHollis");
    falun = ctx.Need<decltype(falun)>("IsFalun");
    return target_dir && version && on_screen && read && text && number && hot_keys && brand && hollis && falun;
  }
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

std::wstring Lower(std::wstring text) {
  if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// A text value through PadServrGetRegistry: the registry status and the text,
// terminated here (the export adds no terminator).
LONG ReadText(const Exports& x, HKEY root, const wchar_t* key, const wchar_t* value, std::wstring& text) {
  wchar_t buffer[1024] = L"";
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer - sizeof(wchar_t);
  const LONG status = x.read(root, key, value, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status == ERROR_SUCCESS) text.assign(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
  return status;
}

bool KeyExists(HKEY root, const wchar_t* key, REGSAM view = 0) {
  vel::unique_hkey opened;
  return ::RegOpenKeyExW(root, key, 0, KEY_READ | view, opened.put()) == ERROR_SUCCESS;
}

// ---- Library files -----------------------------------------------------------

doc::LibraryFile Examine(const std::wstring& path) {
  doc::LibraryFile file;
  file.path = path;
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return file;
  if (IsFolder(attributes)) {
    file.folder = true;
    return file;
  }
  file.exists = true;
  std::string bytes;
  file.readable = ReadFileBytes(path, bytes);
  if (file.readable) file.pe = pe::ReadPeFile(bytes);
  return file;
}

// Each file is read once, however many actions name it.
class Files {
 public:
  doc::LibraryFile At(const std::wstring& path) {
    const std::wstring key = Lower(path);
    auto found = files_.find(key);
    if (found == files_.end()) found = files_.emplace(key, Examine(path)).first;
    doc::LibraryFile file = found->second;
    file.path = path;  // as asked for: the file system ignores case, the reader does not
    return file;
  }

 private:
  std::map<std::wstring, doc::LibraryFile> files_;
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
  if (SUCCEEDED(bridge.query)) facts.hot_keys = bridge.hot_keys;
  return facts;
}

// ---- Output ----------------------------------------------------------------------

std::wstring Report(const doc::Findings& findings, const std::wstring& library) {
  std::wstring text = L"Checking the installation as " + library + L" sees it.\n\n";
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

Json ReportJson(const doc::Findings& findings, const std::wstring& library) {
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
      .Set("library", library)
      .Set("findings", list);
}

int Doctor(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl doctor", kExitUsage);
  Exports x;
  if (!x.Load(ctx)) return kExitFailure;

  Files files;
  const doc::FileAt file_at = [&](const std::wstring& path) { return files.At(path); };
  const doc::InstallFacts install = GatherInstall(x);
  const doc::DatabaseFacts global = GatherDatabase(x, false);
  const doc::DatabaseFacts local = GatherDatabase(x, true);

  // Bare names, as the loader's safe search finds them for the product's
  // programs: beside them in the install folder, then in the system folder.
  wchar_t system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring looked_in =
      L"beside the product's programs (" + install.folder + L") or in the system folder (" + system + L")";
  const doc::FindBare find_bare = [&](const std::wstring& name) {
    doc::LibraryFile missing;
    for (const std::wstring& place : {install.folder, std::wstring(system)}) {
      const std::wstring path = place + L"\\" + name;
      missing.path = path;
      if (Attributes(path) != INVALID_FILE_ATTRIBUTES) return files.At(path);
    }
    return missing;
  };

  const doc::BridgeFacts bridge = GatherBridge(x);
  doc::Findings findings = doc::CheckInstall(install);
  if (doc::ProductInstalled(install)) {
    for (doc::Findings part : {doc::CheckActions(global, local, install, file_at),
                               doc::CheckLoadedByName(install, looked_in, find_bare, file_at), doc::CheckBridge(bridge),
                               doc::CheckLog(GatherLog(x)), doc::CheckMenu(GatherMenu(x, global, local, bridge))}) {
      findings.insert(findings.end(), part.begin(), part.end());
    }
  }
  ctx.Emit(ReportJson(findings, ctx.library->Path()), Report(findings, ctx.library->Path()));
  return doc::CountProblems(findings) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

VELCTL_COMMAND(L"doctor", L"doctor",
               L"checks the installation and says what is wrong and how to mend it; changes nothing", Doctor,
               Library::StartUp::kLeaveLogAlone);
