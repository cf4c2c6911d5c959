// velctl doctor's judgements: plain functions over the facts that
// cmd_doctor.cpp gathers from the installation (registry values read through
// the library's exports, keys enumerated, files looked at, one firmware
// query). Each check turns its facts into findings in plain words, with how
// to mend what is wrong. Where the library decides something (which library
// a press loads, whether a name stays inside the install folder, which
// default quick menu a brand gets), these functions ask the library's own
// decision code; they make no Windows call.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pe_file.h"

namespace velctl::doctor {

enum class Verdict {
  kOk,       // as it should be
  kNote,     // worth knowing; nothing to mend
  kProblem,  // something does not work; the finding says how to mend it
};

struct Finding {
  std::string check;  // which check, for scripts: "install-folder", "actions", "error-log" ...
  Verdict verdict = Verdict::kOk;
  std::wstring subject;  // what the finding is about: "action 8527 (Global)", "RIMOPS.DLL" ... (may be empty)
  std::wstring text;     // what was found
  std::wstring mend;     // how to mend it; empty unless a problem
};

using Findings = std::vector<Finding>;

std::size_t CountProblems(const Findings& findings);

// ---- Library files ---------------------------------------------------------

// A library file as found on disk, read but not loaded.
struct LibraryFile {
  std::wstring path;      // where it was looked for (where it was found, for a search)
  bool exists = false;    // a file is there
  bool folder = false;    // a folder of that name is there instead
  bool readable = false;  // its bytes could be read
  pe::PeFile pe;
};

// What the library needs of a file: an action library exports crvDoAction
// and crvInitAction; KeyPush.dll exports crvDoActionEx.
enum class Role { kActionLibrary, kKeyPush };

// What is wrong with the file for that role, in words ("is missing", "does
// not export crvInitAction" ...); empty when the library can use it.
std::wstring LibraryFault(const LibraryFile& file, Role role);

// ---- The install folder and the version -----------------------------------

struct InstallFacts {
  std::int32_t folder_status = 2;       // velGetTargetDir's registry status
  std::wstring folder;                  // what it gave
  std::wstring source;                  // which record gave it ("product key" ...); empty when unknown
  bool folder_exists = false;           // a folder is there on disk
  bool folder_is_file = false;          // a file is there instead
  bool recorded_in_64bit_view = false;  // InstalledLocation exists only where the 32-bit library does not look
  std::int32_t version_status = 2;      // velGetVELVersion's registry status
  std::wstring version;
  bool on_screen_program = false;  // velIsUIApplicationSupported
};

// Whether the folder that velGetTargetDir gives is one that crvExecAction
// loads libraries from: recorded and absolute.
bool UsableInstallFolder(const InstallFacts& facts);

// Whether the product is installed: the installer recorded an install folder
// (also one in the 64-bit registry view only) or a version. When it recorded
// neither, CheckInstall says only that the product is not installed, and
// nothing else is worth checking.
bool ProductInstalled(const InstallFacts& facts);

Findings CheckInstall(const InstallFacts& facts);

// ---- The action databases --------------------------------------------------

struct ActionFacts {
  std::wstring key;    // the key's name under Schemes\Default
  bool is_id = false;  // the name is an action ID as the library writes it (signed decimal)
  std::uint32_t id = 0;
  std::int32_t library_read = 0;  // velGetActionDataString of "szActionDll"
  std::wstring library;           // what it gave (empty when the read failed)
  std::uint32_t alias = 0;        // "Alias" (0 when none or unreadable)
  std::wstring name;              // "Name", for display
};

struct DatabaseFacts {
  bool local = false;    // the Local (HKEY_CURRENT_USER) or the Global one
  bool present = false;  // Schemes\Default exists
  std::vector<ActionFacts> actions;
  std::size_t actions_in_64bit_view = 0;  // Global, on 64-bit Windows: actions where the library does not look
};

// Whether the key name is an action ID as the library writes it: signed
// decimal, no leading zeros or plus sign ("8420", "-1"); the ID into id.
bool ParseActionKey(const std::wstring& key, std::uint32_t& id);

// The file a press of an action loads (crvExecAction): the fixed library of
// the media-button actions and of a few IDs, otherwise the record's, in the
// install folder.
struct PressLibrary {
  std::wstring name;      // the name looked for; empty: the record names none
  bool fixed = false;     // the dispatcher names it, not the record
  bool media = false;     // a media-button action (no database read)
  bool refused = false;   // the name would leave the install folder
  bool too_long = false;  // folder and name do not fit in 259 characters
  std::wstring path;      // install folder + "\" + name, when usable
};
PressLibrary PressLibraryFor(std::uint32_t id, const std::wstring& record_library, const std::wstring& folder);

using FileAt = std::function<LibraryFile(const std::wstring& path)>;

// Every action of both databases: its library exists in the install folder,
// stays inside it and exports crvDoAction and crvInitAction; its alias names
// an action that exists. Without a usable install folder the libraries are
// not checked (CheckInstall reports that).
Findings CheckActions(const DatabaseFacts& global, const DatabaseFacts& local, const InstallFacts& install,
                      const FileAt& file_at);

// ---- Libraries loaded by bare name ----------------------------------------

// The initialisation table's libraries, in the order of their first row,
// each with the action IDs of its rows (velctl init lists them, the doctor
// checks them).
struct InitLibrary {
  std::wstring name;
  std::vector<std::uint32_t> ids;
};
std::vector<InitLibrary> InitTableLibraries();

// A bare name as the loader finds it: the calling program's folder, then the
// system folder; found.path says where it was found (or, when it was not,
// the last place looked at).
using FindBare = std::function<LibraryFile(const std::wstring& name)>;

// Every row of the initialisation table resolvable, each library exporting
// crvDoAction and crvInitAction; KeyPush.dll exporting crvDoActionEx; the
// libraries the dispatcher names itself (HotOps.dll, RimOps.dll) in the
// install folder. looked_in says, in words, where the bare names were
// looked for.
Findings CheckLoadedByName(const InstallFacts& install, const std::wstring& looked_in, const FindBare& find_bare,
                           const FileAt& file_at);

// ---- The firmware bridge ---------------------------------------------------

struct BridgeFacts {
  bool class_registered = false;  // HKLM Software\Classes\CLSID\{firmware-call class}
  std::wstring inproc_server;     // its InprocServer32, if any
  bool inproc_server_exists = false;
  std::wstring local_server;  // its LocalServer32, if any
  bool local_server_exists = false;
  std::wstring local_service;  // the LocalService of its AppID, if any
  bool local_service_installed = false;
  bool service_installed = false;  // the service "crvwmiex"
  std::int32_t query = 0;          // crvGetHotKeys's HRESULT
  std::wstring query_explained;    // that HRESULT in words, when it failed
  std::wstring hot_keys;           // what it gave
};

Findings CheckBridge(const BridgeFacts& facts);

// ---- The error log ---------------------------------------------------------

struct LogFacts {
  std::int32_t settings_status = 2;  // PadServrGetRegistry of HKLM Software\crvLog "Settings", 4 bytes
  std::uint32_t settings_type = 0;
  std::uint32_t settings_size = 0;
  std::uint32_t settings = 0;  // the bytes read, as the library takes them
  bool folder_known = true;    // the common application-data folder is known
  std::wstring folder;         // ...\crvLog
  bool folder_exists = false;
  bool folder_is_file = false;
  std::wstring file;  // ...\crvLog\VELSERVICE.log
  bool file_exists = false;
  bool file_is_folder = false;
  std::uint64_t file_size = 0;
};

Findings CheckLog(const LogFacts& facts);

// ---- The quick menu --------------------------------------------------------

struct MenuFacts {
  std::int32_t list_status = 2;  // PadServrGetRegistry of HKCU "VMenuActionIDList"
  std::uint32_t list_type = 0;
  std::uint32_t list_size = 0;       // bytes
  std::vector<std::uint32_t> ids;    // list_size / 4 IDs
  std::set<std::uint32_t> recorded;  // the IDs with a record in either database
  std::int32_t brand_status = 2;     // crvGetSystemBrand
  std::uint32_t brand = 0;
  bool hollis = false;
  bool falun = false;
  bool on_mains = true;
  std::wstring hot_keys;  // the firmware's hot-key list, when it answered
};

Findings CheckMenu(const MenuFacts& facts);

// ---- Words -----------------------------------------------------------------

const wchar_t* VerdictWord(Verdict verdict);  // "ok", "note", "problem"
std::wstring RegistryTypeName(std::uint32_t type);

}  // namespace velctl::doctor
