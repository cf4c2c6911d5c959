// VelSetup.dll: the package's own custom actions, which Windows Installer
// loads from the package's Binary table and calls by name.
//
//   VelCheckInstallation    immediate, before anything is costed, on a first
//       installation (or an upgrade): refuses a downgrade (a later release
//       is installed) and a per-user installation, each with its message.
//   VelFindInstallFolder    immediate, before the directories are resolved:
//       INSTALLFOLDER for a repair, change or uninstall (the folder the
//       release's library is registered in) and for an upgrade (the earlier
//       release's), else from TARGETDIR when only that is given
//       (setup_rules.h's ChooseInstallFolder).
//   VelRecordInstallFolder  immediate, after CostFinalize: the install folder
//       as the package records it (INSTALLFOLDER without its trailing
//       backslash) in VELINSTALLLOCATION and ARPINSTALLLOCATION, the help
//       link to the installed documentation (ARPHELPLINK) and the size of the
//       files the installation leaves (ARPSIZE). A folder the library cannot
//       use stops the installation with a message.
//   VelPrepareLogFolder     deferred, as the system: the crvLog folder
//       (CustomActionData, the resolved CrvLogFolder) made, kept or corrected
//       with the access list of log::kLogFolderSddl (setup_rules.h says
//       when); anything there that is not a plain folder stops it.
//
// Each answers ERROR_SUCCESS, or ERROR_INSTALL_FAILURE after its message,
// which Windows Installer shows (or, with /qn, writes to the log) and which
// ends the installation with 1603, rolled back.
#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "common/owners.h"
#include "setup_rules.h"

namespace {

inline void CloseMsiHandle(MSIHANDLE handle) noexcept { ::MsiCloseHandle(handle); }
inline void FreeLocal(HLOCAL memory) noexcept { ::LocalFree(memory); }
using unique_msihandle = vel::unique_any<vel::detail::null_traits<MSIHANDLE, CloseMsiHandle>>;
using unique_hlocal = vel::unique_any<vel::detail::null_traits<HLOCAL, FreeLocal>>;

// A text of the package's own, for its messages and properties.
struct Text {
  wchar_t chars[1024] = L"";
  void Add(const wchar_t* more) {
    const std::size_t used = std::wcslen(chars);
    std::wcsncat(chars, more, sizeof chars / sizeof chars[0] - 1 - used);
  }
  void AddNumber(std::uint32_t number) {
    wchar_t digits[16];
    std::swprintf(digits, 16, L"%lu", static_cast<unsigned long>(number));
    Add(digits);
  }
};

// A line in the installation's log; with error, the message that stops it.
void Say(MSIHANDLE install, const wchar_t* text, bool error) {
  unique_msihandle record(::MsiCreateRecord(1));
  if (!record) return;
  // The text goes in as a field, not as the template, so that brackets in
  // a path are not taken for properties.
  ::MsiRecordSetStringW(record.get(), 0, L"[1]");
  ::MsiRecordSetStringW(record.get(), 1, text);
  const INSTALLMESSAGE kind =
      error ? static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR) : INSTALLMESSAGE_INFO;
  ::MsiProcessMessage(install, kind, record.get());
}

UINT Refuse(MSIHANDLE install, const Text& text) {
  Say(install, text.chars, true);
  return ERROR_INSTALL_FAILURE;
}

// A property's text (the empty text when it cannot be read).
struct Property {
  Property(MSIHANDLE install, const wchar_t* name) {
    DWORD length = sizeof chars / sizeof chars[0];
    if (::MsiGetPropertyW(install, name, chars, &length) != ERROR_SUCCESS) chars[0] = L'\0';
  }
  wchar_t chars[512] = L"";
};

// The bytes of the package's files that stay installed once this
// installation is done: each file whose component ends up installed locally.
std::uint64_t InstalledBytes(MSIHANDLE install) {
  std::uint64_t bytes = 0;
  unique_msihandle database(::MsiGetActiveDatabase(install));
  unique_msihandle view;
  if (!database || ::MsiDatabaseOpenViewW(database.get(), L"SELECT `Component_`, `FileSize` FROM `File`",
                                          view.put()) != ERROR_SUCCESS ||
      ::MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
    return 0;
  }
  for (;;) {
    unique_msihandle row;
    if (::MsiViewFetch(view.get(), row.put()) != ERROR_SUCCESS) break;
    wchar_t component[80] = L"";
    DWORD length = 80;
    if (::MsiRecordGetStringW(row.get(), 1, component, &length) != ERROR_SUCCESS) continue;
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    if (::MsiGetComponentStateW(install, component, &installed, &action) != ERROR_SUCCESS) continue;
    const INSTALLSTATE after = action == INSTALLSTATE_UNKNOWN ? installed : action;
    const int size = ::MsiRecordGetInteger(row.get(), 2);
    if (after == INSTALLSTATE_LOCAL && size > 0) bytes += static_cast<std::uint64_t>(size);
  }
  ::MsiViewClose(view.get());
  return bytes;
}

// The owner and access list of a security descriptor.
struct Security {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  bool dacl_protected = false;
};

bool ReadSecurity(PSECURITY_DESCRIPTOR descriptor, Security& security) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorOwner(descriptor, &security.owner, &defaulted) ||
      !::GetSecurityDescriptorDacl(descriptor, &present, &security.dacl, &defaulted) ||
      !::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    return false;
  }
  if (!present) security.dacl = nullptr;
  security.dacl_protected = (control & SE_DACL_PROTECTED) != 0;
  return true;
}

// Two access lists hold the same entries in the same order.
bool SameEntries(PACL a, PACL b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (WORD i = 0; i < a->AceCount; ++i) {
    void* x = nullptr;
    void* y = nullptr;
    if (!::GetAce(a, i, &x) || !::GetAce(b, i, &y)) return false;
    const auto* hx = static_cast<const ACE_HEADER*>(x);
    const auto* hy = static_cast<const ACE_HEADER*>(y);
    if (hx->AceSize != hy->AceSize || std::memcmp(x, y, hx->AceSize) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" UINT WINAPI VelCheckInstallation(MSIHANDLE install) {
  const Property later(install, L"VELLATERFOUND");
  const Property all_users(install, L"ALLUSERS");
  const Property per_user(install, L"MSIINSTALLPERUSER");
  const Property version(install, L"ProductVersion");
  vel::setup::InstallRequest request;
  request.later_installed = later.chars[0] != L'\0';
  request.all_users = all_users.chars;
  request.per_user = per_user.chars;
  Text text;
  switch (vel::setup::JudgeInstallRequest(request)) {
    case vel::setup::InstallVerdict::kProceed:
      return ERROR_SUCCESS;
    case vel::setup::InstallVerdict::kLaterInstalled: {
      // The first of the later releases found (there is one, unless an
      // installation went wrong).
      wchar_t code[39] = L"";
      std::wcsncpy(code, later.chars, 38);
      wchar_t installed[64] = L"";
      DWORD length = 64;
      if (::MsiGetProductInfoW(code, INSTALLPROPERTY_VERSIONSTRING, installed, &length) != ERROR_SUCCESS) {
        installed[0] = L'\0';
      }
      text.Add(L"A later version of Corvane Vel is already installed (");
      text.Add(installed[0] != L'\0' ? installed : L"a later version");
      text.Add(L", ");
      text.Add(code);
      text.Add(L"): this package, of version ");
      text.Add(version.chars);
      text.Add(L", changes nothing. To go back to it, uninstall the later version first: msiexec /x ");
      text.Add(code);
      text.Add(L" /qn");
      return Refuse(install, text);
    }
    case vel::setup::InstallVerdict::kPerUser:
      text.Add(L"Corvane Vel is installed for the whole machine only, and this command line asks for one user (ALLUSERS=\"");
      text.Add(all_users.chars);
      text.Add(L"\", MSIINSTALLPERUSER=\"");
      text.Add(per_user.chars);
      text.Add(L"\"): run msiexec without ALLUSERS and MSIINSTALLPERUSER; the package sets ALLUSERS=1.");
      return Refuse(install, text);
  }
  return ERROR_INSTALL_FAILURE;
}

// The folder (with its trailing backslash) that product's copy of the
// library is registered in: the component of the package's Library row.
bool LibraryFolder(MSIHANDLE install, const wchar_t* product, wchar_t* folder, DWORD size) {
  folder[0] = L'\0';
  unique_msihandle database(::MsiGetActiveDatabase(install));
  unique_msihandle view;
  unique_msihandle row;
  wchar_t component[40] = L"";
  DWORD length = 40;
  if (!database ||
      ::MsiDatabaseOpenViewW(database.get(), L"SELECT `ComponentId` FROM `Component` WHERE `Component` = 'Library'",
                             view.put()) != ERROR_SUCCESS ||
      ::MsiViewExecute(view.get(), 0) != ERROR_SUCCESS || ::MsiViewFetch(view.get(), row.put()) != ERROR_SUCCESS ||
      ::MsiRecordGetStringW(row.get(), 1, component, &length) != ERROR_SUCCESS) {
    return false;
  }
  ::MsiViewClose(view.get());
  DWORD path_size = size;
  // Absent (the file was deleted) still gives the place it was installed to.
  const INSTALLSTATE state = ::MsiGetComponentPathW(product, component, folder, &path_size);
  if (state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_ABSENT && state != INSTALLSTATE_SOURCE) return false;
  wchar_t* last = std::wcsrchr(folder, L'\\');
  if (last == nullptr) {
    folder[0] = L'\0';
    return false;
  }
  last[1] = L'\0';
  return true;
}

extern "C" UINT WINAPI VelFindInstallFolder(MSIHANDLE install) {
  const Property given(install, L"INSTALLFOLDER");
  const Property target_dir(install, L"TARGETDIR");
  const Property installed(install, L"Installed");
  const Property earlier(install, L"VELEARLIERFOUND");
  const Property product(install, L"ProductCode");
  vel::setup::FolderFacts facts;
  facts.given = given.chars[0] != L'\0';
  facts.target_dir_given = target_dir.chars[0] != L'\0';
  facts.installed = installed.chars[0] != L'\0';
  facts.earlier_release = earlier.chars[0] != L'\0';
  wchar_t owner[39] = L"";
  std::wcsncpy(owner, facts.installed ? product.chars : earlier.chars, 38);
  wchar_t place[1024] = L"";
  facts.library_found = (facts.installed || facts.earlier_release) && LibraryFolder(install, owner, place, 1024);
  const wchar_t* folder = nullptr;
  switch (vel::setup::ChooseInstallFolder(facts)) {
    case vel::setup::FolderSource::kInstalledPlace:
      folder = place;
      break;
    case vel::setup::FolderSource::kTargetDir:
      folder = target_dir.chars;
      break;
    case vel::setup::FolderSource::kGiven:
    case vel::setup::FolderSource::kDefault:
      return ERROR_SUCCESS;
  }
  if (::MsiSetPropertyW(install, L"INSTALLFOLDER", folder) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
  Text said;
  said.Add(L"VelFindInstallFolder: INSTALLFOLDER is ");
  said.Add(folder);
  said.Add(folder == place ? L", where the library is installed." : L", from TARGETDIR.");
  Say(install, said.chars, false);
  return ERROR_SUCCESS;
}

extern "C" UINT WINAPI VelRecordInstallFolder(MSIHANDLE install) {
  wchar_t target[1024] = L"";
  DWORD length = 1024;
  const UINT read = ::MsiGetTargetPathW(install, L"INSTALLFOLDER", target, &length);
  const vel::setup::RecordedFolder folder =
      read == ERROR_SUCCESS ? vel::setup::JudgeInstallFolder(target)
                            : vel::setup::RecordedFolder{vel::setup::FolderVerdict::kTooLong, length};
  if (folder.verdict != vel::setup::FolderVerdict::kOk) {
    Text text;
    text.Add(L"Corvane Vel cannot be installed into the folder \"");
    text.Add(target);
    text.Add(folder.verdict == vel::setup::FolderVerdict::kTooLong
                 ? L"\": its path is longer than the 129 characters the library reads. Give INSTALLFOLDER a shorter "
                   L"folder."
                 : L"\": the library needs a folder below a drive's root (C:\\...) or a share (\\\\server\\share\\...). "
                   L"Give INSTALLFOLDER such a folder.");
    return Refuse(install, text);
  }
  target[folder.length] = L'\0';
  Text help;
  help.Add(target);
  help.Add(L"\\docs\\README.md");
  Text size;
  size.AddNumber(vel::setup::SizeInKilobytes(InstalledBytes(install)));
  if (::MsiSetPropertyW(install, L"VELINSTALLLOCATION", target) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPINSTALLLOCATION", target) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPHELPLINK", help.chars) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPSIZE", size.chars) != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  Text said;
  said.Add(L"VelRecordInstallFolder: the install folder is recorded as \"");
  said.Add(target);
  said.Add(L"\"; the installation leaves ");
  said.Add(size.chars);
  said.Add(L" KB.");
  Say(install, said.chars, false);
  return ERROR_SUCCESS;
}

extern "C" UINT WINAPI VelPrepareLogFolder(MSIHANDLE install) {
  wchar_t path[1024] = L"";
  DWORD length = 1024;
  if (::MsiGetPropertyW(install, L"CustomActionData", path, &length) != ERROR_SUCCESS || path[0] == L'\0') {
    Say(install, L"VelPrepareLogFolder: no folder was given.", true);
    return ERROR_INSTALL_FAILURE;
  }
  for (std::size_t n = std::wcslen(path); n > 3 && path[n - 1] == L'\\'; --n) path[n - 1] = L'\0';

  unique_hlocal wanted;
  Security want;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(vel::log::kLogFolderSddl, SDDL_REVISION_1,
                                                              reinterpret_cast<PSECURITY_DESCRIPTOR*>(wanted.put()),
                                                              nullptr) ||
      !ReadSecurity(wanted.get(), want)) {
    Text text;
    text.Add(L"VelPrepareLogFolder: the crvLog folder's access list cannot be made (error ");
    text.AddNumber(::GetLastError());
    text.Add(L").");
    return Refuse(install, text);
  }

  SECURITY_ATTRIBUTES attributes = {sizeof attributes, wanted.get(), FALSE};
  vel::setup::LogFolderFacts facts;
  if (::CreateDirectoryW(path, &attributes)) {
    Text said;
    said.Add(L"VelPrepareLogFolder: made ");
    said.Add(path);
    said.Add(L" with its access list.");
    Say(install, said.chars, false);
    return ERROR_SUCCESS;
  }
  const DWORD create_error = ::GetLastError();
  facts.exists = create_error == ERROR_ALREADY_EXISTS;
  if (!facts.exists) {
    Text text;
    text.Add(L"The crvLog folder ");
    text.Add(path);
    text.Add(L" cannot be made (error ");
    text.AddNumber(create_error);
    text.Add(L").");
    return Refuse(install, text);
  }

  // What is there, through a handle that does not follow a link: the
  // judgement and the change are of this very object.
  vel::unique_hfile existing(::CreateFileW(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
  BY_HANDLE_FILE_INFORMATION information = {};
  unique_hlocal found;
  Security have;
  if (existing && ::GetFileInformationByHandle(existing.get(), &information)) {
    facts.attributes = information.dwFileAttributes;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(existing.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
      found.reset(descriptor);
      if (ReadSecurity(descriptor, have)) {
        facts.owner_matches = have.owner != nullptr && ::EqualSid(have.owner, want.owner);
        facts.dacl_matches = SameEntries(have.dacl, want.dacl);
        facts.dacl_protected = have.dacl_protected;
      }
    }
  }

  Text text;
  switch (vel::setup::DecideLogFolder(facts)) {
    case vel::setup::LogFolderStep::kKeep:
      text.Add(L"VelPrepareLogFolder: ");
      text.Add(path);
      text.Add(L" is there with its access list.");
      Say(install, text.chars, false);
      return ERROR_SUCCESS;
    case vel::setup::LogFolderStep::kCorrect: {
      PSID group = nullptr;
      BOOL defaulted = FALSE;
      ::GetSecurityDescriptorGroup(wanted.get(), &group, &defaulted);
      const DWORD set = ::SetSecurityInfo(
          existing.get(), SE_FILE_OBJECT,
          OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
              PROTECTED_DACL_SECURITY_INFORMATION,
          want.owner, group, want.dacl, nullptr);
      if (set != ERROR_SUCCESS) {
        text.Add(L"The crvLog folder ");
        text.Add(path);
        text.Add(L" was made by someone else, and its owner and access list cannot be set (error ");
        text.AddNumber(set);
        text.Add(L"). Remove the folder, then install again.");
        return Refuse(install, text);
      }
      text.Add(L"VelPrepareLogFolder: ");
      text.Add(path);
      text.Add(L" had another owner or access list; it has the package's now.");
      Say(install, text.chars, false);
      return ERROR_SUCCESS;
    }
    case vel::setup::LogFolderStep::kRefuse:
    case vel::setup::LogFolderStep::kCreate:
      break;
  }
  text.Add(L"There is something at ");
  text.Add(path);
  text.Add(L" that is not a plain folder (a file, a junction, a symbolic link or a mount point, or something that "
           L"cannot be examined): the package changes nothing through it. Remove it, then install again.");
  return Refuse(install, text);
}
