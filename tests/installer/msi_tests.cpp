// The product installed, repaired, upgraded and removed by msiexec from its
// Windows Installer packages, and what each step leaves: the install folder
// and version the library reads, the uninstall entries, the type library
// registration, the Samples feature, the crvLog folder, the user's data and
// the machine's logging switch. Three packages of the same sources take
// part: this release, the next one (the third number of the version one
// higher) and a rebuild of this one that differs in the fourth number only.
// Every case starts and ends with no release installed (also when a case
// fails midway); every msiexec run keeps its verbose log in
// build/installer/logs/ARCH/.
#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
#include <oleauto.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge_fixture.h"
#include "common/owners.h"
#include "frame/log_format.h"
#include "host/install_lookup.h"
#include "velservice.h"
#include "vel_test.h"

namespace vel::test {
namespace {

const std::wstring kProductKey = L"Software\\Corvane\\Corvane Vel";
const std::wstring kInstallEntry = vel::host::kUninstallKey;  // the uninstall entry the library reads
const std::wstring kUninstallRoot = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring kLogKey = L"Software\\crvLog";
const std::wstring kTypeLibKey = L"TypeLib\\{B5438A6A-5EDD-4A21-B657-5AE5D896E971}";
constexpr GUID kLibId = {0xB5438A6A, 0x5EDD, 0x4A21, {0xB6, 0x57, 0x5A, 0xE5, 0xD8, 0x96, 0xE9, 0x71}};

// msiexec's answers (Windows Installer's error codes).
constexpr DWORD kInstallFailure = 1603;         // ERROR_INSTALL_FAILURE: refused or failed, rolled back
constexpr DWORD kUnknownProduct = 1605;         // ERROR_UNKNOWN_PRODUCT
constexpr DWORD kOtherVersionInstalled = 1638;  // ERROR_PRODUCT_VERSION
constexpr DWORD kRebootRequired = 3010;         // ERROR_SUCCESS_REBOOT_REQUIRED

// The packages, and what the build made them of.
const std::wstring kPackage = VEL_MSI;
const std::wstring kNextPackage = VEL_NEXT_MSI;
const std::wstring kRebuildPackage = VEL_REBUILD_MSI;
const std::wstring kVersion = VEL_VERSION;
const std::wstring kNextVersion = VEL_NEXT_VERSION;
const std::wstring kRebuildVersion = VEL_REBUILD_VERSION;
const std::wstring kProductCode = VEL_PRODUCT_CODE;
const std::wstring kNextProductCode = VEL_NEXT_PRODUCT_CODE;
// The repair of msiexec /f (its default, omus) as properties: Wine's
// msiexec does not carry out /f ("Product code treatment not implemented
// yet", answer 1), Windows Installer takes both.
const std::wstring kRepair = L"REINSTALL=ALL REINSTALLMODE=omus";

// What the package installs: the product, and the Samples feature.
const std::set<std::wstring> kProductFiles = {L"VELSERVICE.dll", L"velctl.exe"};
const std::set<std::wstring> kSampleFiles = {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL",
                                             L"hidops.dll", L"CRVOPS.DLL",  L"KeyPush.dll", L"VelOv.exe"};

std::set<std::wstring> AllFiles() {
  std::set<std::wstring> all = kProductFiles;
  all.insert(kSampleFiles.begin(), kSampleFiles.end());
  return all;
}

std::wstring BuildDir() {
  const std::wstring bin = ExeDir();
  return bin.substr(0, bin.find_last_of(L'\\'));
}

// A path given relative to the build tree, with "/".
std::wstring InBuild(std::wstring relative) {
  std::replace(relative.begin(), relative.end(), L'/', L'\\');
  return BuildDir() + L"\\" + relative;
}

const wchar_t* Arch() { return IsWow64() ? L"win64" : L"win32"; }

// Where the package installs by default: Program Files of 32-bit programs,
// which on 32-bit Windows is plain Program Files.
std::wstring DefaultFolder() {
  return IsWow64() ? L"C:\\Program Files (x86)\\Corvane\\Vel" : L"C:\\Program Files\\Corvane\\Vel";
}
std::wstring CorvaneFolder() { return DefaultFolder().substr(0, DefaultFolder().find_last_of(L'\\')); }
std::wstring In(const std::wstring& folder, const std::wstring& name) { return folder + L"\\" + name; }
std::wstring Installed(const std::wstring& name) { return In(DefaultFolder(), name); }
// A chosen folder whose name holds spaces, and its parent, which the package makes.
const std::wstring kChosenParent = L"C:\\Vel Test Apps";
const std::wstring kChosenFolder = kChosenParent + L"\\Corvane Vel";

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The names of the files in a folder (no folders); empty when it is absent.
std::set<std::wstring> FilesIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  vel::unique_hfind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(found.cFileName);
  } while (::FindNextFileW(find.get(), &found));
  return names;
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The four numbers of a file's version block, "1.0.0.1"; empty without one.
std::wstring FileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return L"";
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
      !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    return L"";
  }
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

bool KeyExistsIn(REGSAM view, const std::wstring& key) {
  vel::unique_hkey opened;
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, opened.put()) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadStringIn(REGSAM view, const std::wstring& key, const wchar_t* name) {
  vel::unique_hkey opened;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  wchar_t text[1024] = L"";
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = REG_NONE;
  if (::RegQueryValueExW(opened.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type == REG_DWORD) {
    DWORD number = 0;
    std::memcpy(&number, text, sizeof number);
    return std::to_wstring(number);
  }
  return std::wstring(text);
}

// Where the type library's registration names its file; empty when it is not registered.
std::wstring RegisteredTypeLibrary() {
  BSTR path = nullptr;
  if (FAILED(::QueryPathOfRegTypeLib(kLibId, 1, 0, 0, &path))) return L"";
  std::wstring text(path, ::SysStringLen(path));
  ::SysFreeString(path);
  return text.c_str();  // without the terminator some registrations count
}

// The registration loads: what a caller of the type library gets from it.
bool TypeLibraryLoads() {
  ITypeLib* library = nullptr;
  if (FAILED(::LoadRegTypeLib(kLibId, 1, 0, 0, &library))) return false;
  library->Release();
  return true;
}

// ---- The releases Windows Installer knows ----------------------------------------

struct Release {
  std::wstring code;
  std::wstring version;
  bool operator==(const Release& other) const { return code == other.code && version == other.version; }
};
std::ostream& operator<<(std::ostream& out, const Release& release) {
  return out << Narrow(release.code) << " " << Narrow(release.version);
}

// The releases installed, found through the product's UpgradeCode.
std::vector<Release> InstalledReleases() {
  std::vector<Release> releases;
  for (DWORD i = 0;; ++i) {
    wchar_t code[39] = L"";
    if (::MsiEnumRelatedProductsW(vel::host::kUpgradeCode, 0, i, code) != ERROR_SUCCESS) break;
    wchar_t version[64] = L"";
    DWORD length = 64;
    ::MsiGetProductInfoW(code, INSTALLPROPERTY_VERSIONSTRING, version, &length);
    releases.push_back({code, version});
  }
  return releases;
}

// A package's own values: a property, or its File table's rows.
class Package {
 public:
  explicit Package(const std::wstring& path) {
    ::MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, &database_);
  }
  ~Package() {
    if (database_ != 0) ::MsiCloseHandle(database_);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  explicit operator bool() const { return database_ != 0; }

  // Each row of a query, its fields as text.
  std::vector<std::vector<std::wstring>> Rows(const wchar_t* query, UINT fields) const {
    std::vector<std::vector<std::wstring>> rows;
    MSIHANDLE view = 0;
    if (::MsiDatabaseOpenViewW(database_, query, &view) != ERROR_SUCCESS) return rows;
    if (::MsiViewExecute(view, 0) == ERROR_SUCCESS) {
      for (MSIHANDLE record = 0; ::MsiViewFetch(view, &record) == ERROR_SUCCESS; record = 0) {
        std::vector<std::wstring> row;
        for (UINT i = 1; i <= fields; ++i) {
          wchar_t text[512] = L"";
          DWORD length = 512;
          ::MsiRecordGetStringW(record, i, text, &length);
          row.push_back(text);
        }
        rows.push_back(row);
        ::MsiCloseHandle(record);
      }
    }
    ::MsiViewClose(view);
    ::MsiCloseHandle(view);
    return rows;
  }
  std::wstring Property(const std::wstring& name) const {
    const auto rows = Rows((L"SELECT `Value` FROM `Property` WHERE `Property` = '" + name + L"'").c_str(), 1);
    return rows.empty() ? L"(none)" : rows[0][0];
  }
  // The Binary table's stream of that name, written to a file.
  bool SaveBinary(const wchar_t* name, const std::wstring& path) const {
    MSIHANDLE view = 0;
    MSIHANDLE record = 0;
    bool saved = false;
    const std::wstring query = std::wstring(L"SELECT `Data` FROM `Binary` WHERE `Name` = '") + name + L"'";
    if (::MsiDatabaseOpenViewW(database_, query.c_str(), &view) == ERROR_SUCCESS &&
        ::MsiViewExecute(view, 0) == ERROR_SUCCESS && ::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      std::string bytes;
      char chunk[4096];
      for (DWORD n = sizeof chunk; ::MsiRecordReadStream(record, 1, chunk, &n) == ERROR_SUCCESS && n > 0;
           n = sizeof chunk) {
        bytes.append(chunk, n);
      }
      saved = !bytes.empty() && WriteFileBytes(path, bytes);
    }
    if (record != 0) ::MsiCloseHandle(record);
    if (view != 0) {
      ::MsiViewClose(view);
      ::MsiCloseHandle(view);
    }
    return saved;
  }

 private:
  MSIHANDLE database_ = 0;
};

// ---- The crvLog folder -------------------------------------------------------------

std::wstring LogFolder() {
  wchar_t folder[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return std::wstring(folder) + L"\\crvLog";
}

// A security descriptor's owner and access list in the system's text form.
std::wstring OwnerAndAccess(PSECURITY_DESCRIPTOR descriptor) {
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"(not convertible)";
  }
  std::wstring result = text;
  ::LocalFree(text);
  return result;
}

// The folder's owner and access list as the system reports them.
std::wstring FolderSecurity(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"(unreadable)";
  }
  std::wstring text = OwnerAndAccess(descriptor);
  ::LocalFree(descriptor);
  return text;
}

// The owner and access list the crvLog folder is to have, in the same form.
std::wstring WantedLogFolderSecurity() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(vel::log::kLogFolderSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return L"(no descriptor)";
  }
  std::wstring text = OwnerAndAccess(descriptor);
  ::LocalFree(descriptor);
  return text;
}

// Whether the file system keeps a folder's security descriptor as it is set:
// Windows does; Debian's Wine 8 does not (it reports one made from the Unix
// owner and mode bits, whatever was set).
bool ProbeFoldersKeepTheirSecurity() {
  TempDir temp;
  const std::wstring probe = temp.path() + L"\\probe";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(vel::log::kLogFolderSddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  const BOOL made = ::CreateDirectoryW(probe.c_str(), &attributes);
  ::LocalFree(descriptor);
  return made && FolderSecurity(probe) == WantedLogFolderSecurity();
}

bool FoldersKeepTheirSecurity() {
  static const bool keep = ProbeFoldersKeepTheirSecurity();
  return keep;
}

// ---- What an installation leaves -----------------------------------------------------

// The user's data and the machine's logging switch, as text.
std::string UserData() {
  std::string text;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    text += RegistryText(HKEY_CURRENT_USER, L"Software\\Corvane", view);
    text += RegistryText(HKEY_LOCAL_MACHINE, kLogKey, view);
  }
  return text;
}

// Everything the product and its packages may touch, as text: the product's
// keys, the uninstall entries (the library's and each release's) and the
// type library registration in both views, the install folder's files with
// their versions, the crvLog folder (its owner and access list where the
// file system keeps them), the releases installed.
std::string InstallState(const std::wstring& folder = DefaultFolder()) {
  std::string text = UserData();
  std::vector<std::wstring> keys = {L"Software\\Corvane", L"Software\\Wow6432Node\\Corvane", kInstallEntry,
                                    L"Software\\Wow6432Node\\" + kInstallEntry.substr(9),
                                    L"Software\\Classes\\" + kTypeLibKey};
  for (const Release& release : InstalledReleases()) {
    text += "release " + Narrow(release.code) + " " + Narrow(release.version) + "\n";
    keys.push_back(kUninstallRoot + release.code);
    keys.push_back(L"Software\\Wow6432Node\\" + kUninstallRoot.substr(9) + release.code);
  }
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    for (const std::wstring& key : keys) text += RegistryText(HKEY_LOCAL_MACHINE, key, view);
  }
  for (const std::wstring& name : FilesIn(folder)) {
    text += Narrow(name) + " " + Narrow(FileVersion(In(folder, name))) + "\n";
  }
  text += "crvLog " + std::string(FolderExists(LogFolder()) ? "present " : "absent ") +
          (FoldersKeepTheirSecurity() ? Narrow(FolderSecurity(LogFolder())) : "") + "\n";
  return text;
}

// Two states alike, or the lines that differ.
::testing::AssertionResult SameState(const std::string& now, const std::string& before) {
  if (now == before) return ::testing::AssertionSuccess();
  auto lines = [](const std::string& text) {
    std::multiset<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      out.insert(text.substr(start, end - start));
    }
    return out;
  };
  const auto a = lines(now);
  const auto b = lines(before);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const std::string& line : a) {
    if (b.count(line) < a.count(line)) failure << "\n  now:    " << line;
  }
  for (const std::string& line : b) {
    if (a.count(line) < b.count(line)) failure << "\n  before: " << line;
  }
  return failure;
}

// The files of a folder (and its docs subfolder) carry that version, each one a program or library.
::testing::AssertionResult AllAtVersion(const std::wstring& folder, const std::wstring& version) {
  for (const std::wstring& name : FilesIn(folder)) {
    if (FileVersion(In(folder, name)) != version) {
      return ::testing::AssertionFailure() << Narrow(name) << " is at " << Narrow(FileVersion(In(folder, name)))
                                           << ", not " << Narrow(version);
    }
  }
  return ::testing::AssertionSuccess();
}

// VELSERVICE.dll of an install folder, loaded by its full path, as the
// product's programs there load it.
class InstalledLibrary {
 public:
  explicit InstalledLibrary(const std::wstring& folder = DefaultFolder())
      : module_(::LoadLibraryExW(In(folder, L"VELSERVICE.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
  explicit operator bool() const { return static_cast<bool>(module_); }

  template <typename F>
  F Export(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), name)));
  }
  // What an export that fills a 260-character text answers: its status and the text.
  std::pair<LONG, std::wstring> Text(const char* name) const {
    const auto get = Export<LONG(WINAPI*)(LPWSTR)>(name);
    if (get == nullptr) return {-1, L"(no export)"};
    wchar_t text[MAX_PATH] = L"";
    const LONG status = get(text);
    text[MAX_PATH - 1] = L'\0';
    return {status, text};
  }

 private:
  vel::unique_hmodule module_;
};

// The file renames the system carries out at the next restart, as (from, to) pairs.
std::vector<std::pair<std::wstring, std::wstring>> PendingRenames() {
  std::vector<std::pair<std::wstring, std::wstring>> renames;
  const auto value = ReadValue(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                               L"PendingFileRenameOperations");
  if (!value || value->type != REG_MULTI_SZ) return renames;
  const auto* chars = reinterpret_cast<const wchar_t*>(value->data.data());
  std::vector<std::wstring> texts;
  for (size_t i = 0, n = value->data.size() / sizeof(wchar_t); i < n;) {
    const std::wstring text(chars + i, wcsnlen(chars + i, n - i));
    texts.push_back(text);
    i += text.size() + 1;
  }
  // A rename is two texts; a deletion's second text is empty.
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    if (texts[i].empty()) break;  // the list's closing empty text
    renames.emplace_back(texts[i], texts[i + 1]);
  }
  return renames;
}

// A rename's path as the system writes it ("\\??\\C:\\..."), as a plain path.
std::wstring DosPath(const std::wstring& path) {
  const std::wstring prefix = L"\\??\\";
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

bool InInstallFolder(const std::wstring& path) {
  const std::wstring folder = DefaultFolder() + L"\\";
  return _wcsnicmp(DosPath(path).c_str(), folder.c_str(), folder.size()) == 0;
}

bool NamesLibrary(const std::wstring& path) {
  return _wcsicmp(DosPath(path).c_str(), Installed(L"VELSERVICE.dll").c_str()) == 0;
}

// Each case starts with no release installed and removes every one at the
// end. The stand-in bridge is registered for the length of a case, so that
// the doctor can check an installation whole.
class Installer : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    logs_ = InBuild(L"installer\\logs\\") + Arch();
    ::CreateDirectoryW(InBuild(L"installer\\logs").c_str(), nullptr);
    ::CreateDirectoryW(logs_.c_str(), nullptr);
    // A case that ended midway in an earlier run may have left one installed.
    RemoveAll(L"setup-remove");
    DeleteTree(kChosenParent);
    corvane_folder_existed_ = FolderExists(CorvaneFolder());
  }
  void TearDown() override {
    held_.reset();
    // A replacement left waiting for a restart would come back into a folder
    // that the removal below takes away.
    const auto renames = PendingRenames();
    if (std::any_of(renames.begin(), renames.end(), [](const auto& rename) { return InInstallFolder(rename.first); })) {
      Restart();
    }
    RemoveAll(L"teardown-remove");
    DeleteTree(kChosenParent);
    BridgeTest::TearDown();
  }

  void RemoveAll(const std::wstring& step) {
    for (const Release& release : InstalledReleases()) Msiexec(L"/x " + release.code, step);
  }

  // Runs msiexec with the arguments, without a user interface, logging every
  // detail into the log of this step; returns msiexec's answer.
  DWORD Msiexec(const std::wstring& arguments, const std::wstring& step) {
    const std::wstring log = LogPath(step);
    const auto answer =
        RunChild(SystemFolder() + L"\\msiexec.exe", arguments + L" /qn /l*v " + Quoted(log), nullptr, 180000);
    EXPECT_TRUE(answer.has_value()) << "msiexec " << Narrow(arguments) << " did not run or did not end";
    return answer.value_or(0xFFFFFFFFu);
  }
  DWORD Install(const std::wstring& package, const std::wstring& properties, const std::wstring& step) {
    return Msiexec(L"/i " + Quoted(InBuild(package)) + (properties.empty() ? L"" : L" " + properties), step);
  }
  std::wstring LogPath(const std::wstring& step) const {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return logs_ + L"\\" + std::wstring(name.begin(), name.end()) + L"-" + step + L".log";
  }
  // A step's log, as text (Windows Installer writes it in the ANSI code
  // page or, asked to, in UTF-16).
  std::string LogText(const std::wstring& step) const {
    std::string bytes = ReadFileBytes(LogPath(step)).value_or("");
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
      std::string narrow;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
      return narrow;
    }
    return bytes;
  }

  // The system's restart, as far as installations go: Wine's wineboot
  // carries out the file renames that wait for it.
  static void Restart() {
    const auto done = RunChild(SystemFolder() + L"\\wineboot.exe", L"-r");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(*done, 0u);
  }

  // Holds the installed library loaded, as a running program of the product does.
  void HoldLibrary() {
    held_ = std::make_unique<InstalledLibrary>();
    ASSERT_TRUE(*held_);
  }
  void ReleaseLibrary() { held_.reset(); }

  // The user's own data made through the installed library, as the
  // product's programs make it: an action copied into the Local database on
  // its first read and edited there, a parameter of the user's, a quick menu.
  static void MakeUserData() {
    InstalledLibrary library;
    ASSERT_TRUE(library);
    const auto get = library.Export<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
    const auto set_text = library.Export<decltype(&velSetActionDataString)>("velSetActionDataString");
    const auto set_param = library.Export<decltype(&velSetParametersDword)>("velSetParametersDword");
    const auto write_menu = library.Export<decltype(&WriteVMenuData)>("WriteVMenuData");
    ASSERT_TRUE(get && set_text && set_param && write_menu);
    PadRegButtonData record = {};
    record.dwSize = PAD_REG_BUTTON_DATA_SIZE;
    record.padData.padButton.ulButtonOrdinal = 8549;
    ASSERT_EQ(get(1, L"Default", &record), S_OK);
    ASSERT_EQ(set_text(8549, 1, L"Default", L"Name", L"My display settings"), S_OK);
    ASSERT_EQ(set_param(1, L"ShowIconOnSystemTray", 0), ERROR_SUCCESS);
    auto menu = std::make_unique<VMenuData>();
    menu->dwNumEntries = 2;
    menu->dwLastUserActionID = 8549;
    menu->actionData[0].padData.padButton.ulButtonOrdinal = 8549;
    menu->actionData[1].padData.padButton.ulButtonOrdinal = 305;
    ASSERT_EQ(write_menu(menu.get()), ERROR_SUCCESS);
    ASSERT_TRUE(ReadString(HKEY_CURRENT_USER, kProductKey + L"\\Schemes\\Default\\8549", L"Name").has_value());
  }

  // The machine's own records, which the factory writes, not the package:
  // brand 5, a Grevik board; the bridge answers as the sample machine.
  void PlaySampleMachine() {
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProductKey, L"SystemBrand", 5), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"10D3"), ERROR_SUCCESS);
    SetReply(kKeyTable, Bytes("a901 08e0 ffff 6d20 3101 00"));
  }

  // After an uninstall: nothing of the package is left, wherever it was.
  void ExpectRemoved(const std::wstring& folder) {
    EXPECT_TRUE(InstalledReleases().empty());
    EXPECT_FALSE(FolderExists(folder)) << Narrow(folder);
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").has_value());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey + L"\\Schemes"));
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      EXPECT_FALSE(KeyExistsIn(view, kInstallEntry)) << view;
      EXPECT_FALSE(KeyExistsIn(view, L"Software\\Classes\\" + kTypeLibKey)) << view;
    }
    EXPECT_EQ(RegisteredTypeLibrary(), L"");
  }

  bool corvane_folder_existed_ = false;

 private:
  std::wstring logs_;
  std::unique_ptr<InstalledLibrary> held_;
};

TEST_F(Installer, InstallRecordsTheFolderAndTheVersionThatTheLibraryReads) {
  ASSERT_EQ(Install(kPackage, L"", L"install"), 0u);
  // The Samples feature is off by default.
  EXPECT_EQ(FilesIn(DefaultFolder()), kProductFiles);
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kVersion);
  EXPECT_EQ(InstalledReleases(), (std::vector<Release>{{kProductCode, kVersion}}));

  // Both records of the folder without a trailing backslash, so that the
  // "\" and file name the product's programs append name the file; the
  // library's uninstall entry hidden from Programs and Features.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), DefaultFolder());
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"InstallLocation").value_or(L"(none)"), DefaultFolder());
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"DisplayVersion").value_or(L"(none)"), kVersion);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kInstallEntry, L"SystemComponent").value_or(0), 1u);
  // In the 32-bit registry view: on 64-bit Windows, under Wow6432Node.
  const std::wstring wow_entry = L"Software\\Wow6432Node\\" + kInstallEntry.substr(9);
  if (IsWow64()) {
    EXPECT_TRUE(KeyExistsIn(KEY_WOW64_64KEY, L"Software\\Wow6432Node\\Corvane\\Corvane Vel"));
    EXPECT_FALSE(KeyExistsIn(KEY_WOW64_64KEY, kProductKey));
    EXPECT_TRUE(KeyExistsIn(KEY_WOW64_64KEY, wow_entry));
    EXPECT_FALSE(KeyExistsIn(KEY_WOW64_64KEY, kInstallEntry));
  } else {
    EXPECT_TRUE(KeyExistsIn(0, kProductKey));
    EXPECT_TRUE(KeyExistsIn(0, kInstallEntry));
  }
  EXPECT_EQ(RegisteredTypeLibrary(), Installed(L"VELSERVICE.dll"));
  EXPECT_TRUE(TypeLibraryLoads());

  // The library answers from them, first from the product key, then, without
  // it, from the uninstall entry.
  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Text("velGetTargetDir"), std::make_pair(0L, DefaultFolder()));
  EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kVersion));
  EXPECT_EQ(library.Export<decltype(&velIsUIApplicationSupported)>("velIsUIApplicationSupported")(), FALSE);
  vel::unique_hkey product;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey.c_str(), 0, KEY_SET_VALUE, product.put()), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteValueW(product.get(), L"InstalledLocation"), ERROR_SUCCESS);
  EXPECT_EQ(library.Text("velGetTargetDir"), std::make_pair(0L, DefaultFolder()));
}

TEST_F(Installer, ProgramsAndFeaturesShowsOneEntryWithTheProductsFields) {
  ASSERT_EQ(Install(kPackage, L"", L"install"), 0u);
  // Of the uninstall entries in either view, one is shown: the package's own.
  std::vector<std::wstring> shown;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    for (const std::wstring& key : {kInstallEntry, kUninstallRoot + kProductCode}) {
      if (ReadStringIn(view, key, L"DisplayName") && ReadStringIn(view, key, L"SystemComponent").value_or(L"0") != L"1") {
        shown.push_back(key);
      }
    }
  }
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());  // one key in both views on 32-bit Windows
  ASSERT_EQ(shown, std::vector<std::wstring>{kUninstallRoot + kProductCode});

  // Its fields, where the system keeps them (read in the 32-bit view, where
  // Wine writes a 32-bit package's entry, or the 64-bit one, where Windows does).
  const std::wstring entry = kUninstallRoot + kProductCode;
  auto field = [&](const wchar_t* name) {
    return ReadStringIn(KEY_WOW64_32KEY, entry, name).value_or(ReadStringIn(KEY_WOW64_64KEY, entry, name).value_or(L""));
  };
  EXPECT_EQ(field(L"DisplayName"), L"Corvane Vel");
  EXPECT_EQ(field(L"DisplayVersion"), kVersion);
  EXPECT_EQ(field(L"Publisher"), L"Corvane");
  EXPECT_EQ(field(L"Contact"), L"Corvane");
  EXPECT_NE(field(L"Comments").find(L"VEL Database Handler"), std::wstring::npos) << Narrow(field(L"Comments"));
  EXPECT_EQ(field(L"InstallLocation"), DefaultFolder());
  // The help link is the installed documentation's index.
  EXPECT_EQ(field(L"HelpLink"), In(DefaultFolder(), L"docs\\README.md"));
  EXPECT_TRUE(FileExists(field(L"HelpLink")));
  // The icon, kept by the system for the entry.
  wchar_t icon[MAX_PATH] = L"";
  DWORD length = MAX_PATH;
  ASSERT_EQ(::MsiGetProductInfoW(kProductCode.c_str(), INSTALLPROPERTY_PRODUCTICON, icon, &length), ERROR_SUCCESS);
  EXPECT_TRUE(FileExists(icon)) << Narrow(icon);
  // The size in kilobytes of the files installed. (Windows shows ARPSIZE as
  // EstimatedSize; Wine writes it as "Size" and EstimatedSize as 0.)
  ULONGLONG bytes = 0;
  for (const std::wstring& folder : {DefaultFolder(), In(DefaultFolder(), L"docs")}) {
    for (const std::wstring& name : FilesIn(folder)) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      ASSERT_TRUE(::GetFileAttributesExW(In(folder, name).c_str(), GetFileExInfoStandard, &data));
      bytes += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  const std::wstring size = field(L"EstimatedSize") != L"0" && !field(L"EstimatedSize").empty() ? field(L"EstimatedSize")
                                                                                                  : field(L"Size");
  EXPECT_EQ(size, std::to_wstring((bytes + 1023) / 1024));
}

TEST_F(Installer, EveryProgramAndLibraryInThePackagesCarriesTheVersionOfItsBlock) {
  // The packages' File tables: each program and library versioned, with the
  // package's version, and no hash kept for it (Windows Installer replaces
  // versioned files by their versions).
  for (const auto& [path, version] : {std::pair{kPackage, kVersion}, std::pair{kNextPackage, kNextVersion},
                                      std::pair{kRebuildPackage, kRebuildVersion}}) {
    SCOPED_TRACE(Narrow(path));
    Package package(InBuild(path));
    ASSERT_TRUE(package);
    EXPECT_EQ(package.Property(L"ProductVersion"), version);
    size_t programs = 0;
    for (const auto& row : package.Rows(L"SELECT `File`, `FileName`, `Version`, `Language` FROM `File`", 4)) {
      const std::wstring& name = row[1];
      const std::wstring extension = name.size() > 4 ? name.substr(name.size() - 4) : L"";
      if (_wcsicmp(extension.c_str(), L".dll") != 0 && _wcsicmp(extension.c_str(), L".exe") != 0) continue;
      ++programs;
      EXPECT_EQ(row[2], version) << Narrow(name);
      EXPECT_EQ(row[3], L"1033") << Narrow(name);
    }
    EXPECT_EQ(programs, AllFiles().size());
    for (const auto& row : package.Rows(L"SELECT `File_` FROM `MsiFileHash`", 1)) {
      EXPECT_EQ(row[0].compare(0, 4, L"Doc_"), 0) << "a hash of " << Narrow(row[0]);
    }
    // The custom actions' library, which the package carries in its Binary table.
    TempDir temp;
    const std::wstring setup = temp.path() + L"\\VelSetup.dll";
    ASSERT_TRUE(package.SaveBinary(L"VelSetup", setup));
    EXPECT_EQ(FileVersion(setup), version);
  }

  // The files installed carry, in their blocks, the versions the File table gives.
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  Package package(InBuild(kPackage));
  for (const auto& row : package.Rows(L"SELECT `FileName`, `Version` FROM `File`", 2)) {
    if (row[1].empty()) continue;
    EXPECT_EQ(FileVersion(Installed(row[0])), row[1]) << Narrow(row[0]);
  }
}

TEST_F(Installer, ReleasesTakeProductCodesFromTheFirstThreeNumbersOfTheirVersion) {
  Package release(InBuild(kPackage));
  Package next(InBuild(kNextPackage));
  Package rebuild(InBuild(kRebuildPackage));
  ASSERT_TRUE(release && next && rebuild);
  EXPECT_EQ(release.Property(L"ProductCode"), kProductCode);
  EXPECT_EQ(next.Property(L"ProductCode"), kNextProductCode);
  EXPECT_NE(kProductCode, kNextProductCode);
  // The fourth number is none that Windows Installer compares.
  EXPECT_EQ(rebuild.Property(L"ProductCode"), kProductCode);
  for (const Package* package : {&release, &next, &rebuild}) {
    EXPECT_EQ(package->Property(L"UpgradeCode"), vel::host::kUpgradeCode);
    EXPECT_NE(package->Property(L"ProductCode"), kInstallEntry.substr(kUninstallRoot.size()));
  }
}

TEST_F(Installer, SamplesMakeAnInstallationThatTheDoctorFindsWell) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  EXPECT_EQ(FilesIn(DefaultFolder()), AllFiles());
  // The sample Global action database: the 86 actions of the sample product.
  EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, kProductKey + L"\\Schemes\\Default"), 86u);
  const std::wstring action = kProductKey + L"\\Schemes\\Default\\8549";
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"Name").value_or(L""), L"Display settings");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"AssignmentDisplay").value_or(L""), L"Quick menu");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"szActionDll").value_or(L""), L"HOTOPS.DLL");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, action, L"HelpId").value_or(0), 0x2165u);

  PlaySampleMachine();
  const auto doctor = RunCapture(Installed(L"velctl.exe"), L"doctor");
  ASSERT_TRUE(doctor.has_value());
  EXPECT_EQ(doctor->exit_code, 0u) << doctor->out << doctor->err;

  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Export<decltype(&velIsUIApplicationSupported)>("velIsUIApplicationSupported")(), TRUE);
  // A press goes to the sample library installed under the name its record gives.
  const auto press = library.Export<decltype(&crvExecAction)>("crvExecAction");
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press(PadButtonData{8549, 1}), S_OK);
}

TEST_F(Installer, VelctlAndTheDoctorFindTheInstalledReleaseAndNameItsRepair) {
  ASSERT_EQ(Install(kNextPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  const auto install = RunCapture(Installed(L"velctl.exe"), L"install");
  ASSERT_TRUE(install.has_value());
  EXPECT_NE(install->out.find("Package: " + Narrow(kNextProductCode) + ", version " + Narrow(kNextVersion) +
                              " (Windows Installer)\r\n"),
            std::string::npos)
      << install->out;
  PlaySampleMachine();
  const auto well = RunCapture(Installed(L"velctl.exe"), L"doctor");
  ASSERT_TRUE(well.has_value());
  EXPECT_EQ(well->exit_code, 0u) << well->out;
  EXPECT_NE(well->out.find("ok       Package " + Narrow(kNextProductCode) + " (" + Narrow(kNextVersion) + ")"),
            std::string::npos)
      << well->out;

  // The version the library reads changed by hand (the older one an
  // earlier, mixed installation would have left): the doctor says so, and
  // its mend, run as it stands, puts the installation right.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kInstallEntry, L"DisplayVersion", kVersion), ERROR_SUCCESS);
  const auto mixed = RunCapture(Installed(L"velctl.exe"), L"--json doctor");
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->exit_code, 1u) << mixed->out;
  const std::string mend = "repair the package: msiexec /i " + Narrow(kNextProductCode) +
                           " REINSTALL=ALL REINSTALLMODE=omus /qn";
  ASSERT_NE(mixed->out.find(mend), std::string::npos) << mixed->out;
  EXPECT_EQ(Msiexec(L"/i " + kNextProductCode + L" REINSTALL=ALL REINSTALLMODE=omus", L"the-doctors-mend"), 0u);
  const auto mended = RunCapture(Installed(L"velctl.exe"), L"doctor");
  ASSERT_TRUE(mended.has_value());
  EXPECT_EQ(mended->exit_code, 0u) << mended->out;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"DisplayVersion").value_or(L"(none)"), kNextVersion);
}

TEST_F(Installer, RepairPutsBackWhatWasRemoved) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  const std::string installed = InstallState();
  const auto library_bytes = ReadFileBytes(Installed(L"VELSERVICE.dll"));
  ASSERT_TRUE(library_bytes.has_value());
  struct Damage {
    const wchar_t* name;
    void (*apply)();
  };
  const Damage damages[] = {
      {L"library", [] { ASSERT_TRUE(::DeleteFileW(Installed(L"VELSERVICE.dll").c_str())); }},
      {L"sample-library", [] { ASSERT_TRUE(::DeleteFileW(Installed(L"HOTOPS.DLL").c_str())); }},
      {L"folder-record",
       [] {
         vel::unique_hkey product;
         ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey.c_str(), 0, KEY_SET_VALUE, product.put()),
                   ERROR_SUCCESS);
         ASSERT_EQ(::RegDeleteValueW(product.get(), L"InstalledLocation"), ERROR_SUCCESS);
       }},
      {L"type-library", [] { ASSERT_EQ(::RegDeleteTreeW(HKEY_CLASSES_ROOT, kTypeLibKey.c_str()), ERROR_SUCCESS); }},
      {L"install-entry",
       [] { ASSERT_EQ(::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kInstallEntry.c_str()), ERROR_SUCCESS); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(Narrow(damage.name));
    damage.apply();
    ASSERT_FALSE(SameState(InstallState(), installed));
    EXPECT_EQ(Msiexec(L"/i " + kProductCode + L" " + kRepair, std::wstring(L"repair-") + damage.name), 0u);
    EXPECT_TRUE(SameState(InstallState(), installed));
  }
  EXPECT_TRUE(ReadFileBytes(Installed(L"VELSERVICE.dll")) == library_bytes) << "the library came back changed";
}

TEST_F(Installer, UninstallRemovesWhatItMadeAndLeavesTheUsersData) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  MakeUserData();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1), ERROR_SUCCESS);
  const std::string user_data = UserData();

  ASSERT_EQ(Msiexec(L"/x " + kProductCode, L"uninstall"), 0u);
  ExpectRemoved(DefaultFolder());
  EXPECT_EQ(FolderExists(CorvaneFolder()), corvane_folder_existed_);
  // Per-user data stays, as with every Windows program; so does the switch.
  EXPECT_EQ(UserData(), user_data);
  // The doctor (the build's velctl) says so and checks nothing else.
  const ChildResult doctor = Velctl(L"doctor");
  EXPECT_EQ(doctor.exit_code, 1u);
  EXPECT_NE(doctor.out.find("The product is not installed"), std::string::npos) << doctor.out;
  EXPECT_NE(doctor.out.find("1 problem found."), std::string::npos) << doctor.out;

  // A second removal: the product is unknown, and nothing changes.
  const std::string removed = InstallState();
  EXPECT_EQ(Msiexec(L"/x " + kProductCode, L"uninstall-again"), kUnknownProduct);
  EXPECT_TRUE(SameState(InstallState(), removed));
}

TEST_F(Installer, OnePlainInstallUpgradesKeepingTheUsersDataTheSwitchAndTheFeatures) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  MakeUserData();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1), ERROR_SUCCESS);
  const std::string user_data = UserData();

  // The same line as a first installation: the earlier release goes, whole.
  ASSERT_EQ(Install(kNextPackage, L"", L"upgrade"), 0u);
  EXPECT_EQ(InstalledReleases(), (std::vector<Release>{{kNextProductCode, kNextVersion}}));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"DisplayVersion").value_or(L"(none)"), kNextVersion);
  EXPECT_EQ(FilesIn(DefaultFolder()), AllFiles());  // the Samples feature stays installed
  EXPECT_TRUE(AllAtVersion(DefaultFolder(), kNextVersion));
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), DefaultFolder());
  EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, kProductKey + L"\\Schemes\\Default"), 86u);
  EXPECT_EQ(RegisteredTypeLibrary(), Installed(L"VELSERVICE.dll"));
  {
    InstalledLibrary library;
    ASSERT_TRUE(library);
    EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kNextVersion));
  }
  EXPECT_EQ(UserData(), user_data);
  // The doctor finds the folder and the version well.
  const auto doctor = RunCapture(Installed(L"velctl.exe"), L"doctor");
  ASSERT_TRUE(doctor.has_value());
  EXPECT_NE(doctor->out.find("ok       Install folder " + Narrow(DefaultFolder())), std::string::npos) << doctor->out;
  EXPECT_NE(doctor->out.find("ok       Version " + Narrow(kNextVersion)), std::string::npos) << doctor->out;

  // And the upgraded product uninstalls whole.
  ASSERT_EQ(Msiexec(L"/x " + kNextProductCode, L"uninstall"), 0u);
  ExpectRemoved(DefaultFolder());
  EXPECT_EQ(UserData(), user_data);
}

TEST_F(Installer, ADowngradeIsRefusedAndLeavesTheLaterReleaseWhole) {
  ASSERT_EQ(Install(kNextPackage, L"ADDLOCAL=ALL", L"install-next"), 0u);
  const std::string later = InstallState();

  EXPECT_EQ(Install(kPackage, L"", L"downgrade"), kInstallFailure);
  const std::string log = LogText(L"downgrade");
  EXPECT_NE(log.find("A later version of Corvane Vel is already installed (" + Narrow(kNextVersion) + ", " +
                     Narrow(kNextProductCode) + ")"),
            std::string::npos)
      << Narrow(LogPath(L"downgrade"));
  EXPECT_TRUE(SameState(InstallState(), later));
  // The doctor finds the later release well.
  PlaySampleMachine();
  const auto doctor = RunCapture(Installed(L"velctl.exe"), L"doctor");
  ASSERT_TRUE(doctor.has_value());
  EXPECT_EQ(doctor->exit_code, 0u) << doctor->out << doctor->err;
  EXPECT_NE(doctor->out.find("Version " + Narrow(kNextVersion)), std::string::npos) << doctor->out;

  ASSERT_EQ(Msiexec(L"/x " + kNextProductCode, L"uninstall"), 0u);
  ExpectRemoved(DefaultFolder());
}

TEST_F(Installer, ThePackageOverItsOwnReleaseChangesNothing) {
  // The same release again (an endpoint manager runs the install line once
  // more) is done; a rebuild differing only in the fourth number is the same
  // release to Windows Installer, which refuses it as another version.
  struct Case {
    const wchar_t* step;
    const std::wstring* package;
    DWORD answer;
  };
  const Case cases[] = {{L"same-package", &kPackage, 0}, {L"rebuild", &kRebuildPackage, kOtherVersionInstalled}};
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  const std::string installed = InstallState();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.step));
    EXPECT_EQ(Install(*c.package, L"", c.step), c.answer);
    EXPECT_TRUE(SameState(InstallState(), installed));
  }
  ASSERT_EQ(Msiexec(L"/x " + kProductCode, L"uninstall"), 0u);
  ExpectRemoved(DefaultFolder());
}

TEST_F(Installer, AChosenFolderIsUsedRecordedKeptAndRemoved) {
  // INSTALLFOLDER, or TARGETDIR alone, chooses the folder; the name holds spaces.
  for (const wchar_t* property : {L"INSTALLFOLDER", L"TARGETDIR"}) {
    SCOPED_TRACE(Narrow(property));
    const std::wstring step = property;
    ASSERT_EQ(Install(kPackage, std::wstring(property) + L"=" + Quoted(kChosenFolder) + L" ADDLOCAL=ALL",
                      step + L"-install"),
              0u);
    EXPECT_EQ(FilesIn(kChosenFolder), AllFiles());
    EXPECT_FALSE(FolderExists(DefaultFolder()));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), kChosenFolder);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"InstallLocation").value_or(L"(none)"), kChosenFolder);
    wchar_t location[MAX_PATH] = L"";
    DWORD length = MAX_PATH;
    ASSERT_EQ(::MsiGetProductInfoW(kProductCode.c_str(), INSTALLPROPERTY_INSTALLLOCATION, location, &length),
              static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(std::wstring(location), kChosenFolder);  // Programs and Features' entry
    EXPECT_EQ(RegisteredTypeLibrary(), In(kChosenFolder, L"VELSERVICE.dll"));
    // velctl and a press work from there.
    PlaySampleMachine();
    const auto install = RunCapture(In(kChosenFolder, L"velctl.exe"), L"install");
    ASSERT_TRUE(install.has_value());
    EXPECT_EQ(install->exit_code, 0u) << install->out << install->err;
    EXPECT_NE(install->out.find("Install folder: " + Narrow(kChosenFolder) + "\r\n"), std::string::npos)
        << install->out;
    const auto press = RunCapture(In(kChosenFolder, L"velctl.exe"), L"press 8549");
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(press->exit_code, 0u) << press->out << press->err;

    // The upgrade stays there, a repair puts a file back there.
    ASSERT_EQ(Install(kNextPackage, L"", step + L"-upgrade"), 0u);
    EXPECT_EQ(FilesIn(kChosenFolder), AllFiles());
    EXPECT_TRUE(AllAtVersion(kChosenFolder, kNextVersion));
    EXPECT_FALSE(FolderExists(DefaultFolder()));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), kChosenFolder);
    ASSERT_TRUE(::DeleteFileW(In(kChosenFolder, L"velctl.exe").c_str()));
    ASSERT_EQ(Msiexec(L"/i " + kNextProductCode + L" " + kRepair, step + L"-repair"), 0u);
    EXPECT_EQ(FileVersion(In(kChosenFolder, L"velctl.exe")), kNextVersion);
    EXPECT_FALSE(FolderExists(DefaultFolder()));

    ASSERT_EQ(Msiexec(L"/x " + kNextProductCode, step + L"-uninstall"), 0u);
    ExpectRemoved(kChosenFolder);
  }
}

TEST_F(Installer, AFolderTheLibraryCannotUseIsRefused) {
  const std::string before = InstallState();
  struct Case {
    const wchar_t* step;
    std::wstring folder;
  };
  const Case cases[] = {
      {L"relative", L"Apps\\Vel"},
      {L"drive-root", L"C:\\"},
      // The library reads at most 129 characters of the recorded folder.
      {L"too-long", L"C:\\" + std::wstring(127, L'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.step));
    EXPECT_EQ(Install(kPackage, L"INSTALLFOLDER=" + Quoted(c.folder), c.step), kInstallFailure);
    EXPECT_NE(LogText(c.step).find("Corvane Vel cannot be installed into the folder"), std::string::npos)
        << Narrow(LogPath(c.step));
    EXPECT_TRUE(SameState(InstallState(), before));
  }
  // 129 characters are recorded whole, and read back.
  const std::wstring longest = L"C:\\" + std::wstring(126, L'v');
  ASSERT_EQ(Install(kPackage, L"INSTALLFOLDER=" + Quoted(longest), L"longest"), 0u);
  {
    InstalledLibrary library(longest);
    ASSERT_TRUE(library);
    EXPECT_EQ(library.Text("velGetTargetDir"), std::make_pair(0L, longest));
  }
  ASSERT_EQ(Msiexec(L"/x " + kProductCode, L"uninstall"), 0u);
  ExpectRemoved(longest);
}

TEST_F(Installer, UninstallAfterTheFolderWasDeletedByHandRemovesEveryRecord) {
  // After an install, an upgrade and a chosen folder alike.
  struct Case {
    const wchar_t* step;
    std::wstring folder;
    std::vector<std::pair<std::wstring, std::wstring>> installs;  // package, properties
    std::wstring product_code;
  };
  const Case cases[] = {
      {L"installed", DefaultFolder(), {{kPackage, L"ADDLOCAL=ALL"}}, kProductCode},
      {L"upgraded", DefaultFolder(), {{kPackage, L"ADDLOCAL=ALL"}, {kNextPackage, L""}}, kNextProductCode},
      {L"chosen", kChosenFolder, {{kPackage, L"ADDLOCAL=ALL INSTALLFOLDER=" + Quoted(kChosenFolder)}}, kProductCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.step));
    for (size_t i = 0; i < c.installs.size(); ++i) {
      ASSERT_EQ(Install(c.installs[i].first, c.installs[i].second, c.step + std::to_wstring(i) + L"-install"), 0u);
    }
    ASSERT_EQ(RegisteredTypeLibrary(), In(c.folder, L"VELSERVICE.dll"));
    DeleteTree(c.folder);
    ASSERT_FALSE(FolderExists(c.folder));
    EXPECT_EQ(Msiexec(L"/x " + c.product_code, std::wstring(c.step) + L"-uninstall"), 0u);
    ExpectRemoved(c.folder);
  }
}

TEST_F(Installer, APerUserRequestIsRefused) {
  const std::string before = InstallState();
  for (const wchar_t* properties : {L"ALLUSERS=\"\"", L"ALLUSERS=2 MSIINSTALLPERUSER=1"}) {
    SCOPED_TRACE(Narrow(properties));
    const std::wstring step = properties[9] == L'"' ? L"all-users-empty" : L"per-user";
    EXPECT_EQ(Install(kPackage, properties, step), kInstallFailure);
    EXPECT_NE(LogText(step).find("Corvane Vel is installed for the whole machine only"), std::string::npos)
        << Narrow(LogPath(step));
    EXPECT_TRUE(SameState(InstallState(), before));
  }
  // ALLUSERS=2 alone is a per-machine installation for an administrator.
  ASSERT_EQ(Install(kPackage, L"ALLUSERS=2", L"all-users-2"), 0u);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), DefaultFolder());
  wchar_t version[64] = L"";
  DWORD length = 64;
  EXPECT_EQ(::MsiGetProductInfoExW(kProductCode.c_str(), nullptr, MSIINSTALLCONTEXT_MACHINE,
                                   INSTALLPROPERTY_VERSIONSTRING, version, &length),
            static_cast<UINT>(ERROR_SUCCESS));
  EXPECT_STREQ(version, kVersion.c_str());
}

TEST_F(Installer, TheLogFolderGetsItsAccessListAndStaysOnlyWithALog) {
  // Where the file system keeps security descriptors, the folder's owner and
  // access list are compared with kLogFolderSddl's; under Wine, which keeps
  // none, the package's own account of what it did stands for them, and
  // setup_rules_tests checks the comparison and the correction themselves
  // (and the refusal of a junction or mount point, which Wine cannot make).
  const bool compare = FoldersKeepTheirSecurity();
  const std::wstring folder = LogFolder();
  const std::wstring wanted = WantedLogFolderSecurity();
  ASSERT_NE(wanted.find(L"O:BAD:P"), std::wstring::npos) << Narrow(wanted);
  struct Case {
    const wchar_t* step;
    void (*arrange)(const std::wstring& folder);
    const char* done;  // what the package says it did (a folder made here has Wine's owner and access list)
  };
  const Case cases[] = {
      {L"absent", [](const std::wstring&) {}, "made with its access list"},
      // Made before the product, by an earlier version or by any user: the
      // folder above's inherited access list.
      {L"made-plain", [](const std::wstring& f) { ASSERT_TRUE(::CreateDirectoryW(f.c_str(), nullptr)); },
       "had another owner or access list; it has the package's now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.step));
    DeleteTree(folder);
    c.arrange(folder);
    const std::wstring step = std::wstring(c.step) + L"-install";
    ASSERT_EQ(Install(kPackage, L"", step), 0u);
    ASSERT_TRUE(FolderExists(folder));
    EXPECT_NE(LogText(step).find("VelPrepareLogFolder: " + Narrow(folder) + " " + c.done), std::string::npos)
        << Narrow(LogPath(step));
    if (compare) {
      EXPECT_EQ(FolderSecurity(folder), wanted);
    }
    // Empty, it goes with the product.
    ASSERT_EQ(Msiexec(L"/x " + kProductCode, std::wstring(c.step) + L"-uninstall"), 0u);
    EXPECT_FALSE(FolderExists(folder));
  }

  // With a log in it, it stays, the log untouched.
  ASSERT_EQ(Install(kPackage, L"", L"with-log-install"), 0u);
  ASSERT_TRUE(WriteFileBytes(folder + L"\\VELSERVICE.log", "12:00:00 01/02/2027  an entry\r\n"));
  ASSERT_EQ(Msiexec(L"/x " + kProductCode, L"with-log-uninstall"), 0u);
  EXPECT_EQ(ReadFileBytes(folder + L"\\VELSERVICE.log").value_or(""), "12:00:00 01/02/2027  an entry\r\n");
  if (compare) {
    EXPECT_EQ(FolderSecurity(folder), wanted);
  }
  // An upgrade and a repair find it there and keep it.
  ASSERT_EQ(Install(kPackage, L"", L"with-log-reinstall"), 0u);
  ASSERT_EQ(Install(kNextPackage, L"", L"with-log-upgrade"), 0u);
  ASSERT_EQ(Msiexec(L"/i " + kNextProductCode + L" " + kRepair, L"with-log-repair"), 0u);
  ASSERT_EQ(Msiexec(L"/x " + kNextProductCode, L"with-log-uninstall-next"), 0u);
  EXPECT_EQ(ReadFileBytes(folder + L"\\VELSERVICE.log").value_or(""), "12:00:00 01/02/2027  an entry\r\n");

  // A file in its place is refused, and changes nothing.
  DeleteTree(folder);
  ASSERT_TRUE(WriteFileBytes(folder, "not a folder"));
  const std::string before = InstallState();
  EXPECT_EQ(Install(kPackage, L"", L"file-install"), kInstallFailure);
  EXPECT_NE(LogText(L"file-install").find("that is not a plain folder"), std::string::npos)
      << Narrow(LogPath(L"file-install"));
  EXPECT_TRUE(SameState(InstallState(), before));
  EXPECT_EQ(ReadFileBytes(folder).value_or(""), "not a folder");
  ::DeleteFileW(folder.c_str());
}

TEST_F(Installer, UpgradeOverARunningProgramFinishesAtTheRestart) {
  ASSERT_EQ(Install(kPackage, L"", L"install"), 0u);
  HoldLibrary();

  // The library in use cannot be replaced now: the installer places the new
  // one beside it, has the system rename it at the next restart and says so.
  ASSERT_EQ(Install(kNextPackage, L"", L"upgrade-held"), kRebootRequired);
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kVersion);
  // The held file's replacement: a file in the same folder, carrying the
  // next version, takes the library's name.
  std::wstring replacement;
  for (const auto& [from, to] : PendingRenames()) {
    if (InInstallFolder(from) && !NamesLibrary(from) && NamesLibrary(to)) replacement = DosPath(from);
  }
  ASSERT_FALSE(replacement.empty()) << "no replacement of the library waits for the restart";
  EXPECT_EQ(FileVersion(replacement), kNextVersion);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kInstallEntry, L"DisplayVersion").value_or(L"(none)"), kNextVersion);
  EXPECT_EQ(InstalledReleases(), (std::vector<Release>{{kNextProductCode, kNextVersion}}));

  ReleaseLibrary();
  Restart();
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kNextVersion);
  EXPECT_EQ(FilesIn(DefaultFolder()), kProductFiles);
  for (const auto& rename : PendingRenames()) EXPECT_FALSE(InInstallFolder(rename.first)) << Narrow(rename.first);
  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kNextVersion));
}

} // namespace
} // namespace vel::test
