/*
 * Judges gathered facts about an installation and words the results as findings, each with a
 * verdict, a subject, a text and often a mend. The facts arrive as structs or through the lookup
 * callbacks, and no check keeps state for another, so they can be called in any order. For action
 * libraries the path runs from an action ID to the library a press would load, then to the file at
 * that path, then to a fault phrase. Those phrases are fragments that callers build into
 * sentences, and "is missing" is also compared as text, so rewording it changes which mend is
 * chosen.
 */
#include "doctor_rules.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "common/text.h"
#include "menu/menu_rules.h"
#include "words.h"

namespace velctl::doctor {

namespace rules = vel::actions;
namespace menu = vel::menu;

namespace {

constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
// Caps how many IDs IdList writes out. A list of 15 gives the first 12 followed by "and 3 more"; a
// list of exactly 12 is written in full without that tail.
constexpr std::size_t kIdsShown = 12;
// The entry points, as the loader looks them up.
constexpr char kDoAction[] = "crvDoAction";
constexpr char kInitAction[] = "crvInitAction";
constexpr char kDoActionEx[] = "crvDoActionEx";

std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// "8617, 8301, 8550 and 3 more".
std::wstring IdList(const std::vector<std::uint32_t>& ids) {
  std::wstring text;
  for (std::size_t i = 0; i < ids.size() && i < kIdsShown; ++i) {
    if (i > 0) text += L", ";
    text += Number(ids[i]);
  }
  if (ids.size() > kIdsShown) text += L" and " + Number(ids.size() - kIdsShown) + L" more";
  return text;
}

// Zero takes the plural form, as in "0 bytes". The words passed may carry a verb too, such as
// "action is" and "actions are", so that the sentence around the count stays grammatical.
std::wstring Plural(std::size_t n, const wchar_t* one, const wchar_t* many) {
  return Number(n) + L" " + (n == 1 ? one : many);
}

std::wstring FileName(const std::wstring& path) {
  // Both separators count, so a path with mixed slashes still splits at the last one. A path
  // without any is returned whole, and one that ends in a separator gives an empty name.
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

Finding Make(const char* check, Verdict verdict, std::wstring subject, std::wstring text, std::wstring mend = {}) {
  return Finding{check, verdict, std::move(subject), std::move(text), std::move(mend)};
}

std::wstring DatabaseName(bool local) { return local ? L"Local" : L"Global"; }
// The leading space lets callers append this straight to a velctl command; for the Local database
// there is nothing to append.
std::wstring GlobalSwitch(bool local) { return local ? L"" : L" --global"; }

// What a press of a record lacking what it needs gives, for the mend texts.
std::wstring SetLibraryMend(const std::vector<std::uint32_t>& ids, bool local) {
  // ids must hold at least one ID, because front() on an empty vector is undefined. The groups
  // keep to this: each is given its first ID before it is stored. The command shows that first ID
  // only, and the closing words extend it to the rest.
  return L"name an installed library in the record: velctl action set " + Number(ids.front()) + L" szActionDll=NAME" +
         GlobalSwitch(local) + (ids.size() > 1 ? L" (and so for each action listed)" : L"");
}

}  // namespace

// Notes are not counted, so a run that gives only ok and note findings counts as 0 problems.
std::size_t CountProblems(const Findings& findings) {
  std::size_t n = 0;
  for (const Finding& f : findings) n += f.verdict == Verdict::kProblem ? 1 : 0;
  return n;
}

// kProblem leaves the switch and shares the final return, so a value outside the enumeration would
// also read as "problem" and never as something milder.
const wchar_t* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return L"ok";
    case Verdict::kNote:
      return L"note";
    case Verdict::kProblem:
      break;
  }
  return L"problem";
}

// Numbers without a case here, such as 8 to 10, come out as "type 8" and so on, so an odd registry
// value can still be reported.
std::wstring RegistryTypeName(std::uint32_t type) {
  switch (type) {
    case 0:
      return L"REG_NONE";
    case 1:
      return L"REG_SZ";
    case 2:
      return L"REG_EXPAND_SZ";
    case 3:
      return L"REG_BINARY";
    case 4:
      return L"REG_DWORD";
    case 5:
      return L"REG_DWORD_BIG_ENDIAN";
    case 6:
      return L"REG_LINK";
    case 7:
      return L"REG_MULTI_SZ";
    case 11:
      return L"REG_QWORD";
    default:
      return L"type " + Number(type);
  }
}

// ---- Library files ---------------------------------------------------------

std::wstring LibraryFault(const LibraryFile& file, Role role) {
  // The order of these tests matters, since the first fault found is the one told: nothing about
  // the image means anything until the file is known to exist and to have been read. Each result
  // is a phrase that follows a name or "which", without a full stop, and an empty string means the
  // file can serve in the given role.
  if (file.folder) return L"is a folder, not a library";
  if (!file.exists) return L"is missing";
  if (!file.readable) return L"cannot be read";
  if (file.pe.layout == pe::Layout::kNotPe || file.pe.layout == pe::Layout::kOtherMagic) {
    return L"is not a Windows library (no PE image in it)";
  }
  // The two conditions catch different files: a PE32+ image is refused by its layout, and a 32-bit
  // layout for another processor by its machine number.
  if (file.pe.layout == pe::Layout::kPe32Plus || file.pe.machine != pe::kMachineI386) {
    return L"is built for another processor than 32-bit x86: the product's 32-bit programs cannot load it";
  }
  if (!file.pe.dll) return L"is a program, not a DLL";
  // Tested before any lookup by name, so that an export table that could not be read is not
  // reported as one that lacks the entry points.
  if (!file.pe.exports_readable) return L"has an export table that cannot be read";
  // The key-push library is called through one entry point of its own, so the pair that action
  // libraries need is not asked of it.
  if (role == Role::kKeyPush) {
    return pe::Exports(file.pe, kDoActionEx) ? L"" : L"does not export crvDoActionEx";
  }
  const bool has_do = pe::Exports(file.pe, kDoAction);
  const bool has_init = pe::Exports(file.pe, kInitAction);
  if (has_do && has_init) return L"";
  const std::wstring missing = !has_do && !has_init ? L"crvDoAction and crvInitAction"
                               : !has_do            ? L"crvDoAction"
                                                    : L"crvInitAction";
  return L"does not export " + missing + L" (a library needs both, or it is never called)";
}

// ---- The install folder and the version -----------------------------------

bool UsableInstallFolder(const InstallFacts& facts) {
  // Says only that a folder is recorded and has an acceptable form, not that it is on the disk;
  // callers that need the folder itself test folder_exists as well.
  return facts.folder_status == 0 && rules::IsUsableInstallFolder(facts.folder.c_str());
}

// Any one trace is enough. The record in the 64-bit view counts too, so that a registry file
// imported into the wrong view reaches the message that explains it in CheckInstall instead of
// being told as a product that was never installed.
bool ProductInstalled(const InstallFacts& facts) {
  return facts.folder_status == 0 || facts.version_status == 0 || facts.recorded_in_64bit_view;
}

// Without any trace of the product the result is one problem and nothing more. Otherwise there is
// exactly one finding for the folder and one for the version, and a third for the on-screen
// program only when there is a real folder to look in.
Findings CheckInstall(const InstallFacts& facts) {
  Findings found;
  constexpr char kCheck[] = "install-folder";
  if (!ProductInstalled(facts)) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The product is not installed: neither an install folder nor a version is recorded "
                         L"(velGetTargetDir answered registry status " +
                             Number(static_cast<std::uint32_t>(facts.folder_status)) + L", velGetVELVersion " +
                             Number(static_cast<std::uint32_t>(facts.version_status)) +
                             L"). Nothing else is checked.",
                         L"install it from its package: msiexec /i CorvaneVel-VERSION.msi /qn (docs/deployment.md)"));
    return found;
  }
  const std::wstring record_mend =
      L"record the folder as the installer does, without a trailing backslash: reg add \"HKLM\\Software\\Corvane\\"
      L"Corvane Vel\" /v InstalledLocation /d \"C:\\Program Files (x86)\\Corvane\\Vel\" /f /reg:32";
  // Each branch relies on those before it having failed: the text of the folder means something
  // only after status 0, its form is judged only when it is not empty, and the disk facts count
  // only for a path that has an acceptable form. Moving a later test up would give a less exact
  // cause.
  if (facts.folder_status != 0) {
    std::wstring text = L"No install folder is recorded (velGetTargetDir answered registry status " +
                        Number(static_cast<std::uint32_t>(facts.folder_status)) +
                        L"): no press can load an action library, and the on-screen program is not found.";
    if (facts.recorded_in_64bit_view) {
      text +=
          L" InstalledLocation is in the 64-bit registry view only, where the 32-bit library does not look "
          L"(a registry file imported without /reg:32?).";
    }
    found.push_back(Make(kCheck, Verdict::kProblem, L"", text, record_mend));
  } else if (facts.folder.empty()) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The recorded install folder is empty: no press can load an action library.", record_mend));
  } else if (!rules::IsUsableInstallFolder(facts.folder.c_str())) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The install folder " + Quoted(facts.folder) +
                             L" is not an absolute path (a drive with its root, or \\\\server\\share): the library "
                             L"loads no action library from it.",
                         record_mend));
  } else if (facts.folder_is_file) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The install folder " + facts.folder + L" is a file, not a folder.",
                         L"reinstall the product, or record the folder where it is installed"));
  } else if (!facts.folder_exists) {
    // The mend reuses the command inside record_mend by cutting from "reg add" to the end. That
    // text must therefore stay in record_mend: without it find returns npos and substr throws
    // std::out_of_range.
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The install folder " + facts.folder +
                             L" is recorded, but it is not there: no press can load an action library.",
                         L"reinstall the product into that folder, or record the folder where it is installed: " +
                             record_mend.substr(record_mend.find(L"reg add"))));
  } else {
    found.push_back(Make(kCheck, Verdict::kOk, facts.folder,
                         L"Install folder " + facts.folder +
                             (facts.source.empty() ? L"" : L" (from the " + facts.source + L")") + L": present."));
  }

  // Judged whatever the folder check found, because the version is recorded in the uninstall entry
  // and not beside the folder; one can be lost without the other.
  if (facts.version_status != 0) {
    found.push_back(Make("version", Verdict::kProblem, L"",
                         L"No version is recorded (velGetVELVersion answered registry status " +
                             Number(static_cast<std::uint32_t>(facts.version_status)) +
                             L"): the uninstall entry's DisplayVersion is missing.",
                         L"reinstall the product, or record it: reg add \"HKLM\\Software\\Microsoft\\Windows\\"
                         L"CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}\" /v DisplayVersion "
                         L"/d VERSION /f /reg:32"));
  } else {
    found.push_back(Make("version", Verdict::kOk, facts.version, L"Version " + facts.version + L"."));
  }

  // A missing program is a note and not a problem, so it does not raise the count of problems.
  // With an unusable or absent folder nothing is said, as the folder's own finding already covers
  // it.
  if (UsableInstallFolder(facts) && facts.folder_exists) {
    found.push_back(Make("on-screen-program", facts.on_screen_program ? Verdict::kOk : Verdict::kNote, L"VelOv.exe",
                         facts.on_screen_program
                             ? L"The on-screen program VelOv.exe is in the install folder."
                             : L"The on-screen program VelOv.exe is not in the install folder: "
                               L"velIsUIApplicationSupported answers 0, and the product's programs do without it."));
  }
  return found;
}

// ---- The action databases --------------------------------------------------

bool ParseActionKey(const std::wstring& key, std::uint32_t& id) {
  const bool negative = !key.empty() && key[0] == L'-';
  const std::size_t first = negative ? 1 : 0;
  // Refuses an empty key and a lone "-", which have no digits, and more than ten digits. Ten
  // digits stay below 10 to the power of 10, so the 64-bit sum in the loop cannot overflow. On
  // every false return id is left untouched.
  if (key.size() == first || key.size() - first > 10) return false;
  std::uint64_t magnitude = 0;
  for (std::size_t i = first; i < key.size(); ++i) {
    if (key[i] < L'0' || key[i] > L'9') return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(key[i] - L'0');
  }
  // The negative side reaches one further than the positive: "-2147483648" is accepted and
  // "2147483648" is not. An ID above 0x7FFFFFFF is therefore named by its negative form only; "-1"
  // gives 0xFFFFFFFF, while "4294967295" is refused here.
  if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // The library writes the ID with the shared decimal writer; only that exact text names the key it reads.
  wchar_t written[16];
  // Writing the value back and comparing catches spellings that have the right value but the wrong
  // text. "007" parses to 7 and is written "7", and "-0" is written "0", so both are refused. The
  // longest result, "-2147483648", has 11 characters and fits the buffer with its terminator.
  vel::text::FormatDecimal(written, static_cast<std::int32_t>(value));
  if (key != written) return false;
  id = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  return true;
}

// Finds which library a press of this action would load and where. A media button comes first,
// then a library fixed for the ID, and only then the name in the record, so a record's name is
// ignored for the first two. At most one of path, refused and too_long is set; when none is,
// either there was no name or the folder could not be used.
PressLibrary PressLibraryFor(std::uint32_t id, const std::wstring& record_library, const std::wstring& folder) {
  PressLibrary press;
  press.media = rules::IsMediaButtonAction(id);
  const rules::FixedLibrary fixed = rules::LibraryOverrideFor(id);
  if (press.media) {
    press.name = Widen(rules::kMediaButtonLibrary);
  } else if (fixed != rules::FixedLibrary::kNone) {
    press.name = Widen(rules::FixedLibraryName(fixed));
  } else {
    press.name = record_library;
  }
  press.fixed = press.media || fixed != rules::FixedLibrary::kNone;
  // An action without a library is not a path error, so it returns before the path is composed,
  // with an empty name for the caller to test.
  if (press.name.empty()) return press;
  wchar_t path[vel::kMaxPath];
  switch (rules::ComposeInstalledLibraryPath(folder.c_str(), press.name.c_str(), path, vel::kMaxPath)) {
    case rules::InstalledPath::kOk:
      press.path = path;
      break;
    case rules::InstalledPath::kNameRefused:
      press.refused = true;
      break;
    case rules::InstalledPath::kTooLong:
      press.too_long = true;
      break;
    case rules::InstalledPath::kNoInstallFolder:
      break;
  }
  return press;
}

namespace {

// The actions of one database that share one fault, told in one finding.
enum class Fault { kNoLibrary, kRefused, kTooLong, kFile };
// One fault shared by several actions. The name is kept for every fault but kNoLibrary, which has
// none, while path and what are filled only for kFile; GroupText and GroupMend read the fields by
// that rule.
struct Group {
  Fault fault;
  std::wstring name;   // the library's name as looked for
  std::wstring path;   // kFile: where it was looked for
  std::wstring what;   // kFile: what is wrong with it
  bool fixed = false;  // the dispatcher names it, not the records
  std::vector<std::uint32_t> ids;
};

// "Action 8527 of the Global action database names ..." or "3 actions (...) of ... name ...".
std::wstring GroupText(const Group& g, const std::wstring& database) {
  // Number and verb must agree throughout: IDs {8527} give "Action 8527 of the ... names", while
  // {5, 9} give "2 actions (5, 9) of the ... name".
  const bool one = g.ids.size() == 1;
  std::wstring text =
      (one ? L"Action " + Number(g.ids.front()) : Number(g.ids.size()) + L" actions (" + IdList(g.ids) + L")") +
      L" of the " + database + L" ";
  const std::wstring them = one ? L"it" : L"them";
  switch (g.fault) {
    case Fault::kNoLibrary:
      return text + (one ? L"names" : L"name") +
             L" no action library (szActionDll is empty, missing or longer than 129 characters): a press of " + them +
             L" does nothing but log \"does not have an Action DLL\".";
    case Fault::kRefused:
      return text + (one ? L"names" : L"name") + L" the library " + Quoted(g.name) +
             L", which would leave the install folder (a drive, a leading \\ or a ..): a press of " + them +
             L" is refused and loads nothing.";
    case Fault::kTooLong:
      return text + (one ? L"names" : L"name") + L" the library " + Quoted(g.name) +
             L", which with the install folder is longer than 259 characters: a press of " + them + L" loads nothing.";
    // Leaves the switch for the return below it, the only text that uses path and what.
    case Fault::kFile:
      break;
  }
  return text + (one ? L"loads " : L"load ") + g.path + (g.fixed ? L" (the dispatcher names it)" : L"") + L", which " +
         g.what + L".";
}

std::wstring GroupMend(const Group& g, bool local) {
  // The other three faults lie in the record, so the cure is to name another library there; no
  // file needs replacing.
  if (g.fault != Fault::kFile) return SetLibraryMend(g.ids, local);
  const std::wstring file = FileName(g.path);
  // Matches the exact words that LibraryFault returns for an absent file. When the dispatcher
  // fixes the library, the advice to change the record is left out, because a press would not read
  // the name from it.
  if (g.what == L"is missing") {
    return L"put " + file + L" into the install folder" + (g.fixed ? L"" : L", or " + SetLibraryMend(g.ids, local));
  }
  return L"replace " + g.path + L" by an action library that exports crvDoAction and crvInitAction" +
         (g.fixed ? L"" : L", or " + SetLibraryMend(g.ids, local));
}

// Appends the findings of one database to found. An empty database ends at once, with ok for
// Local, which fills on use, and a problem for Global, which is the source of those copies.
// Otherwise keys and aliases are reported as they are met, library faults are gathered and told
// after the loop, and one summary closes the list. known must already hold the IDs of both
// databases.
void CheckDatabase(const DatabaseFacts& db, const std::set<std::uint32_t>& known, const InstallFacts& install,
                   const FileAt& file_at, Findings& found) {
  constexpr char kCheck[] = "actions";
  const std::wstring name = DatabaseName(db.local) + L" action database";
  if (db.actions.empty()) {
    if (db.local) {
      found.push_back(Make(kCheck, Verdict::kOk, L"Local",
                           L"The Local action database holds no action yet: each action is copied from the Global "
                           L"database on its first read."));
      return;
    }
    std::wstring text =
        L"The Global action database holds no action (HKLM\\Software\\Corvane\\Corvane Vel\\Schemes"
        L"\\Default): no press of this machine can be carried out.";
    if (db.actions_in_64bit_view > 0) {
      text += L" " + Plural(db.actions_in_64bit_view, L"action is", L"actions are") +
              L" in the 64-bit registry view, where the 32-bit library does not look (a registry file imported "
              L"without /reg:32?).";
    }
    found.push_back(Make(kCheck, Verdict::kProblem, L"Global", text,
                         L"install the product's action database: reg import FILE.reg /reg:32"));
    return;
  }

  const bool usable = UsableInstallFolder(install);
  // Faults shared by several actions are told once, with the actions' IDs.
  std::vector<Group> groups;
  // Joins an action to the group with the same fault, name, path and wording, or starts a new one.
  // If actions 5 and 9 both name a library that is missing at the same path, the result is one
  // group with IDs 5 and 9, and so one finding instead of two.
  auto add = [&](Group group, std::uint32_t id) {
    for (Group& g : groups) {
      if (g.fault == group.fault && g.name == group.name && g.path == group.path && g.what == group.what) {
        g.ids.push_back(id);
        return;
      }
    }
    group.ids.push_back(id);
    groups.push_back(std::move(group));
  };
  std::size_t actions = 0;
  for (const ActionFacts& action : db.actions) {
    // Such a key is noted and skipped before the count, so the totals in the summary cover real
    // action IDs only.
    if (!action.is_id) {
      found.push_back(Make(kCheck, Verdict::kNote, L"key " + action.key + L" (" + DatabaseName(db.local) + L")",
                           L"The key " + Quoted(action.key) + L" of the " + name +
                               L" is not an action ID as the library writes it: the library never reads it."));
      continue;
    }
    ++actions;
    const PressLibrary press = PressLibraryFor(action.id, action.library, install.folder);
    // Tested before the folder, because a record without a library is at fault wherever the
    // product is installed. The remaining faults depend on a composed path and are passed over
    // when the folder is unusable; otherwise each action would repeat the same complaint.
    if (press.name.empty()) {
      add(Group{Fault::kNoLibrary, L"", L"", L"", false, {}}, action.id);
    } else if (!usable) {
      // Told once by the install-folder check.
    } else if (press.refused) {
      add(Group{Fault::kRefused, press.name, L"", L"", press.fixed, {}}, action.id);
    } else if (press.too_long) {
      add(Group{Fault::kTooLong, press.name, L"", L"", press.fixed, {}}, action.id);
    } else {
      const std::wstring fault = LibraryFault(file_at(press.path), Role::kActionLibrary);
      if (!fault.empty()) add(Group{Fault::kFile, press.name, press.path, fault, press.fixed, {}}, action.id);
    }
    // An alias of 0 means none, and media buttons are left out of this check. It is separate from
    // the library check, so one action can give both findings. A missing alias does not count
    // towards faulty, so the summary about libraries can still be ok beside it.
    if (action.alias != 0 && !press.media && known.count(action.alias) == 0) {
      found.push_back(
          Make(kCheck, Verdict::kProblem, L"action " + Number(action.id) + L" (" + DatabaseName(db.local) + L")",
               L"Action " + Number(action.id) + L" of the " + name + L" has the alias " + Number(action.alias) +
                   L", which is in neither database: a press that follows the alias (press code other "
                   L"than 1 and 3) fails with 0x80000002.",
               L"velctl action set " + Number(action.id) + L" Alias=0" + GlobalSwitch(db.local) +
                   L", or restore action " + Number(action.alias)));
    }
  }

  std::size_t faulty = 0;
  for (Group& g : groups) {
    // Puts the IDs in rising order, whatever order the keys were gathered in, so that the
    // shortened list and the example command start with the lowest.
    std::sort(g.ids.begin(), g.ids.end());
    // An action joins at most one group, so the sum counts actions and not faults. With 7 actions
    // and groups of 2 and 1, the summary says 7 actions, of which 3 have no usable library.
    faulty += g.ids.size();
    found.push_back(Make(kCheck, Verdict::kProblem, g.name.empty() ? DatabaseName(db.local) : g.name,
                         GroupText(g, name), GroupMend(g, db.local)));
  }
  // Comes before the test for no faults: with an unusable folder the files were never looked at,
  // and faulty at 0 would otherwise read as a clean result.
  if (!usable) {
    found.push_back(Make(kCheck, Verdict::kNote, DatabaseName(db.local),
                         L"The " + name + L" holds " + Plural(actions, L"action", L"actions") +
                             L"; their libraries are not checked without a usable install folder."));
  } else if (faulty == 0) {
    found.push_back(Make(kCheck, Verdict::kOk, DatabaseName(db.local),
                         L"The " + name + L" holds " + Plural(actions, L"action", L"actions") +
                             L"; a press of each loads a library from the install folder that exports crvDoAction "
                             L"and crvInitAction."));
  } else {
    found.push_back(Make(kCheck, Verdict::kNote, DatabaseName(db.local),
                         L"The " + name + L" holds " + Plural(actions, L"action", L"actions") + L"; " +
                             Plural(faulty, L"of them has", L"of them have") +
                             L" no usable library (above); a press of each of the others loads one from the install "
                             L"folder."));
  }
}

}  // namespace

Findings CheckActions(const DatabaseFacts& global, const DatabaseFacts& local, const InstallFacts& install,
                      const FileAt& file_at) {
  // Filled from both databases before either is checked, because an alias in one may point to a
  // record that only the other holds. Keys that are not action IDs are left out, so an alias to
  // one counts as missing.
  std::set<std::uint32_t> known;
  for (const DatabaseFacts* db : {&global, &local}) {
    for (const ActionFacts& action : db->actions) {
      if (action.is_id) known.insert(action.id);
    }
  }
  Findings found;
  CheckDatabase(global, known, install, file_at, found);
  CheckDatabase(local, known, install, file_at, found);
  return found;
}

// ---- Libraries loaded by bare name ----------------------------------------

std::vector<InitLibrary> InitTableLibraries() {
  // Gathers the table's rows by library, in order of first appearance. Rows A for 1, B for 2 and A
  // for 3 give A with {1, 3} and B with {2}. Names are compared exactly, so two spellings that
  // differ in case would stay apart.
  std::vector<InitLibrary> libraries;
  for (const rules::InitRow& row : rules::kInitTable) {
    const std::wstring name = Widen(row.library);
    auto it = libraries.begin();
    while (it != libraries.end() && it->name != name) ++it;
    // The iterator must be taken from insert, since adding an element can move the vector's
    // storage and leave the old one invalid.
    if (it == libraries.end()) it = libraries.insert(libraries.end(), {name, {}});
    it->ids.push_back(row.action_id);
  }
  return libraries;
}

// Libraries loaded by bare name are searched for with find_bare, while those the dispatcher names
// itself are taken from the install folder with file_at. looked_in is a phrase that completes "is
// not found", so it has to read on from those words. Without a usable, present folder a single
// note stands for all three checks.
Findings CheckLoadedByName(const InstallFacts& install, const std::wstring& looked_in, const FindBare& find_bare,
                           const FileAt& file_at) {
  Findings found;
  if (!UsableInstallFolder(install) || !install.folder_exists) {
    found.push_back(Make("init-table", Verdict::kNote, L"",
                         L"The initialisation table's libraries, KeyPush.dll and the libraries the dispatcher names "
                         L"itself are not checked without an install folder, where the product's programs live."));
    return found;
  }

  const std::vector<InitLibrary> libraries = InitTableLibraries();
  std::vector<std::wstring> places;  // the folders they were found in
  bool table_ok = true;
  for (const auto& [name, ids] : libraries) {
    const LibraryFile file = find_bare(name);
    const std::wstring fault = LibraryFault(file, Role::kActionLibrary);
    if (fault.empty()) {
      // Keeps the closing separator: for "C:\Vel\A.dll", 12 characters less the 5 of "A.dll" leave
      // "C:\Vel\". The separator is taken off again when the places are listed. Each folder is
      // stored once, so libraries found together name it once.
      const std::wstring folder = file.path.substr(0, file.path.size() - FileName(file.path).size());
      bool seen = false;
      for (const std::wstring& place : places) seen = seen || place == folder;
      if (!seen) places.push_back(folder);
      continue;
    }
    table_ok = false;
    // A missing file has no location worth showing, so the places searched are named instead; any
    // other fault gives the path where the file was found.
    const std::wstring where =
        fault == L"is missing" ? L"is not found " + looked_in : L"found at " + file.path + L", " + fault;
    found.push_back(
        Make("init-table", Verdict::kProblem, name,
             name + L", the library of " + Plural(ids.size(), L"row", L"rows") + L" of the initialisation table (" +
                 (ids.size() == 1 ? L"action " : L"actions ") + IdList(ids) + L"), " + where +
                 L": velInitActions records \"Get Proc Address of this DLL '" + name + L"' Failed\" for them.",
             fault == L"is missing" ? L"put " + name +
                                          L" into the install folder, beside the product's "
                                          L"programs"
                                    : L"replace it by an action library that exports crvDoAction and "
                                      L"crvInitAction"));
  }
  // Only when each library passed is the ok finding made, so places then covers all of them and
  // the sentence about where they were found holds.
  if (table_ok) {
    std::wstring where;
    for (const std::wstring& place : places) {
      where += (where.empty() ? L"" : L" and ") + (place.size() > 1 ? place.substr(0, place.size() - 1) : place);
    }
    found.push_back(Make("init-table", Verdict::kOk, L"",
                         L"Initialisation table: " + Number(rules::kInitRowCount) + L" rows; their " +
                             Number(libraries.size()) +
                             L" libraries export crvDoAction and crvInitAction and are found in " + where + L"."));
  }

  // Asked with its own role, so that crvDoActionEx is what is looked for. The finding is made
  // whatever the table's result was, as key pushes do not depend on those rows.
  const std::wstring key_push = Widen(rules::kKeyPushLibrary);
  const LibraryFile push = find_bare(key_push);
  const std::wstring push_fault = LibraryFault(push, Role::kKeyPush);
  if (push_fault.empty()) {
    found.push_back(Make("key-push", Verdict::kOk, key_push,
                         L"KeyPush.dll is found (" + push.path + L") and exports crvDoActionEx."));
  } else {
    found.push_back(Make("key-push", Verdict::kProblem, key_push,
                         L"KeyPush.dll" +
                             (push_fault == L"is missing" ? L" is not found " + looked_in
                                                          : L", found at " + push.path + L", " + push_fault) +
                             L": key pushes (crvExecActionEx) fail with E_FAIL.",
                         push_fault == L"is missing" ? L"put KeyPush.dll into the install folder, beside the product's "
                                                       L"programs"
                                                     : L"replace it by a library that exports crvDoActionEx"));
  }

  // The dispatcher's own names, looked for in the install folder like a record's.
  struct Fixed {
    // A library and the actions that load it. Only the first ID is used to find the path; the
    // others serve the text, so all IDs in a row must lead to the same library.
    const char* name;
    std::vector<std::uint32_t> ids;
  };
  const std::vector<Fixed> fixed = {
      {rules::FixedLibraryName(rules::FixedLibrary::kHotOps), {1000, 1001, 1002}},
      {rules::kMediaButtonLibrary,
       {rules::kMediaButtonActions[0], rules::kMediaButtonActions[1], rules::kMediaButtonActions[2],
        rules::kMediaButtonActions[3], rules::kMediaButtonActions[4], rules::kMediaButtonActions[5], 8550, 8596, 8617}},
  };
  bool fixed_ok = true;
  for (const Fixed& f : fixed) {
    // The record's library is passed as empty, so the name can only come from the dispatcher's own
    // rules and not from what a database says.
    const PressLibrary press = PressLibraryFor(f.ids.front(), L"", install.folder);
    const std::wstring fault = press.path.empty() ? L"does not fit in 259 characters"
                                                  : LibraryFault(file_at(press.path), Role::kActionLibrary);
    if (fault.empty()) continue;
    fixed_ok = false;
    found.push_back(Make("fixed-libraries", Verdict::kProblem, Widen(f.name),
                         L"Presses of actions " + IdList(f.ids) + L" load " + press.path +
                             L", whatever their records say, and it " + fault + L".",
                         L"put " + Widen(f.name) + L" into the install folder"));
  }
  if (fixed_ok) {
    found.push_back(Make("fixed-libraries", Verdict::kOk, L"",
                         L"HotOps.dll and RimOps.dll, which the dispatcher names itself (actions 1000 to 1002, the "
                         L"media buttons, 8550, 8596, 8617), are in the install folder and usable."));
  }
  return found;
}

// ---- The firmware bridge ---------------------------------------------------

Findings CheckBridge(const BridgeFacts& facts) {
  // Goes from the registration to the answer. An unregistered class ends the check at once;
  // otherwise the ways the class can be served are collected, and the result of a real query
  // decides between ok and problem.
  constexpr char kCheck[] = "bridge";
  const std::wstring install_mend =
      L"install the firmware bridge service crvwmiex (the stand-in: crvwmiex install from its folder, or "
      L"regsvr32 crvbridge.dll)";
  if (!facts.class_registered) {
    return {Make(kCheck, Verdict::kProblem, L"",
                 L"The firmware bridge is not registered: COM knows no firmware-call class "
                 L"{6EAE98F0-C452-4189-8139-E7823B61AF5A} under HKLM\\Software\\Classes, so the hot keys, bezel "
                 L"buttons and radios cannot be asked (the queries answer REGDB_E_CLASSNOTREG) and the quick menu "
                 L"misses what they decide.",
                 install_mend)};
  }
  // forms lists what the registration names, and form_faults what it names but lacks. Several
  // forms can be registered together and each is judged by itself. The faults only explain a
  // failed query: a bridge that answers is reported ok without them. Each fault text starts with a
  // space because it is joined directly after a full stop.
  std::vector<std::wstring> forms;
  std::wstring form_faults;
  if (!facts.inproc_server.empty()) {
    forms.push_back(L"in process, " + facts.inproc_server);
    if (!facts.inproc_server_exists) form_faults += L" Its in-process server " + facts.inproc_server + L" is missing.";
  }
  if (!facts.local_service.empty()) {
    forms.push_back(L"as the service " + facts.local_service);
    if (!facts.local_service_installed) {
      form_faults += L" The service " + facts.local_service + L" it names is not installed.";
    }
  }
  if (!facts.local_server.empty()) {
    forms.push_back(L"as the program " + facts.local_server);
    if (!facts.local_server_exists) form_faults += L" Its program " + facts.local_server + L" is missing.";
  }
  std::wstring form_text;
  for (const std::wstring& form : forms) form_text += (form_text.empty() ? L"" : L"; ") + form;
  if (forms.empty()) {
    form_faults += L" The class names no server (no InprocServer32, LocalServer32 or AppID with LocalService).";
  }

  // Follows the HRESULT rule that a value of 0 or more is success. A missing crvwmiex service then
  // gives only a note, since the call has just worked without it.
  if (facts.query >= 0) {
    Findings found = {Make(kCheck, Verdict::kOk, L"",
                           L"The firmware bridge is registered (" + form_text + L") and answers: crvGetHotKeys gave " +
                               Quoted(facts.hot_keys) + L".")};
    if (!facts.service_installed) {
      found.push_back(Make(kCheck, Verdict::kNote, L"crvwmiex",
                           L"The service crvwmiex is not installed; the library calls the firmware-call class "
                           L"anyway."));
    }
    return found;
  }
  // The mend depends on whether the registration showed a fault: with none, starting the service
  // is the next thing to try, and with one the bridge has to be installed again.
  return {Make(kCheck, Verdict::kProblem, L"",
               L"The firmware bridge is registered (" + (form_text.empty() ? std::wstring(L"no server") : form_text) +
                   L"), but crvGetHotKeys answered " + Hex(static_cast<std::uint32_t>(facts.query)) + L": " +
                   facts.query_explained + L"." + form_faults,
               form_faults.empty() ? L"start the bridge (sc start crvwmiex) and see that the firmware answers the "
                                     L"key-table query; with the stand-in: crvwmiex show"
                                   : install_mend)};
}

// ---- The error log ---------------------------------------------------------

Findings CheckLog(const LogFacts& facts) {
  constexpr char kCheck[] = "error-log";
  const std::wstring kSwitch = L"HKLM\\Software\\crvLog \"Settings\"";
  const std::wstring set_mend = L"set it as a REG_DWORD: velctl log on (or velctl log off)";
  // Status 2 is the Win32 code for a value that is not found, the normal state of a machine where
  // logging was never set, so it is ok. It must be taken out before the general test for a status
  // other than 0.
  if (facts.settings_status == 2) {
    Findings found = {Make(kCheck, Verdict::kOk, L"", L"The error log is off (" + kSwitch + L" is not set).")};
    return found;
  }
  // Win32 status 234 says there is more data than the buffer holds, which gets its own text; the
  // other failures only show their number.
  if (facts.settings_status == 234) {
    return {Make(kCheck, Verdict::kProblem, L"",
                 kSwitch + L" is longer than 4 bytes: the library cannot read it, so logging stays off.", set_mend)};
  }
  if (facts.settings_status != 0) {
    return {Make(kCheck, Verdict::kProblem, L"",
                 kSwitch + L" cannot be read (registry status " +
                     Number(static_cast<std::uint32_t>(facts.settings_status)) + L"), so logging stays off.",
                 set_mend)};
  }

  Findings found;
  const vel::log::Switches switches = vel::log::DecodeSwitches(facts.settings);
  const bool on_fail = switches.log_on_fail;
  const bool always = switches.always_log;
  // A wrong type does not end the check, because the library still takes the bytes as a number.
  // The finding tells what that number does, and the state of the log is then judged as usual.
  if (facts.settings_type != kRegDword) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         kSwitch + L" is " + RegistryTypeName(facts.settings_type) + L", not REG_DWORD: the library " +
                             L"takes its " + Plural(facts.settings_size, L"byte", L"bytes") + L" as the number " +
                             Number(facts.settings) + L", which switches logging " +
                             (on_fail || always ? L"on." : L"off."),
                         set_mend));
  }
  // A setting of 5 has bits 0 and 2 set; masking out the two known bits leaves 4, so the note is
  // given. Bit 0 still takes effect, and the check goes on.
  if ((facts.settings & ~(kLogOnFailBit | kAlwaysLogBit)) != 0) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         kSwitch + L" is " + Number(facts.settings) + L": only bits 0 and 1 mean anything."));
  }
  if (!on_fail && !always) {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The error log is off (" + kSwitch + L" is " + Number(facts.settings) + L")" +
                             (facts.file_exists ? L"; an earlier log file is there, " + facts.file : L"") + L"."));
    return found;
  }
  // Failure logging is named first, so with both bits set the text speaks of entries being
  // written. This is reached only when at least one of them is on.
  const std::wstring how = on_fail ? L"on: each program that loads the library prepares the log file and writes an "
                                     L"entry for each failed dispatch"
                                   : L"set to prepare the log file only (bit 1): no entry is written";
  const std::wstring prepare_mend =
      L"start the product's programs again: each that loads the library with logging "
      L"on prepares the file (so does a press: velctl press ID)";
  // Goes from the outside in: the folder must be known, then be a folder, then the log's path must
  // not itself be a folder, and only then does the file's absence mean that no program has
  // prepared it. Each mend fits the first obstacle found.
  if (!facts.folder_known) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The error log is " + how +
                             L", but the machine has no common application-data folder: "
                             L"every entry is dropped.",
                         L"repair the user profile's folders (CSIDL_COMMON_APPDATA)"));
  } else if (facts.folder_is_file) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The error log is " + how + L", but " + facts.folder +
                             L" is a file, not a folder: the library cannot create its log file there, and every "
                             L"entry is dropped.",
                         L"remove or rename the file " + facts.folder + L", then " + prepare_mend));
  } else if (facts.file_is_folder) {
    found.push_back(Make(kCheck, Verdict::kProblem, facts.file,
                         L"The error log is " + how + L", but " + facts.file +
                             L" is a folder: the library cannot write its log file, and every entry is dropped.",
                         L"remove the folder " + facts.file + L", then " + prepare_mend));
  } else if (!facts.file_exists) {
    found.push_back(
        Make(kCheck, Verdict::kProblem, facts.file,
             L"The error log is " + how + L", but there is no log file " + facts.file +
                 L": no program has loaded the library since logging was switched on, and the programs "
                 L"that run now drop their entries.",
             prepare_mend + L"; if the file still does not appear, see that " + facts.folder + L" can be created"));
  } else {
    found.push_back(Make(kCheck, Verdict::kOk, facts.file,
                         L"The error log is " + how + L": " + facts.file + L" (" +
                             Plural(static_cast<std::size_t>(facts.file_size), L"byte", L"bytes") + L")."));
  }
  return found;
}

// ---- The quick menu --------------------------------------------------------

namespace {

// The entry rules' questions, answered from the gathered facts. Whether the
// touch-settings tool is there is not asked: 8610 is taken as shown, so that
// its record is checked as well.
struct MenuEntryFacts {
  // Borrowed and not copied, so an object of this type must not outlive the facts it was made
  // from; CheckMenu keeps it within its own call.
  const MenuFacts& facts;
  bool hollis() const { return facts.hollis; }
  bool on_mains() const { return facts.on_mains; }
  bool falun() const { return facts.falun; }
  bool tool_present() const { return true; }
};

}  // namespace

// Handles three states of the stored list. One that is not found is judged by the default list
// that would take its place, one that cannot be read ends in a problem, and one that was read is
// run through the menu's own entry rules. Only the last can give more than one finding.
Findings CheckMenu(const MenuFacts& facts) {
  constexpr char kCheck[] = "quick-menu";
  Findings found;
  const std::wstring kList = L"HKCU\\Software\\Corvane\\Corvane Vel \"VMenuActionIDList\"";
  if (facts.list_status == 2) {
    // No stored list: the first read builds the default one from the brand number.
    if (facts.brand_status != 0) {
      found.push_back(Make(kCheck, Verdict::kProblem, L"",
                           L"The user has no stored quick menu, and no brand number is recorded (\"SystemBrand\", "
                           L"registry status " +
                               Number(static_cast<std::uint32_t>(facts.brand_status)) +
                               L"): there is no default list, so the quick menu stays empty (ReadVMenuData answers "
                               L"E_FAIL).",
                           L"record the machine's brand number: velctl param set SystemBrand N --global"));
      return found;
    }
    const menu::DefaultList list = menu::ChooseDefaultList(facts.brand, facts.falun);
    if (list == menu::DefaultList::kNone) {
      found.push_back(Make(kCheck, Verdict::kProblem, L"",
                           L"The user has no stored quick menu, and brand " + Number(facts.brand) +
                               L" has no default list: the quick menu stays empty (ReadVMenuData answers E_FAIL).",
                           L"record the machine's own brand number (velctl param set SystemBrand N --global), or "
                           L"store a menu: velctl menu set ID..."));
      return found;
    }
    const menu::IdList ids = menu::DefaultListIds(list);
    std::vector<std::uint32_t> missing;
    for (std::size_t i = 0; i < ids.count; ++i) {
      if (facts.recorded.count(ids.ids[i]) == 0) missing.push_back(ids.ids[i]);
    }
    const std::wstring which = L"the " + Widen(menu::DefaultListName(list)) + L" list of brand " + Number(facts.brand) +
                               L" (" + Number(ids.count) + L" entries)";
    // Tested before the partial case, as a full loss also leaves missing filled. With 8 entries, 8
    // missing is a problem because the menu stays empty, 3 missing is a note because the rest are
    // shown, and none missing is ok.
    if (missing.size() == ids.count) {
      found.push_back(Make(kCheck, Verdict::kProblem, L"",
                           L"The user has no stored quick menu; its first read stores " + which +
                               L", but none of them has a record: the quick menu stays empty.",
                           L"install the product's action database: reg import FILE.reg /reg:32"));
    } else if (!missing.empty()) {
      found.push_back(Make(kCheck, Verdict::kNote, L"",
                           L"The user has no stored quick menu; its first read stores " + which + L". Actions " +
                               IdList(missing) + L" have no record and are left out."));
    } else {
      found.push_back(
          Make(kCheck, Verdict::kOk, L"",
               L"The user has no stored quick menu yet; its first read stores " + which + L", each with a record."));
    }
    return found;
  }
  if (facts.list_status != 0) {
    found.push_back(Make(
        kCheck, Verdict::kProblem, L"",
        kList + L" cannot be read (registry status " + Number(static_cast<std::uint32_t>(facts.list_status)) + L").",
        L"store the menu afresh: velctl menu set ID..."));
    return found;
  }

  // Kept as a sentence of its own with a leading space, so it can be added to whichever finding
  // follows. It does not change the verdict, since a wrong type does not stop the IDs from being
  // read.
  const std::wstring type_note = facts.list_type == kRegBinary
                                     ? L""
                                     : L" It is " + RegistryTypeName(facts.list_type) +
                                           L", not REG_BINARY; the library reads its bytes as IDs all the same.";
  // Returns before the entry rules are run, so what follows can count on at least one ID.
  if (facts.ids.empty()) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         L"The user's stored quick menu is empty (" + Plural(facts.list_size, L"byte", L"bytes") +
                             L"): its next read replaces it with the default list." + type_note));
    return found;
  }
  MenuEntryFacts entry_facts{facts};
  // Runs the menu's filling step against the gathered facts instead of the databases. The
  // callbacks answer whether an entry is shown, whether it has a record and whether the hot-key
  // entry is appended, so the outcome follows the menu's own rules and need not be worked out
  // again here.
  const menu::FillOutcome fill = menu::FillEntries(
      facts.ids.data(), facts.ids.size(), [&](std::uint32_t id) { return menu::KeepsEntry(id, entry_facts); },
      [&](std::size_t, std::uint32_t id) { return facts.recorded.count(id) != 0 ? vel::kOk : kMissingAction; },
      [&] { return menu::AppendsHotKeyEntry(facts.hot_keys.c_str()); });
  std::vector<std::uint32_t> missing;
  for (std::uint32_t id : facts.ids) {
    // An ID of 0 and entries the rules hide are passed over, because the lack of a record makes no
    // difference to a menu that would not show them. An ID stored twice without a record is listed
    // twice.
    if (id != 0 && menu::KeepsEntry(id, entry_facts) && facts.recorded.count(id) == 0) missing.push_back(id);
  }
  const std::wstring stored = Plural(facts.ids.size(), L"stored ID", L"stored IDs");
  // Comes before the test for missing records, since a menu with no entry left is replaced as a
  // whole, which is worse than losing single entries. missing can be empty here, when the stored
  // IDs are all 0 or hidden, and the text then says so in other words.
  if (menu::RebuildsDefaultList(facts.ids.size(), fill)) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The user's quick menu gives no entry: of its " + stored +
                             (missing.empty() ? std::wstring(L", none that is shown has a record")
                                              : L", " + IdList(missing) + L" have no record in either database") +
                             L". Its next read replaces it with the default list." + type_note,
                         L"store a menu of actions that exist (velctl menu set ID...), or restore their records"));
  } else if (!missing.empty()) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"Entries " + IdList(missing) + L" of the user's quick menu (" + stored +
                             L") have no record in either database: they are left out of the menu." + type_note,
                         L"store the menu without them (velctl menu set ID...), or restore their records"));
  } else {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The user's quick menu: " + stored + L", each shown one with a record; " +
                             Plural(fill.filled, L"entry is", L"entries are") + L" shown now." + type_note));
  }
  // A value of 10 bytes holds two whole IDs and leaves 10 % 4 = 2 bytes over, which the note
  // names. It is added to the verdict above and does not replace it.
  if (facts.list_size % 4 != 0) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         kList + L" holds " + Plural(facts.list_size, L"byte", L"bytes") +
                             L", not a multiple of 4: the last " + Number(facts.list_size % 4) + L" are ignored."));
  }
  // Compares the stored IDs and not the shown ones, so the note can appear for a long list even
  // when hidden entries bring the menu within its limit.
  if (facts.ids.size() > menu::kMaxEntries) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         L"The stored quick menu has " + Plural(facts.ids.size(), L"ID", L"IDs") +
                             L": only the first " + Number(menu::kMaxEntries) + L" shown entries fit the menu."));
  }
  return found;
}

}  // namespace velctl::doctor
