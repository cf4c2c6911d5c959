// What the package's custom actions decide, as plain functions over data (no
// Windows header): the install folder as it is recorded, and what becomes of
// the crvLog folder. installer/setup/vel_setup.cpp gathers the facts from
// Windows Installer and the file system and carries the decisions out.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/text.h"
#include "frame/log_format.h"
#include "host/install_lookup.h"
#include "host/install_path.h"

namespace vel::setup {

// ---- Whether the installation may go on ----------------------------------------------

// What a first installation (or an upgrade) of this package finds.
struct InstallRequest {
  bool later_installed = false;  // FindRelatedProducts found a later release (VELLATERFOUND)
  // ALLUSERS and MSIINSTALLPERUSER as the command line left them: "1" is the
  // package's own and "2" is per machine for an administrator; "" or any
  // MSIINSTALLPERUSER asks for one user. (Windows Installer takes
  // MSIINSTALLPERUSER with ALLUSERS=2 only, Wine's not at all: refused
  // whenever given, the request means the same everywhere.)
  const wchar_t* all_users = L"1";
  const wchar_t* per_user = L"";
};

enum class InstallVerdict {
  kProceed,
  kLaterInstalled,  // a downgrade: it would leave a mix of the two releases' files
  kPerUser,         // its files and machine-wide records serve every user, the registration would serve one
};

inline InstallVerdict JudgeInstallRequest(const InstallRequest& request) {
  if (request.later_installed) return InstallVerdict::kLaterInstalled;
  const bool per_machine = (text::Equal(request.all_users, L"1") || text::Equal(request.all_users, L"2")) &&
                           text::Equal(request.per_user, L"");
  return per_machine ? InstallVerdict::kProceed : InstallVerdict::kPerUser;
}

// ---- The features of an upgrade ----------------------------------------------------

// The properties by which a command line chooses features: given any, an
// upgrade installs what they say; given none, it installs the features the
// earlier release had installed.
inline constexpr const wchar_t* kFeatureProperties[] = {L"ADDLOCAL", L"ADDSOURCE", L"ADDDEFAULT", L"REMOVE",
                                                       L"REINSTALL", L"ADVERTISE", L"COMPADDLOCAL", L"COMPADDSOURCE",
                                                       L"FILEADDLOCAL", L"FILEADDSOURCE", L"FILEADDDEFAULT"};

// ---- The install folder ----------------------------------------------------------

// Where the files go (INSTALLFOLDER before the directories are resolved).
struct FolderFacts {
  bool given = false;            // INSTALLFOLDER given (on the command line)
  bool target_dir_given = false; // TARGETDIR on the command line, the folder of the files to many administrators
  bool installed = false;        // a repair, a change or an uninstall of this release
  bool earlier_release = false;  // an upgrade of an earlier release (VELEARLIERFOUND)
  bool library_found = false;    // VELSERVICE.dll's registered place, of this release or the earlier one
};

enum class FolderSource {
  kGiven,          // INSTALLFOLDER as given
  kTargetDir,      // TARGETDIR as given
  kInstalledPlace, // the folder the library is registered in: where the release being
                   // repaired, changed, removed or upgraded put its files
  kDefault,        // Program Files\Corvane\Vel
};

// A repair, change or uninstall works on the folder the release was
// installed into, whatever the command line says: files cannot move then.
// Otherwise INSTALLFOLDER on the command line wins, then TARGETDIR (an
// upgrade given either moves the product there); an upgrade without them
// goes into the earlier release's folder.
constexpr FolderSource ChooseInstallFolder(const FolderFacts& facts) {
  if (facts.installed && facts.library_found) return FolderSource::kInstalledPlace;
  if (facts.given) return FolderSource::kGiven;
  if (facts.installed) return FolderSource::kDefault;
  if (facts.target_dir_given) return FolderSource::kTargetDir;
  if (facts.earlier_release && facts.library_found) return FolderSource::kInstalledPlace;
  return FolderSource::kDefault;
}

// The folder Windows Installer resolved (INSTALLFOLDER, which always ends
// with a backslash) is recorded without its trailing separators: the
// library's callers append "\" and a file name to what they read
// (InstalledLocation, the uninstall entry's InstallLocation).
enum class FolderVerdict {
  kOk,
  kNotAbsolute,  // no drive with its root, no \\server\share: the library loads nothing from it
  kTooLong,      // longer than the library reads (129 characters)
};

struct RecordedFolder {
  FolderVerdict verdict = FolderVerdict::kNotAbsolute;
  std::size_t length = 0;  // characters of the folder to record (trailing separators dropped)
};

// The library reads a recorded folder of at most this many characters.
constexpr std::size_t kMaxRecordedFolder = host::kSourceReadLimitChars - 1;

template <typename Ch>
RecordedFolder JudgeInstallFolder(const Ch* target) {
  RecordedFolder folder;
  if (target == nullptr) return folder;
  std::size_t length = 0;
  while (target[length] != Ch(0)) ++length;
  while (length > 0 && (target[length - 1] == Ch('\\') || target[length - 1] == Ch('/'))) --length;
  folder.length = length;
  // The judgement is of the folder as recorded: "D:\" becomes "D:", which is
  // relative to the drive's current folder, and is refused.
  Ch kept[kMaxRecordedFolder + 2] = {};
  if (length > kMaxRecordedFolder) {
    folder.verdict = FolderVerdict::kTooLong;
    return folder;
  }
  for (std::size_t i = 0; i < length; ++i) kept[i] = target[i];
  folder.verdict = host::IsUsableInstallFolder(kept) ? FolderVerdict::kOk : FolderVerdict::kNotAbsolute;
  return folder;
}

// ---- The installed size -----------------------------------------------------------

// Programs and Features' size: the bytes of the files installed, in
// kilobytes, a part kilobyte counted whole.
constexpr std::uint32_t SizeInKilobytes(std::uint64_t bytes) {
  const std::uint64_t kilobytes = (bytes + 1023) / 1024;
  return kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kilobytes);
}

// ---- The crvLog folder --------------------------------------------------------------

// What the package finds where the crvLog folder belongs.
struct LogFolderFacts {
  bool exists = false;
  // The attributes of what is there, read through a handle that did not
  // follow a reparse point (log::kInvalidAttributes when none could be read).
  std::uint32_t attributes = log::kInvalidAttributes;
  bool owner_matches = false;  // its owner is log::kLogFolderSddl's
  bool dacl_matches = false;   // its access list is log::kLogFolderSddl's, entry for entry
  bool dacl_protected = false; // and inherits nothing from the folder above
};

enum class LogFolderStep {
  kCreate,   // nothing there: made with the access list
  kKeep,     // a plain folder with the access list already
  kCorrect,  // a plain folder with another owner or access list: given the package's
  kRefuse,   // a file, a junction, a symbolic link or a mount point: the install stops
};

// An existing folder is corrected rather than refused: the library refuses
// to log into a crvLog folder that any user may have made or changed, so
// one made before the product was installed (by an earlier version, or by
// a user, which anyone may do in the common application-data folder) is
// given the package's owner and access list. Anything that is not a plain
// folder is refused, never followed: setting an access list through a link
// would set it on whatever the link names.
constexpr LogFolderStep DecideLogFolder(const LogFolderFacts& facts) {
  if (!facts.exists) return LogFolderStep::kCreate;
  if (!log::IsPlainFolder(facts.attributes)) return LogFolderStep::kRefuse;
  if (facts.owner_matches && facts.dacl_matches && facts.dacl_protected) return LogFolderStep::kKeep;
  return LogFolderStep::kCorrect;
}

}  // namespace vel::setup
