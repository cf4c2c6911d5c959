/*
 * Judges what a press, and where it matters a state, makes of each action's library, and whether
 * each alias leads to a recorded action. CheckActions gathers the IDs of both databases, then runs
 * CheckDatabase on Global and on Local. That function resolves each record through
 * PressLibraryFor, gets the file's facts from file_at and the state's view of the name from
 * state_of, and collects equal faults in groups. GroupText and GroupMend word each group once the
 * walk is over, and a summary line closes each database that holds records.
 */
#include "doctor/actions.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "actions/action_rules.h"
#include "actions/press_library.h"
#include "doctor/library_check.h"
#include "doctor/wording.h"
#include "host/install_path.h"
#include "store/action_keys.h"
#include "text/words.h"

namespace velctl::doctor {

namespace rules = vel::actions;

namespace {

std::wstring DatabaseName(bool local) { return local ? L"Local" : L"Global"; }
// The mend commands act on the Local database unless told otherwise, so only Global needs the
// switch.
std::wstring GlobalSwitch(bool local) { return local ? L"" : L" --global"; }

// What a press of a record lacking what it needs gives, for the mend texts.
std::wstring SetLibraryMend(const std::vector<std::uint32_t>& ids, bool local) {
  // Needs at least one ID, as it shows the command for the first. CheckDatabase sorts the IDs
  // before asking for a mend, so that is the lowest one.
  return L"name an installed library in the record: velctl action set " + Number(ids.front()) + L" szActionDll=NAME" +
         GlobalSwitch(local) + (ids.size() > 1 ? L" (and so for each action listed)" : L"");
}

}  // namespace

// Resolves the name first and the path second. At most one of path, refused and too_long is set;
// all three stay unset when the record names no library or there is no install folder, so a caller
// has to rule out those two cases before it uses path.
PressLibrary PressLibraryFor(std::uint32_t id, const std::wstring& record_library, const std::wstring& folder) {
  PressLibrary press;
  const rules::PressLibraryChoice choice = rules::ChoosePressLibrary(id);
  press.media = choice.source == rules::PressLibrarySource::kMediaButton;
  // Any source but the record counts as fixed, so a media-button action is both media and fixed,
  // and record_library is ignored for it.
  press.fixed = choice.source != rules::PressLibrarySource::kRecord;
  press.name = press.fixed ? Widen(choice.name) : record_library;
  // Returns before composing, so that a missing name is not taken for a refused one; callers tell
  // it by the empty name.
  if (press.name.empty()) return press;
  wchar_t path[vel::kMaxPath];
  switch (vel::host::ComposeInstalledLibraryPath(folder.c_str(), press.name.c_str(), path, vel::kMaxPath)) {
    case vel::host::InstalledPath::kOk:
      // The path goes through LoaderFile so that the file judged is the one the loader would open
      // for this name.
      press.path = LoaderFile(path);
      break;
    case vel::host::InstalledPath::kNameRefused:
      press.refused = true;
      break;
    case vel::host::InstalledPath::kTooLong:
      press.too_long = true;
      break;
    // Leaves path empty and sets no flag; CheckDatabase tests the install folder before it looks
    // at the flags or the path.
    case vel::host::InstalledPath::kNoInstallFolder:
      break;
  }
  return press;
}

namespace {

// The actions of one database that share one fault, told in one finding.
enum class Fault {
  kNoLibrary,
  kRefused,     // a press refuses the name
  kTooLong,
  kFile,        // the file a press loads cannot be used
  kStateRefused,  // in a subfolder: a press loads it, a state of it is refused, and it reports a state
  kStateNone,     // the same for a library that reports no state
  kConvention,    // an entry point a press or a state calls does not use the WINAPI calling convention
};
// Filled by position in CheckDatabase: a field added or moved ahead of convention changes what
// those initialisers mean. The convention verdict is assigned by name afterwards.
struct Group {
  Fault fault;
  std::wstring name;   // the library's name as looked for
  std::wstring path;   // kFile, kConvention: where it was looked for
  FileVerdict file;    // kFile: what is wrong with it
  bool fixed = false;  // the dispatcher names it, not the records
  std::vector<std::uint32_t> ids;
  bool state_loads = false;  // kRefused: a state loads the name (a full path inside the install folder)
  ConventionVerdict convention = {};  // kConvention: the entry point's
};

// "Action 8527 of the Global action database names ..." or "3 actions (...) of ... name ...".
std::wstring GroupText(const Group& g, const std::wstring& database) {
  // Steers the singular and plural wording throughout. The texts index ids.front(), so a group has
  // to hold at least one ID, which add sees to.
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
      if (g.state_loads) {
        return text + (one ? L"names" : L"name") + L" the library " + Quoted(g.name) +
               L" by its full path: a press of " + them +
               L" is refused and loads nothing (a press takes a name inside the install folder, never one with a "
               L"drive, a leading \\ or a ..); a state loads it, as it lies inside the install folder.";
      }
      return text + (one ? L"names" : L"name") + L" the library " + Quoted(g.name) +
             L", which would leave the install folder (a drive, a leading \\ or a ..): a press and a state of " +
             them + L" are refused and load nothing.";
    case Fault::kTooLong:
      return text + (one ? L"names" : L"name") + L" the library " + Quoted(g.name) +
             L", which with the install folder is longer than 259 characters: a press of " + them + L" loads nothing.";
    case Fault::kStateRefused:
      return text + (one ? L"loads " : L"load ") + g.path +
             L" from a subfolder of the install folder: a press of " + them +
             L" loads it, but a state (velGetActionState) is refused and loads nothing, as a state takes a file "
             L"name alone or a full path inside the install folder, never a relative path.";
    case Fault::kStateNone:
      return text + (one ? L"loads " : L"load ") + g.path +
             L" from a subfolder of the install folder: a press loads it; a state would be refused (velGetActionState "
             L"takes a file name alone or a full path inside the install folder), but the library exports no "
             L"crvGetActionState and reports no state anyway.";
    case Fault::kConvention:
      return text + (one ? L"loads " : L"load ") + g.path + (g.fixed ? L" (the dispatcher names it)" : L"") +
             L", and " + (g.convention.entry == kGetActionState ? L"a state" : L"a press") + L" of " + them +
             L" calls " + Widen(g.convention.entry.c_str()) + L", which " + g.convention.what + L".";
    case Fault::kFile:
      // The one case that leaves the switch; its text is the return after it, which takes the
      // reason from the file's verdict.
      break;
  }
  return text + (one ? L"loads " : L"load ") + g.path + (g.fixed ? L" (the dispatcher names it)" : L"") + L", which " +
         g.file.what + L".";
}

std::wstring GroupMend(const Group& g, bool local) {
  // Refused and too long names have no path, so the file name is taken from the name itself.
  // Either way the folder is dropped: for "sub\MyOps.dll" the mend names MyOps.dll alone, which
  // both a press and a state accept.
  const std::wstring file = FileName(g.path.empty() ? g.name : g.path);
  const std::wstring set = L"velctl action set " + Number(g.ids.front()) + L" szActionDll=" + file + GlobalSwitch(local) +
                           (g.ids.size() > 1 ? L" (and so for each action listed)" : L"");
  if (g.fault == Fault::kStateRefused) return L"put " + file + L" into the install folder itself and name it alone: " + set;
  // Only a note, as the library has no state to report: nothing needs mending.
  if (g.fault == Fault::kStateNone) return L"";
  if (g.fault == Fault::kRefused && g.state_loads) return L"name the library by its name inside the install folder: " + set;
  if (g.fault == Fault::kConvention) return g.convention.mend + (g.fixed ? L"" : L", or " + SetLibraryMend(g.ids, local));
  // Reached by kNoLibrary, kTooLong and a kRefused name that a state does not load either: the
  // record has to name another library.
  if (g.fault != Fault::kFile) return SetLibraryMend(g.ids, local);
  const std::wstring mend =
      g.file.fault == FileFault::kMissing ? L"put " + file + L" into the install folder" : g.file.mend;
  // Changing the record is offered only where the record chooses the library; for a fixed one the
  // dispatcher would not read the new name.
  return mend + (g.fixed ? L"" : L", or " + SetLibraryMend(g.ids, local));
}

// Walks the records once, adding to groups, then turns the groups into findings and ends with a
// summary. Findings about keys and aliases are pushed during the walk and so stand before those of
// the groups. known holds the IDs of both databases, not just this one's.
void CheckDatabase(const DatabaseFacts& db, const std::set<std::uint32_t>& known, const InstallFacts& install,
                   const FileAt& file_at, const StateOf& state_of, Findings& found) {
  constexpr char kCheck[] = "actions";
  const std::wstring name = DatabaseName(db.local) + L" action database";
  // An empty Local database is normal and an empty Global one is not, as Local is filled from it.
  // Both return here, so the summary below is not reached without a record.
  if (db.actions.empty()) {
    if (db.local) {
      found.push_back(Make(kCheck, Verdict::kOk, L"Local",
                           L"The Local action database holds no action yet: each action is copied from the Global "
                           L"database on its first read."));
      return;
    }
    std::wstring text = std::wstring(L"The Global action database holds no action (HKLM\\") +
                        vel::store::kSchemesKeyW + L"\\" + vel::store::kDefaultSchemeW +
                        L"): no press of this machine can be carried out.";
    if (db.actions_in_64bit_view > 0) {
      text += L" " + Plural(db.actions_in_64bit_view, L"action is", L"actions are") +
              L" in the 64-bit registry view, where the 32-bit library does not look (a registry file imported "
              L"without /reg:32?).";
    }
    found.push_back(Make(kCheck, Verdict::kProblem, L"Global", text,
                         kSampleDatabaseMend));
    return;
  }

  const bool usable = UsableInstallFolder(install);
  // Faults shared by several actions are told once, with the actions' IDs,
  // in the order of their first action; found by a map, so that many
  // different faults cost no more per action than a few.
  std::vector<Group> groups;
  std::map<std::tuple<Fault, std::wstring, std::wstring, std::wstring, std::string, std::wstring>, std::size_t>
      group_of;
  // The key is copied from the group before the group is moved away, so this order matters.
  // emplace offers groups.size(), the index a new group will get, and keeps the old index if the
  // key is known. The first action with a missing Ops.dll makes group 0; the next one with the
  // same fault only adds its ID there.
  auto add = [&](Group group, std::uint32_t id) {
    const auto found_at = group_of.emplace(std::make_tuple(group.fault, group.name, group.path, group.file.what,
                                                           group.convention.entry, group.convention.what),
                                           groups.size());
    if (found_at.second) groups.push_back(std::move(group));
    groups[found_at.first->second].ids.push_back(id);
  };
  // What a state makes of a name that a press accepts in a subfolder.
  const auto subfolder = [&](const PressLibrary& press, const LibraryFile& file, std::uint32_t id) {
    // Only a record's name with a folder in it matters here: a state takes a bare name as a press
    // does, and a fixed name does not come from the record.
    if (press.fixed || press.name.find_first_of(L"\\/") == std::wstring::npos) return;
    // Judged a second time for the role of a state: a usable result means that the refusal loses a
    // state the library could report, which is a problem and not just a note.
    const bool reports_state = JudgeLibraryFile(file, Role::kState).usable();
    add(Group{reports_state ? Fault::kStateRefused : Fault::kStateNone, press.name, press.path, {}, false, {}, false},
        id);
  };
  // The entry points a press and a state call, each judged by the
  // convention its code shows: crvDoAction, and crvGetActionState of a
  // record's library that a state loads by the same name (a bare one).
  const auto conventions = [&](const PressLibrary& press, const LibraryFile& file, std::uint32_t id) {
    // crvDoAction is always checked. crvGetActionState is added only if a state would reach this
    // very file: the record names it, the file exports it, and the name is a bare one.
    std::vector<std::string> called = {kDoAction};
    if (!press.fixed && pe::Exports(file.pe, kGetActionState) &&
        state_of(press.name) == rules::StateLibrary::kBare) {
      called.push_back(kGetActionState);
    }
    bool faulty = false;
    // Each entry point at fault gets its own group, so one action may be listed twice; the
    // returned flag still lets the caller count it once.
    for (ConventionVerdict& verdict : ConventionMismatches(file, called)) {
      Group group{Fault::kConvention, press.name, press.path, {}, press.fixed, {}, false};
      group.convention = std::move(verdict);
      add(std::move(group), id);
      faulty = true;
    }
    return faulty;
  };
  std::size_t actions = 0;
  std::size_t mismatched = 0;  // actions whose library is usable but for the convention of an entry point called
  for (const ActionFacts& action : db.actions) {
    // Left out of the count of actions as well, so the summary speaks only of records the library
    // can read.
    if (!action.is_id) {
      found.push_back(Make(kCheck, Verdict::kNote, L"key " + action.key + L" (" + DatabaseName(db.local) + L")",
                           L"The key " + Quoted(action.key) + L" of the " + name +
                               L" is not an action ID as the library writes it: the library never reads it."));
      continue;
    }
    ++actions;
    const PressLibrary press = PressLibraryFor(action.id, action.library, install.folder);
    // Stands before the test of the install folder, because a record without a name is at fault
    // whatever the folder is.
    if (press.name.empty()) {
      add(Group{Fault::kNoLibrary, L"", L"", {}, false, {}, false}, action.id);
    } else if (!usable) {
      // Told once by the install-folder check.
    } else if (press.refused) {
      // A full path inside the install folder is refused by a press and loaded by a state; the
      // flag picks the wording and the mend for that case.
      const bool state_loads = state_of(press.name) == rules::StateLibrary::kInside;
      add(Group{Fault::kRefused, press.name, L"", {}, press.fixed, {}, state_loads}, action.id);
    } else if (press.too_long) {
      add(Group{Fault::kTooLong, press.name, L"", {}, press.fixed, {}, false}, action.id);
    } else {
      const LibraryFile library = file_at(press.path);
      const FileVerdict file = JudgeLibraryFile(library, Role::kActionLibrary);
      if (!file.usable()) {
        add(Group{Fault::kFile, press.name, press.path, file, press.fixed, {}, false}, action.id);
      } else {
        // Both checks run on a usable file, so an action may be in a convention group and a
        // subfolder group at once.
        if (conventions(press, library, action.id)) ++mismatched;
        subfolder(press, library, action.id);
      }
    }
    // Tested whatever became of the library. An alias of 0 means none, and a media-button press
    // reads no record, so its alias plays no part. A target in either database is enough.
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
    std::sort(g.ids.begin(), g.ids.end());
    // Told of a library that a press can load: counted apart (mismatched).
    const bool usable_library =
        g.fault == Fault::kStateRefused || g.fault == Fault::kStateNone || g.fault == Fault::kConvention;
    // Adding up group sizes counts no action twice here, since the chain above puts an action into
    // at most one group of an unusable library. Of 10 actions, two with a missing file and one
    // with a wrong convention give faulty 2 and mismatched 1.
    if (!usable_library) faulty += g.ids.size();
    found.push_back(Make(kCheck, g.fault == Fault::kStateNone ? Verdict::kNote : Verdict::kProblem,
                         g.name.empty() ? DatabaseName(db.local) : g.name, GroupText(g, name),
                         GroupMend(g, db.local)));
  }
  if (!usable) {
    found.push_back(Make(kCheck, Verdict::kNote, DatabaseName(db.local),
                         L"The " + name + L" holds " + Plural(actions, L"action", L"actions") +
                             L"; their libraries are not checked without a usable install folder."));
  } else if (faulty == 0 && mismatched == 0) {
    found.push_back(Make(kCheck, Verdict::kOk, DatabaseName(db.local),
                         L"The " + name + L" holds " + Plural(actions, L"action", L"actions") +
                             L"; a press of each loads a library from the install folder that exports crvDoAction "
                             L"and crvInitAction."));
  } else {
    std::wstring text = L"The " + name + L" holds " + Plural(actions, L"action", L"actions");
    if (faulty > 0) text += L"; " + Plural(faulty, L"of them has", L"of them have") + L" no usable library (above)";
    if (mismatched > 0) {
      text += L"; " + Plural(mismatched, L"of them loads", L"of them load") +
              L" a library with an entry point that does not use the WINAPI calling convention (above)";
    }
    found.push_back(Make(kCheck, Verdict::kNote, DatabaseName(db.local),
                         text + L"; a press of each of the others loads one from the install folder."));
  }
}

}  // namespace

// A set, so an ID recorded in both databases appears once; keys that are not action IDs are left
// out.
std::set<std::uint32_t> RecordedIds(const DatabaseFacts& global, const DatabaseFacts& local) {
  std::set<std::uint32_t> ids;
  for (const DatabaseFacts* db : {&global, &local}) {
    for (const ActionFacts& action : db->actions) {
      if (action.is_id) ids.insert(action.id);
    }
  }
  return ids;
}

Findings CheckActions(const DatabaseFacts& global, const DatabaseFacts& local, const InstallFacts& install,
                      const FileAt& file_at, const StateOf& state_of) {
  // Built from both databases before either is checked, so that a Local alias to an action
  // recorded only in Global is not reported as broken.
  const std::set<std::uint32_t> known = RecordedIds(global, local);
  Findings found;
  CheckDatabase(global, known, install, file_at, state_of, found);
  CheckDatabase(local, known, install, file_at, state_of, found);
  return found;
}

}  // namespace velctl::doctor
