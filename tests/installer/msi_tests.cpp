// The product installed, repaired, upgraded and removed by msiexec from its
// Windows Installer package, and what each step leaves: the install folder
// and version the library reads, the type library registration, the Samples
// feature, the user's data and the machine's logging switch. Every case
// starts and ends with the product removed (also when a case fails midway);
// every msiexec run keeps its verbose log in build/installer/logs/ARCH/.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge_fixture.h"
#include "common/owners.h"
#include "velservice.h"
#include "vel_test.h"

namespace vel::test {
namespace {

constexpr wchar_t kProductCode[] = L"{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
const std::wstring kProductKey = L"Software\\Corvane\\Corvane Vel";
const std::wstring kUninstallKey = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                                   kProductCode;
const std::wstring kLogKey = L"Software\\crvLog";
const std::wstring kTypeLibKey = L"TypeLib\\{B5438A6A-5EDD-4A21-B657-5AE5D896E971}";
constexpr GUID kLibId = {0xB5438A6A, 0x5EDD, 0x4A21, {0xB6, 0x57, 0x5A, 0xE5, 0xD8, 0x96, 0xE9, 0x71}};

// msiexec's answers (Windows Installer's error codes).
constexpr DWORD kUnknownProduct = 1605;         // ERROR_UNKNOWN_PRODUCT
constexpr DWORD kOtherVersionInstalled = 1638;  // ERROR_PRODUCT_VERSION
constexpr DWORD kRebootRequired = 3010;         // ERROR_SUCCESS_REBOOT_REQUIRED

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

// Where the package installs: Program Files of 32-bit programs, which on
// 32-bit Windows is plain Program Files.
std::wstring InstallFolder() {
  return IsWow64() ? L"C:\\Program Files (x86)\\Corvane\\Vel" : L"C:\\Program Files\\Corvane\\Vel";
}
std::wstring CorvaneFolder() { return InstallFolder().substr(0, InstallFolder().find_last_of(L'\\')); }
std::wstring Installed(const std::wstring& name) { return InstallFolder() + L"\\" + name; }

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

// Where the type library's registration names its file; empty when it is not registered.
std::wstring RegisteredTypeLibrary() {
  BSTR path = nullptr;
  if (FAILED(::QueryPathOfRegTypeLib(kLibId, 1, 0, 0, &path))) return L"";
  std::wstring text(path, ::SysStringLen(path));
  ::SysFreeString(path);
  return text.c_str();  // without the terminator some registrations count
}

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
  const std::wstring folder = InstallFolder() + L"\\";
  return _wcsnicmp(DosPath(path).c_str(), folder.c_str(), folder.size()) == 0;
}

bool NamesLibrary(const std::wstring& path) {
  return _wcsicmp(DosPath(path).c_str(), Installed(L"VELSERVICE.dll").c_str()) == 0;
}

// VELSERVICE.dll of the install folder, loaded by its full path, as the
// product's programs there load it.
class InstalledLibrary {
 public:
  InstalledLibrary()
      : module_(::LoadLibraryExW(Installed(L"VELSERVICE.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}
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

// The user's data and the machine's logging switch, as text.
std::string UserData() {
  std::string text;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    text += RegistryText(HKEY_CURRENT_USER, L"Software\\Corvane", view);
    text += RegistryText(HKEY_LOCAL_MACHINE, kLogKey, view);
  }
  return text;
}

// Everything the product and its package may touch, as text: the product's
// keys, the uninstall entry and the type library registration in both
// views, and the install folder's files.
std::string InstallState() {
  std::string text = UserData();
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    for (const std::wstring& key : {std::wstring(L"Software\\Corvane"), std::wstring(L"Software\\Wow6432Node\\Corvane"),
                                    kUninstallKey, L"Software\\Wow6432Node\\" + kUninstallKey.substr(9),
                                    L"Software\\Classes\\" + kTypeLibKey}) {
      text += RegistryText(HKEY_LOCAL_MACHINE, key, view);
    }
  }
  for (const std::wstring& name : FilesIn(InstallFolder())) {
    text += Narrow(name) + " " + Narrow(FileVersion(Installed(name))) + "\n";
  }
  return text;
}

// Each case starts with the product not installed and removes it at the
// end. The stand-in bridge is registered for the length of a case, so that
// the doctor can check an installation whole.
class Installer : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    logs_ = InBuild(L"installer\\logs\\") + Arch();
    ::CreateDirectoryW(InBuild(L"installer\\logs").c_str(), nullptr);
    ::CreateDirectoryW(logs_.c_str(), nullptr);
    // A case that ended midway in an earlier run may have left it installed.
    Msiexec(L"/x " + std::wstring(kProductCode), L"setup-remove");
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
    Msiexec(L"/x " + std::wstring(kProductCode), L"teardown-remove");
    BridgeTest::TearDown();
  }

  // Runs msiexec with the arguments, without a user interface, logging every
  // detail into the log of this step; returns msiexec's answer.
  DWORD Msiexec(const std::wstring& arguments, const std::wstring& step) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::wstring log = logs_ + L"\\" + std::wstring(name.begin(), name.end()) + L"-" + step + L".log";
    const auto answer =
        RunChild(SystemFolder() + L"\\msiexec.exe", arguments + L" /qn /l*v " + Quoted(log), nullptr, 180000);
    EXPECT_TRUE(answer.has_value()) << "msiexec " << Narrow(arguments) << " did not run or did not end";
    return answer.value_or(0xFFFFFFFFu);
  }
  DWORD Install(const std::wstring& package, const std::wstring& properties, const std::wstring& step) {
    return Msiexec(L"/i " + Quoted(InBuild(package)) + (properties.empty() ? L"" : L" " + properties), step);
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

  bool corvane_folder_existed_ = false;

 private:
  std::wstring logs_;
  std::unique_ptr<InstalledLibrary> held_;
};

// The package versions: this build's and the next one's.
const std::wstring kPackage = VEL_MSI;
const std::wstring kNextPackage = VEL_NEXT_MSI;
const std::wstring kVersion = VEL_VERSION;
const std::wstring kNextVersion = VEL_NEXT_VERSION;
const std::wstring kMinorUpgrade = L"REINSTALL=ALL REINSTALLMODE=vomus";
const std::wstring kRepair = L"REINSTALL=ALL REINSTALLMODE=omus";

TEST_F(Installer, InstallRecordsTheFolderAndTheVersionThatTheLibraryReads) {
  ASSERT_EQ(Install(kPackage, L"", L"install"), 0u);
  // The Samples feature is off by default.
  EXPECT_EQ(FilesIn(InstallFolder()), kProductFiles);
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kVersion);

  // Both records of the folder without a trailing backslash, so that the
  // "\" and file name the product's programs append name the file.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), InstallFolder());
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation").value_or(L"(none)"), InstallFolder());
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L"(none)"), kVersion);
  // In the 32-bit registry view: on 64-bit Windows, under Wow6432Node.
  const std::wstring wow_uninstall = L"Software\\Wow6432Node\\" + kUninstallKey.substr(9);
  if (IsWow64()) {
    EXPECT_TRUE(KeyExistsIn(KEY_WOW64_64KEY, L"Software\\Wow6432Node\\Corvane\\Corvane Vel"));
    EXPECT_FALSE(KeyExistsIn(KEY_WOW64_64KEY, kProductKey));
    EXPECT_TRUE(KeyExistsIn(KEY_WOW64_64KEY, wow_uninstall));
    EXPECT_FALSE(KeyExistsIn(KEY_WOW64_64KEY, kUninstallKey));
  } else {
    EXPECT_TRUE(KeyExistsIn(0, kProductKey));
    EXPECT_TRUE(KeyExistsIn(0, kUninstallKey));
  }
  EXPECT_EQ(RegisteredTypeLibrary(), Installed(L"VELSERVICE.dll"));

  // The library answers from them, first from the product key, then, without
  // it, from the uninstall entry.
  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Text("velGetTargetDir"), std::make_pair(0L, InstallFolder()));
  EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kVersion));
  EXPECT_EQ(library.Export<decltype(&velIsUIApplicationSupported)>("velIsUIApplicationSupported")(), FALSE);
  vel::unique_hkey product;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey.c_str(), 0, KEY_SET_VALUE, product.put()), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteValueW(product.get(), L"InstalledLocation"), ERROR_SUCCESS);
  EXPECT_EQ(library.Text("velGetTargetDir"), std::make_pair(0L, InstallFolder()));
}

TEST_F(Installer, SamplesMakeAnInstallationThatTheDoctorFindsWell) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  EXPECT_EQ(FilesIn(InstallFolder()), AllFiles());
  // The sample Global action database: the 86 actions of the sample product.
  EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, kProductKey + L"\\Schemes\\Default"), 86u);
  const std::wstring action = kProductKey + L"\\Schemes\\Default\\8549";
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"Name").value_or(L""), L"Display settings");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"AssignmentDisplay").value_or(L""), L"Quick menu");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, action, L"szActionDll").value_or(L""), L"HOTOPS.DLL");
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, action, L"HelpId").value_or(0), 0x2165u);

  // The machine's own records, which the factory writes, not the package:
  // brand 5, a Grevik board; the bridge answers as the sample machine.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProductKey, L"SystemBrand", 5), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"10D3"), ERROR_SUCCESS);
  SetReply(kKeyTable, Bytes("a901 08e0 ffff 6d20 3101 00"));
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
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(Narrow(damage.name));
    damage.apply();
    ASSERT_NE(InstallState(), installed);
    // The repair of msiexec /f (its default, omus) as properties: Wine's
    // msiexec does not carry out /f ("Product code treatment not implemented
    // yet", answer 1), Windows Installer takes both.
    EXPECT_EQ(Msiexec(L"/i " + std::wstring(kProductCode) + L" " + kRepair, std::wstring(L"repair-") + damage.name),
              0u);
    EXPECT_EQ(InstallState(), installed);
  }
  EXPECT_TRUE(ReadFileBytes(Installed(L"VELSERVICE.dll")) == library_bytes) << "the library came back changed";
}

TEST_F(Installer, UninstallRemovesWhatItMadeAndLeavesTheUsersData) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  MakeUserData();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1), ERROR_SUCCESS);
  const std::string user_data = UserData();

  ASSERT_EQ(Msiexec(L"/x " + std::wstring(kProductCode), L"uninstall"), 0u);
  EXPECT_FALSE(FolderExists(InstallFolder()));
  EXPECT_EQ(FolderExists(CorvaneFolder()), corvane_folder_existed_);
  EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").has_value());
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey + L"\\Schemes"));
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    EXPECT_FALSE(KeyExistsIn(view, kUninstallKey)) << view;
    EXPECT_FALSE(KeyExistsIn(view, L"Software\\Classes\\" + kTypeLibKey)) << view;
  }
  EXPECT_EQ(RegisteredTypeLibrary(), L"");
  // Per-user data stays, as with every Windows program; so does the switch.
  EXPECT_EQ(UserData(), user_data);
  // The doctor (the build's velctl) says so and checks nothing else.
  const ChildResult doctor = Velctl(L"doctor");
  EXPECT_EQ(doctor.exit_code, 1u);
  EXPECT_NE(doctor.out.find("The product is not installed"), std::string::npos) << doctor.out;
  EXPECT_NE(doctor.out.find("1 problem found."), std::string::npos) << doctor.out;

  // A second removal: the product is unknown, and nothing changes.
  const std::string removed = InstallState();
  EXPECT_EQ(Msiexec(L"/x " + std::wstring(kProductCode), L"uninstall-again"), kUnknownProduct);
  EXPECT_EQ(InstallState(), removed);
}

TEST_F(Installer, UpgradeKeepsTheUsersDataAndTheLoggingSwitch) {
  ASSERT_EQ(Install(kPackage, L"ADDLOCAL=ALL", L"install"), 0u);
  MakeUserData();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kLogKey, L"Settings", 1), ERROR_SUCCESS);
  const std::string user_data = UserData();
  const std::string before = InstallState();

  // The next version's package has the same ProductCode, so Windows
  // Installer takes it only as a minor upgrade; asked for a first install it
  // answers that another version is installed, and changes nothing.
  EXPECT_EQ(Install(kNextPackage, L"", L"upgrade-without-reinstall"), kOtherVersionInstalled);
  EXPECT_EQ(InstallState(), before);

  ASSERT_EQ(Install(kNextPackage, kMinorUpgrade, L"upgrade"), 0u);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L"(none)"), kNextVersion);
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kNextVersion);
  EXPECT_EQ(FilesIn(InstallFolder()), AllFiles());  // the Samples feature stays installed
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation").value_or(L"(none)"), InstallFolder());
  EXPECT_EQ(RegisteredTypeLibrary(), Installed(L"VELSERVICE.dll"));
  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kNextVersion));
  EXPECT_EQ(UserData(), user_data);
}

TEST_F(Installer, UpgradeOverARunningProgramFinishesAtTheRestart) {
  ASSERT_EQ(Install(kPackage, L"", L"install"), 0u);
  HoldLibrary();

  // The library in use cannot be replaced now: the installer places the new
  // one beside it, has the system rename it at the next restart and says so.
  ASSERT_EQ(Install(kNextPackage, kMinorUpgrade, L"upgrade-held"), kRebootRequired);
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kVersion);
  // The held file's replacement: a file in the same folder, carrying the
  // next version, takes the library's name.
  std::wstring replacement;
  for (const auto& [from, to] : PendingRenames()) {
    if (InInstallFolder(from) && !NamesLibrary(from) && NamesLibrary(to)) replacement = DosPath(from);
  }
  ASSERT_FALSE(replacement.empty()) << "no replacement of the library waits for the restart";
  EXPECT_EQ(FileVersion(replacement), kNextVersion);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion").value_or(L"(none)"), kNextVersion);

  ReleaseLibrary();
  Restart();
  EXPECT_EQ(FileVersion(Installed(L"VELSERVICE.dll")), kNextVersion);
  EXPECT_EQ(FilesIn(InstallFolder()), kProductFiles);
  for (const auto& rename : PendingRenames()) EXPECT_FALSE(InInstallFolder(rename.first)) << Narrow(rename.first);
  InstalledLibrary library;
  ASSERT_TRUE(library);
  EXPECT_EQ(library.Text("velGetVELVersion"), std::make_pair(0L, kNextVersion));
}

} // namespace
} // namespace vel::test
