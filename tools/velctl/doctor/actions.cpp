#include "doctor/actions.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "actions/action_rules.h"
#include "actions/press_library.h"
#include "doctor/wording.h"
#include "host/install_path.h"
#include "store/action_keys.h"
#include "text/words.h"

namespace velctl::doctor {

namespace rules = vel::actions;

namespace {

std::wstring DatabaseName(bool local) { return local ? L"Local" : L"Global"; }
std::wstring GlobalSwitch(bool local) { return local ? L"" : L" --global"; }

// What a press of a record lacking what it needs gives, for the mend texts.
std::wstring SetLibraryMend(const std::vector<std::uint32_t>& ids, bool local) {
  return L"name an installed library in the record: velctl action set " + Number(ids.front()) + L" szActionDll=NAME" +
         GlobalSwitch(local) + (ids.size() > 1 ? L" (and so for each action listed)" : L"");
}

}  // namespace

PressLibrary PressLibraryFor(std::uint32_t id, const std::wstring& record_library, const std::wstring& folder) {
  PressLibrary press;
  const rules::PressLibraryChoice choice = rules::ChoosePressLibrary(id);
  press.media = choice.source == rules::PressLibrarySource::kMediaButton;
  press.fixed = choice.source != rules::PressLibrarySource::kRecord;
  press.name = press.fixed ? Widen(choice.name) : record_library;
  if (press.name.empty()) return press;
  wchar_t path[vel::kMaxPath];
  switch (vel::host::ComposeInstalledLibraryPath(folder.c_str(), press.name.c_str(), path, vel::kMaxPath)) {
    case vel::host::InstalledPath::kOk:
      press.path = LoaderFile(path);
      break;
    case vel::host::InstalledPath::kNameRefused:
      press.refused = true;
      break;
    case vel::host::InstalledPath::kTooLong:
      press.too_long = true;
      break;
    case vel::host::InstalledPath::kNoInstallFolder:
      break;
  }
  return press;
}

namespace {

// The actions of one database that share one fault, told in one finding.
enum class Fault { kNoLibrary, kRefused, kTooLong, kFile };
struct Group {
  Fault fault;
  std::wstring name;   // the library's name as looked for
  std::wstring path;   // kFile: where it was looked for
  FileVerdict file;    // kFile: what is wrong with it
  bool fixed = false;  // the dispatcher names it, not the records
  std::vector<std::uint32_t> ids;
};

// "Action 8527 of the Global action database names ..." or "3 actions (...) of ... name ...".
std::wstring GroupText(const Group& g, const std::wstring& database) {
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
    case Fault::kFile:
      break;
  }
  return text + (one ? L"loads " : L"load ") + g.path + (g.fixed ? L" (the dispatcher names it)" : L"") + L", which " +
         g.file.what + L".";
}

std::wstring GroupMend(const Group& g, bool local) {
  if (g.fault != Fault::kFile) return SetLibraryMend(g.ids, local);
  const std::wstring file = FileName(g.path);
  const std::wstring mend =
      g.file.fault == FileFault::kMissing ? L"put " + file + L" into the install folder" : g.file.mend;
  return mend + (g.fixed ? L"" : L", or " + SetLibraryMend(g.ids, local));
}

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
    std::wstring text = std::wstring(L"The Global action database holds no action (HKLM\\") +
                        vel::store::kProductKeyW + L"\\Schemes\\" + vel::store::kDefaultSchemeW +
                        L"): no press of this machine can be carried out.";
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
  // Faults shared by several actions are told once, with the actions' IDs,
  // in the order of their first action; found by a map, so that many
  // different faults cost no more per action than a few.
  std::vector<Group> groups;
  std::map<std::tuple<Fault, std::wstring, std::wstring, std::wstring>, std::size_t> group_of;
  auto add = [&](Group group, std::uint32_t id) {
    const auto found_at = group_of.emplace(std::make_tuple(group.fault, group.name, group.path, group.file.what),
                                           groups.size());
    if (found_at.second) groups.push_back(std::move(group));
    groups[found_at.first->second].ids.push_back(id);
  };
  std::size_t actions = 0;
  for (const ActionFacts& action : db.actions) {
    if (!action.is_id) {
      found.push_back(Make(kCheck, Verdict::kNote, L"key " + action.key + L" (" + DatabaseName(db.local) + L")",
                           L"The key " + Quoted(action.key) + L" of the " + name +
                               L" is not an action ID as the library writes it: the library never reads it."));
      continue;
    }
    ++actions;
    const PressLibrary press = PressLibraryFor(action.id, action.library, install.folder);
    if (press.name.empty()) {
      add(Group{Fault::kNoLibrary, L"", L"", {}, false, {}}, action.id);
    } else if (!usable) {
      // Told once by the install-folder check.
    } else if (press.refused) {
      add(Group{Fault::kRefused, press.name, L"", {}, press.fixed, {}}, action.id);
    } else if (press.too_long) {
      add(Group{Fault::kTooLong, press.name, L"", {}, press.fixed, {}}, action.id);
    } else {
      const FileVerdict file = JudgeLibraryFile(file_at(press.path), Role::kActionLibrary);
      if (!file.usable()) add(Group{Fault::kFile, press.name, press.path, file, press.fixed, {}}, action.id);
    }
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
    faulty += g.ids.size();
    found.push_back(Make(kCheck, Verdict::kProblem, g.name.empty() ? DatabaseName(db.local) : g.name,
                         GroupText(g, name), GroupMend(g, db.local)));
  }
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

}  // namespace velctl::doctor
