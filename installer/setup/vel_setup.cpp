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
#include <cwchar>
#include <initializer_list>

#include "common/owners.h"
#include "common/text.h"
#include "log_folder.h"
#include "setup_rules.h"

namespace {

inline void CloseMsiHandle(MSIHANDLE handle) noexcept { ::MsiCloseHandle(handle); }
using unique_msihandle = vel::unique_any<vel::detail::null_traits<MSIHANDLE, CloseMsiHandle>>;

// A text of the package's own, for its messages and properties, made of parts.
struct Text {
  Text() = default;
  Text(std::initializer_list<const wchar_t*> parts) {
    for (const wchar_t* part : parts) Add(part);
  }
  void Add(const wchar_t* more) { vel::text::Append(chars, sizeof chars / sizeof chars[0], more); }
  wchar_t chars[1024] = L"";
};

// A number's digits, as a part of a text.
struct Digits {
  explicit Digits(std::uint32_t number) { std::swprintf(chars, 16, L"%lu", static_cast<unsigned long>(number)); }
  wchar_t chars[16] = L"";
};

// A line in the installation's log; with error, the message that stops it.
void Say(MSIHANDLE install, const Text& text, bool error = false) {
  unique_msihandle record(::MsiCreateRecord(1));
  if (!record) return;
  // The text goes in as a field, not as the template, so that brackets in
  // a path are not taken for properties.
  ::MsiRecordSetStringW(record.get(), 0, L"[1]");
  ::MsiRecordSetStringW(record.get(), 1, text.chars);
  const INSTALLMESSAGE kind =
      error ? static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR) : INSTALLMESSAGE_INFO;
  ::MsiProcessMessage(install, kind, record.get());
}

UINT Refuse(MSIHANDLE install, const Text& text) {
  Say(install, text, true);
  return ERROR_INSTALL_FAILURE;
}

// A property's text (the empty text when it cannot be read).
struct Property {
  Property(MSIHANDLE install, const wchar_t* name) {
    DWORD length = sizeof chars / sizeof chars[0];
    if (::MsiGetPropertyW(install, name, chars, &length) != ERROR_SUCCESS) chars[0] = L'\0';
  }
  bool given() const { return chars[0] != L'\0'; }
  wchar_t chars[512] = L"";
};

// The first product code of a property that lists them (FindRelatedProducts's).
struct FirstCode {
  explicit FirstCode(const Property& list) { vel::text::Copy(chars, sizeof chars / sizeof chars[0], list.chars); }
  wchar_t chars[39] = L"";
};

// Hands each row of a query of the installation's own database to each(row)
// until it answers false; false when the query cannot be run.
template <typename Each>
bool ForEachRow(MSIHANDLE install, const wchar_t* query, Each&& each) {
  unique_msihandle database(::MsiGetActiveDatabase(install));
  unique_msihandle view;
  if (!database || ::MsiDatabaseOpenViewW(database.get(), query, view.put()) != ERROR_SUCCESS ||
      ::MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
    return false;
  }
  for (;;) {
    unique_msihandle row;
    if (::MsiViewFetch(view.get(), row.put()) != ERROR_SUCCESS || !each(row.get())) break;
  }
  ::MsiViewClose(view.get());
  return true;
}

// A row's text field; false when it does not fit.
template <std::size_t N>
bool Field(MSIHANDLE row, UINT field, wchar_t (&text)[N]) {
  DWORD length = N;
  return ::MsiRecordGetStringW(row, field, text, &length) == ERROR_SUCCESS;
}

// The bytes of the package's files that stay installed once this
// installation is done: each file whose component ends up installed locally.
std::uint64_t InstalledBytes(MSIHANDLE install) {
  std::uint64_t bytes = 0;
  ForEachRow(install, L"SELECT `Component_`, `FileSize` FROM `File`", [&](MSIHANDLE row) {
    wchar_t component[80] = L"";
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN;
    INSTALLSTATE action = INSTALLSTATE_UNKNOWN;
    if (Field(row, 1, component) &&
        ::MsiGetComponentStateW(install, component, &installed, &action) == ERROR_SUCCESS) {
      const INSTALLSTATE after = action == INSTALLSTATE_UNKNOWN ? installed : action;
      const int size = ::MsiRecordGetInteger(row, 2);
      if (after == INSTALLSTATE_LOCAL && size > 0) bytes += static_cast<std::uint64_t>(size);
    }
    return true;
  });
  return bytes;
}

// The folder (with its trailing backslash) that product's copy of the
// library is registered in: the component of the package's Library row.
bool LibraryFolder(MSIHANDLE install, const wchar_t* product, wchar_t (&folder)[1024]) {
  folder[0] = L'\0';
  wchar_t component[40] = L"";
  ForEachRow(install, L"SELECT `ComponentId` FROM `Component` WHERE `Component` = 'Library'",
             [&](MSIHANDLE row) { return !Field(row, 1, component); });
  if (component[0] == L'\0') return false;
  DWORD size = 1024;
  // Absent (the file was deleted) still gives the place it was installed to.
  const INSTALLSTATE state = ::MsiGetComponentPathW(product, component, folder, &size);
  wchar_t* last = std::wcsrchr(folder, L'\\');
  if ((state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_ABSENT && state != INSTALLSTATE_SOURCE) ||
      last == nullptr) {
    folder[0] = L'\0';
    return false;
  }
  last[1] = L'\0';
  return true;
}

}  // namespace

extern "C" UINT WINAPI VelCheckInstallation(MSIHANDLE install) {
  const Property later(install, L"VELLATERFOUND");
  const Property all_users(install, L"ALLUSERS");
  const Property per_user(install, L"MSIINSTALLPERUSER");
  const Property version(install, L"ProductVersion");
  vel::setup::InstallRequest request;
  request.later_installed = later.given();
  request.all_users = all_users.chars;
  request.per_user = per_user.chars;
  switch (vel::setup::JudgeInstallRequest(request)) {
    case vel::setup::InstallVerdict::kProceed:
      return ERROR_SUCCESS;
    case vel::setup::InstallVerdict::kLaterInstalled: {
      // The first of the later releases found (there is one, unless an
      // installation went wrong).
      const FirstCode code(later);
      wchar_t installed[64] = L"";
      DWORD length = 64;
      if (::MsiGetProductInfoW(code.chars, INSTALLPROPERTY_VERSIONSTRING, installed, &length) != ERROR_SUCCESS) {
        installed[0] = L'\0';
      }
      return Refuse(install, {L"A later version of Corvane Vel is already installed (",
                              installed[0] != L'\0' ? installed : L"a later version", L", ", code.chars,
                              L"): this package, of version ", version.chars,
                              L", changes nothing. To go back to it, uninstall the later version first: msiexec /x ",
                              code.chars, L" /qn"});
    }
    case vel::setup::InstallVerdict::kPerUser:
      return Refuse(install, {L"Corvane Vel is installed for the whole machine only, and this command line asks for "
                              L"one user (ALLUSERS=\"",
                              all_users.chars, L"\", MSIINSTALLPERUSER=\"", per_user.chars,
                              L"\"): run msiexec without ALLUSERS and MSIINSTALLPERUSER; the package itself sets "
                              L"ALLUSERS=1."});
  }
  return ERROR_INSTALL_FAILURE;
}

extern "C" UINT WINAPI VelFindInstallFolder(MSIHANDLE install) {
  const Property given(install, L"INSTALLFOLDER");
  const Property target_dir(install, L"TARGETDIR");
  const Property installed(install, L"Installed");
  const Property earlier(install, L"VELEARLIERFOUND");
  const Property product(install, L"ProductCode");
  vel::setup::FolderFacts facts;
  facts.given = given.given();
  facts.target_dir_given = target_dir.given();
  facts.installed = installed.given();
  facts.earlier_release = earlier.given();
  const FirstCode owner(facts.installed ? product : earlier);
  wchar_t place[1024] = L"";
  facts.library_found = (facts.installed || facts.earlier_release) && LibraryFolder(install, owner.chars, place);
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
  Say(install, {L"VelFindInstallFolder: INSTALLFOLDER is ", folder,
                folder == place ? L", where the library is installed." : L", from TARGETDIR."});
  return ERROR_SUCCESS;
}

extern "C" UINT WINAPI VelKeepEarlierFeatures(MSIHANDLE install) {
  const Property earlier(install, L"VELEARLIERFOUND");
  if (!earlier.given()) return ERROR_SUCCESS;
  for (const wchar_t* name : vel::setup::kFeatureProperties) {
    if (Property(install, name).given()) return ERROR_SUCCESS;
  }
  const FirstCode code(earlier);
  Text features;
  const bool read = ForEachRow(install, L"SELECT `Feature` FROM `Feature`", [&](MSIHANDLE row) {
    wchar_t feature[40] = L"";
    if (!Field(row, 1, feature)) return true;
    // Installed (Wine answers "from source" for a feature installed locally).
    const INSTALLSTATE state = ::MsiQueryFeatureStateW(code.chars, feature);
    if (state == INSTALLSTATE_LOCAL || state == INSTALLSTATE_SOURCE || state == INSTALLSTATE_DEFAULT) {
      if (features.chars[0] != L'\0') features.Add(L",");
      features.Add(feature);
    }
    return true;
  });
  if (!read) return ERROR_INSTALL_FAILURE;
  if (features.chars[0] == L'\0') return ERROR_SUCCESS;
  if (::MsiSetPropertyW(install, L"ADDLOCAL", features.chars) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
  Say(install, {L"VelKeepEarlierFeatures: ADDLOCAL=", features.chars, L", the features the earlier release installed."});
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
    return Refuse(install, {L"Corvane Vel cannot be installed into the folder \"", target,
                            folder.verdict == vel::setup::FolderVerdict::kTooLong
                                ? L"\": its path is longer than the 129 characters the library reads. Give "
                                  L"INSTALLFOLDER a shorter folder."
                                : L"\": the library needs a folder below a drive's root (C:\\...) or a share "
                                  L"(\\\\server\\share\\...). Give INSTALLFOLDER such a folder."});
  }
  target[folder.length] = L'\0';
  const Text help{target, L"\\docs\\README.md"};
  const Digits size(vel::setup::SizeInKilobytes(InstalledBytes(install)));
  if (::MsiSetPropertyW(install, L"VELINSTALLLOCATION", target) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPINSTALLLOCATION", target) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPHELPLINK", help.chars) != ERROR_SUCCESS ||
      ::MsiSetPropertyW(install, L"ARPSIZE", size.chars) != ERROR_SUCCESS) {
    return ERROR_INSTALL_FAILURE;
  }
  Say(install, {L"VelRecordInstallFolder: the install folder is recorded as \"", target,
                L"\"; the installation leaves ", size.chars, L" KB."});
  return ERROR_SUCCESS;
}

extern "C" UINT WINAPI VelPrepareLogFolder(MSIHANDLE install) {
  wchar_t path[1024] = L"";
  DWORD length = 1024;
  if (::MsiGetPropertyW(install, L"CustomActionData", path, &length) != ERROR_SUCCESS || path[0] == L'\0') {
    return Refuse(install, {L"VelPrepareLogFolder: no folder was given."});
  }
  for (std::size_t n = std::wcslen(path); n > 3 && path[n - 1] == L'\\'; --n) path[n - 1] = L'\0';

  const vel::setup::LogFolderOutcome outcome = vel::setup::PrepareLogFolder(path);
  if (outcome.step == vel::setup::LogFolderStep::kRefuse) {
    return Refuse(install, {L"There is something at ", path,
                            L" that is not a plain folder (a file, a junction, a symbolic link or a mount point, or "
                            L"something that cannot be examined): the package changes nothing through it. Remove it, "
                            L"then install again."});
  }
  if (outcome.error != ERROR_SUCCESS) {
    const Digits error(outcome.error);
    return Refuse(install, {L"The crvLog folder ", path,
                            outcome.step == vel::setup::LogFolderStep::kCorrect
                                ? L" was made by someone else, and its owner and access list cannot be set (error "
                                : L" cannot be made (error ",
                            error.chars, L"). Remove the folder, then install again."});
  }
  Say(install, {L"VelPrepareLogFolder: ", path,
                outcome.step == vel::setup::LogFolderStep::kCreate  ? L" made with its access list."
                : outcome.step == vel::setup::LogFolderStep::kKeep ? L" is there with its access list."
                                                                    : L" had another owner or access list; it has "
                                                                      L"the package's now."});
  return ERROR_SUCCESS;
}
