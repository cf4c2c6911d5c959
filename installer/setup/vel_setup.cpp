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
//   VelKeepEarlierFeatures  immediate, before the features are costed, on an
//       upgrade whose command line chooses no features: ADDLOCAL names the
//       features the earlier release had installed (Windows Installer's
//       MigrateFeatureStates carries them over as well; Wine's does not).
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
#include <msi.h>
#include <msiquery.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "common/owners.h"
#include "log_folder.h"
#include "setup_rules.h"

namespace {

inline void CloseMsiHandle(MSIHANDLE handle) noexcept { ::MsiCloseHandle(handle); }
using unique_msihandle = vel::unique_any<vel::detail::null_traits<MSIHANDLE, CloseMsiHandle>>;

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
      text.Add(L"\"): run msiexec without ALLUSERS and MSIINSTALLPERUSER; the package itself sets ALLUSERS=1.");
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

extern "C" UINT WINAPI VelKeepEarlierFeatures(MSIHANDLE install) {
  const Property earlier(install, L"VELEARLIERFOUND");
  if (earlier.chars[0] == L'\0') return ERROR_SUCCESS;
  for (const wchar_t* name : vel::setup::kFeatureProperties) {
    if (Property(install, name).chars[0] != L'\0') return ERROR_SUCCESS;
  }
  wchar_t code[39] = L"";
  std::wcsncpy(code, earlier.chars, 38);
  Text features;
  unique_msihandle database(::MsiGetActiveDatabase(install));
  unique_msihandle view;
  if (!database || ::MsiDatabaseOpenViewW(database.get(), L"SELECT `Feature` FROM `Feature`", view.put()) !=
                       ERROR_SUCCESS ||
      ::MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  for (;;) {
    unique_msihandle row;
    if (::MsiViewFetch(view.get(), row.put()) != ERROR_SUCCESS) break;
    wchar_t feature[40] = L"";
    DWORD length = 40;
    if (::MsiRecordGetStringW(row.get(), 1, feature, &length) != ERROR_SUCCESS) continue;
    // Installed (Wine answers "from source" for a feature installed locally).
    const INSTALLSTATE state = ::MsiQueryFeatureStateW(code, feature);
    if (state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_SOURCE && state != INSTALLSTATE_DEFAULT) continue;
    if (features.chars[0] != L'\0') features.Add(L",");
    features.Add(feature);
  }
  ::MsiViewClose(view.get());
  if (features.chars[0] == L'\0') return ERROR_SUCCESS;
  if (::MsiSetPropertyW(install, L"ADDLOCAL", features.chars) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
  Text said;
  said.Add(L"VelKeepEarlierFeatures: ADDLOCAL=");
  said.Add(features.chars);
  said.Add(L", the features the earlier release installed.");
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

  const vel::setup::LogFolderOutcome outcome = vel::setup::PrepareLogFolder(path);
  Text text;
  if (outcome.step == vel::setup::LogFolderStep::kRefuse) {
    text.Add(L"There is something at ");
    text.Add(path);
    text.Add(L" that is not a plain folder (a file, a junction, a symbolic link or a mount point, or something "
             L"that cannot be examined): the package changes nothing through it. Remove it, then install again.");
    return Refuse(install, text);
  }
  if (outcome.error != ERROR_SUCCESS) {
    text.Add(L"The crvLog folder ");
    text.Add(path);
    text.Add(outcome.step == vel::setup::LogFolderStep::kCorrect
                 ? L" was made by someone else, and its owner and access list cannot be set (error "
                 : L" cannot be made (error ");
    text.AddNumber(outcome.error);
    text.Add(L"). Remove the folder, then install again.");
    return Refuse(install, text);
  }
  text.Add(L"VelPrepareLogFolder: ");
  text.Add(path);
  text.Add(outcome.step == vel::setup::LogFolderStep::kCreate  ? L" made with its access list."
           : outcome.step == vel::setup::LogFolderStep::kKeep ? L" is there with its access list."
                                                               : L" had another owner or access list; it has the package's now.");
  Say(install, text.chars, false);
  return ERROR_SUCCESS;
}
