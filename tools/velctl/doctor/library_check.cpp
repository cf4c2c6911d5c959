/*
 * Judges one library from facts already gathered about its file and its place. CheckLibrary has
 * JudgeLibraryFile judge the file for its role, reads the calling convention from the scanned
 * entry code, and lets PlaceLibrary ask the four ways of loading in turn. Each way fills its own
 * Placement from the same Standing and shares nothing with the others, so they may disagree about
 * one file. Only the file, its state entry point and the conventions decide usable(); the
 * placements are there to be told, and a sound library in the wrong folder still counts as usable.
 */
#include "doctor/library_check.h"

#include <utility>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "common/text.h"
#include "doctor/product_libraries.h"
#include "doctor/wording.h"
#include "host/install_path.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

namespace rules = vel::actions;
namespace host = vel::host;

std::wstring Wide(const std::string& ascii) { return Widen(ascii.c_str()); }

// The entry point's type in velservice.h, which makes the compiler check
// its convention.
std::wstring TypeOf(const std::string& entry) {
  // An unlisted name falls through to CRV_DO_ACTION_EX, so a new entry point needs its own line
  // here, or the mend would name the wrong type.
  if (entry == kDoAction) return L"CRV_DO_ACTION";
  if (entry == kInitAction) return L"CRV_INIT_ACTION";
  if (entry == kGetActionState) return L"CRV_GET_ACTION_STATE";
  return L"CRV_DO_ACTION_EX";
}

// JudgeConvention has already returned for 4, so the values that arrive are 0 or a wrong count: 8
// reads as 2 arguments, while 6, no multiple of 4, is told in bytes.
std::wstring WhatItTakes(std::uint16_t pops) {
  if (pops == 0) return L"leaving its argument on the caller's stack as a __cdecl function does";
  if (pops % 4 == 0) {
    return L"taking " + Number(pops / 4) + L" arguments off the stack as a WINAPI function of " + Number(pops / 4) +
           L" arguments does";
  }
  return L"taking " + Number(pops) + L" bytes off the stack";
}

// The part of path below folder ("sub\Ops.dll"), in normalised form, when
// path lies inside folder by the library's one rule; empty otherwise.
std::wstring Below(const std::wstring& folder, const std::wstring& path) {
  // The folder is normalised on its own only to learn how long its prefix is in the confined path.
  // That length fits because both are in the same normalised form.
  wchar_t normal_folder[vel::kMaxPath];
  if (host::NormalizeFullPath(folder.c_str(), normal_folder, vel::kMaxPath).form != host::PathForm::kOk) return L"";
  wchar_t inside[vel::kMaxPath];
  if (host::ConfineToFolder(folder.c_str(), path.c_str(), inside, vel::kMaxPath) != host::Confined::kInside) {
    return L"";
  }
  std::size_t start = vel::text::Length(normal_folder);
  if (normal_folder[start - 1] != L'\\') ++start;
  return std::wstring(inside + start);
}

bool HasFolder(const std::wstring& relative) { return relative.find(L'\\') != std::wstring::npos; }

// The name a record holds for the file below the install folder: the
// relative path, with a trailing "." when its file part has no extension
// (the loader would otherwise look for the name with ".dll" appended).
std::wstring RecordName(const std::wstring& relative) {
  // Only the part after the last backslash is searched for a dot, since a dot in a folder's name
  // is no extension: v1.2\Ops becomes "v1.2\Ops.", while sub\Ops.dll stays as it is.
  const std::size_t file = relative.find_last_of(L'\\');
  const std::wstring part = file == std::wstring::npos ? relative : relative.substr(file + 1);
  return part.find(L'.') == std::wstring::npos ? relative + L"." : relative;
}

// Where a bare name reaches the file: directly in the install folder (where
// the product's programs live, the first place the safe search looks) or in
// the system folder.
enum class BareWhere { kNowhere, kInstallFolder, kSystemFolder };
BareWhere BareNameReaches(const Standing& s) {
  // An unusable install folder counts as holding nothing, and the system folder is still tried.
  // The install folder is asked first, as the search reaches it first. A file in a subfolder of
  // either does not count, because a bare name does not lead into subfolders.
  const std::wstring in_install = host::IsUsableInstallFolder(s.install_folder.c_str())
                                      ? Below(s.install_folder, s.path)
                                      : std::wstring();
  if (!in_install.empty() && !HasFolder(in_install)) return BareWhere::kInstallFolder;
  const std::wstring in_system = s.system_folder.empty() ? std::wstring() : Below(s.system_folder, s.path);
  if (!in_system.empty() && !HasFolder(in_system)) return BareWhere::kSystemFolder;
  return BareWhere::kNowhere;
}

// Callers deal with kNowhere before they ask: here it would get the system folder's words.
std::wstring BareWhereText(BareWhere where) {
  return where == BareWhere::kInstallFolder
             ? L"beside the calling program (the product's programs live in the install folder)"
             : L"in the system folder (after the calling program's folder)";
}

std::wstring NoFolderText(const std::wstring& folder) {
  return folder.empty() ? L"no install folder is recorded"
                        : L"the install folder \"" + folder + L"\" is no full path to a drive or a share";
}

// Answers for a press by rebuilding the name a record would hold and putting it through the
// library's own composing rule, rather than by comparing folders alone. Thus a file that lies
// inside the folder can still fail, by its length or its name.
Placement Press(const Standing& s) {
  Placement p;
  p.way = "press";
  if (s.key_push) {
    p.text = L"a key-push library is never pressed: crvExecAction calls crvDoAction";
    return p;
  }
  // Set ahead of the tests, so that each early return below reports kNotFromHere. The key-push
  // return above keeps the default kNever, and only the end of the method raises it to kLoads.
  p.reach = Reach::kNotFromHere;
  if (!host::IsUsableInstallFolder(s.install_folder.c_str())) {
    p.text = NoFolderText(s.install_folder) + L": a press loads no record's library";
    return p;
  }
  const std::wstring relative = Below(s.install_folder, s.path);
  if (relative.empty()) {
    p.text = L"it lies outside the install folder " + s.install_folder +
             L", and a press loads a record's library from inside it only (install folder + \"\\\" + the record's "
             L"name)";
    return p;
  }
  const std::wstring name = RecordName(relative);
  wchar_t composed[vel::kMaxPath];
  // Only the outcome counts; the composed path is not read afterwards. The limit told is kMaxPath
  // - 1 because the buffer must also hold the terminating null.
  switch (host::ComposeInstalledLibraryPath(s.install_folder.c_str(), name.c_str(), composed, vel::kMaxPath)) {
    case host::InstalledPath::kOk:
      break;
    case host::InstalledPath::kTooLong:
      p.text = L"the install folder, \"\\\" and \"" + name + L"\" are longer than " + Number(vel::kMaxPath - 1) +
               L" characters: a press loads nothing";
      return p;
    case host::InstalledPath::kNoInstallFolder:
    case host::InstalledPath::kNameRefused:
      p.text = L"\"" + name + L"\" is no name a press takes";
      return p;
  }
  p.reach = Reach::kLoads;
  p.name = name;
  p.text = L"a record that names \"" + name + L"\" (szActionDll) loads it: install folder + \"\\\" + the name" +
           (HasFolder(relative) ? L", a subfolder, which a press accepts" : L"");
  return p;
}

// Tries the bare name before the full path. Both early returns leave the reach at kNever: they
// concern what the library is, and moving the file would change nothing.
Placement State(const Standing& s) {
  Placement p;
  p.way = "state";
  if (s.key_push) {
    p.text = L"a key-push library is never asked for a state: velGetActionState calls crvGetActionState";
    return p;
  }
  if (!s.exports_state) {
    p.text = L"it does not export crvGetActionState, so velGetActionState asks it for no state (only actions with "
             L"a state need one)";
    return p;
  }
  p.reach = Reach::kNotFromHere;
  // A file directly in a usable install folder is settled here, so kInside further down is left
  // for files in a subfolder, which is what its words speak of.
  const BareWhere bare = BareNameReaches(s);
  const std::wstring file = FileName(s.path);
  if (bare != BareWhere::kNowhere) {
    p.reach = Reach::kLoads;
    p.name = RecordName(file);
    p.text = L"a record's bare name \"" + p.name + L"\" is looked for beside the calling program, then in the "
             L"system folder, and is found here, " + BareWhereText(bare);
    return p;
  }
  wchar_t loaded[vel::kMaxPath];
  switch (rules::StateLibraryPath(s.install_folder.c_str(), s.path.c_str(), loaded, vel::kMaxPath)) {
    case rules::StateLibrary::kInside: {
      const std::wstring relative = Below(s.install_folder, s.path);
      // Here the name is the full path that StateLibraryPath gave, not a relative or bare name as
      // in the other answers. A press takes the relative name and a state the full path, hence the
      // words that one record cannot serve both.
      p.reach = Reach::kLoads;
      p.name = loaded;
      p.text = L"velGetActionState refuses the name \"" + RecordName(relative) +
               L"\" that a press takes (a relative path with a folder, which it never loads); a record that names "
               L"the full path \"" + p.name +
               L"\" has its state asked, but a press refuses that name: in a subfolder a library serves a press or "
               L"a state, not both from one record";
      return p;
    }
    case rules::StateLibrary::kOutside:
      p.text = L"it lies outside the install folder " + s.install_folder +
               L": velGetActionState loads a full path only inside it, and a bare name only beside the calling "
               L"program or in the system folder";
      return p;
    case rules::StateLibrary::kNoInstallFolder:
      p.text = NoFolderText(s.install_folder) +
               L": velGetActionState loads no full path, and a bare name only beside the calling program or in the "
               L"system folder";
      return p;
    // Not expected for a full path. They leave the switch for the general words below, with the
    // reach still kNotFromHere.
    case rules::StateLibrary::kBare:
    case rules::StateLibrary::kRefused:
      break;
  }
  p.text = L"its path is no path velGetActionState loads";
  return p;
}

Placement InitWalk(const Standing& s) {
  Placement p;
  p.way = "initWalk";
  const std::wstring file = FileName(s.path);
  for (const InitLibrary& library : InitTableLibraries()) {
    // The comparison wants narrow text. The cast keeps only the low byte of each character, so it
    // relies on the table's names being ASCII. The first library whose name matches ends the walk,
    // and with no match the reach stays kNever.
    std::string ascii;
    for (wchar_t c : library.name) ascii.push_back(static_cast<char>(c));
    if (!vel::text::EqualsAscii(file.c_str(), ascii.c_str(), true)) continue;
    const std::wstring rows = Plural(library.ids.size(), L"row", L"rows") + L" (" +
                              (library.ids.size() == 1 ? L"action " : L"actions ") + IdList(library.ids) + L")";
    const BareWhere bare = BareNameReaches(s);
    if (bare == BareWhere::kNowhere) {
      p.reach = Reach::kNotFromHere;
      p.text = L"it has the name of the table's " + library.name + L" (" + rows +
               L"), but the walk looks for that name beside the calling program (the product's programs live in "
               L"the install folder) and in the system folder only";
      return p;
    }
    p.reach = Reach::kLoads;
    p.name = library.name;
    p.text = L"the walk loads it by the bare name " + library.name + L" for its " + rows + L", " +
             BareWhereText(bare);
    return p;
  }
  p.text = L"it is none of the initialisation table's libraries, which the walk loads by their bare names";
  return p;
}

Placement KeyPush(const Standing& s) {
  Placement p;
  p.way = "keyPush";
  const char* name = rules::kKeyPushLibrary;
  const bool named = vel::text::EqualsAscii(FileName(s.path).c_str(), name, true);
  if (!named) {
    // Under another name the file is kNotFromHere when it is meant as the key-push library, since
    // renaming it would help, and kNever for an ordinary action library.
    p.reach = s.key_push ? Reach::kNotFromHere : Reach::kNever;
    p.text = std::wstring(L"it is not ") + Widen(name) + L", the one library crvExecActionEx loads";
    return p;
  }
  const BareWhere bare = BareNameReaches(s);
  if (bare == BareWhere::kNowhere) {
    p.reach = Reach::kNotFromHere;
    p.text = L"crvExecActionEx looks for " + Widen(name) +
             L" beside the calling program (the product's programs live in the install folder) and in the system "
             L"folder only";
    return p;
  }
  p.reach = Reach::kLoads;
  p.name = Widen(name);
  p.text = L"crvExecActionEx loads it by the bare name " + p.name + L", " + BareWhereText(bare);
  return p;
}

}  // namespace

std::wstring ReturnText(std::uint16_t pops) { return pops == 0 ? L"ret" : L"ret " + Number(pops); }

// Takes the first scanned entry of that name whose return was found. With none, the verdict stays
// kUnknown with pops 0, the same number as a plain ret, so convention must be read before pops.
// For example, ret 4 gives kWinapi, while ret and ret 8 both give kMismatch with words and a mend.
ConventionVerdict JudgeConvention(const LibraryFile& file, const std::string& entry) {
  ConventionVerdict verdict;
  verdict.entry = entry;
  for (const EntryCode& code : file.entry_code) {
    if (code.name != entry || !code.first_return.found) continue;
    verdict.pops = code.first_return.pops;
    if (verdict.pops == 4) {
      verdict.convention = Convention::kWinapi;
      return verdict;
    }
    verdict.convention = Convention::kMismatch;
    verdict.what = L"does not use the WINAPI calling convention: its code returns with " + ReturnText(verdict.pops) +
                   L", " + WhatItTakes(verdict.pops) +
                   L"; a WINAPI entry point of its one argument returns with ret 4 (the library puts the caller's "
                   L"stack pointer back and logs each such call as the library's fault)";
    verdict.mend = L"declare " + Wide(entry) + L" WINAPI with its one argument, by its type in velservice.h (" +
                   TypeOf(entry) + L" " + Wide(entry) + L";), and build the library again";
    return verdict;
  }
  return verdict;
}

// Entries with kUnknown are dropped along with kWinapi, so an empty result means that no mismatch
// was shown, not that each convention was confirmed.
std::vector<ConventionVerdict> ConventionMismatches(const LibraryFile& file, const std::vector<std::string>& entries) {
  std::vector<ConventionVerdict> mismatches;
  for (const std::string& entry : entries) {
    ConventionVerdict verdict = JudgeConvention(file, entry);
    if (verdict.convention == Convention::kMismatch) mismatches.push_back(std::move(verdict));
  }
  return mismatches;
}

// With C:\Vel as install folder, an Ops.dll that exports crvGetActionState and stands directly in
// the system folder is kNotFromHere for a press, which stays inside C:\Vel, yet kLoads for a
// state, which finds its bare name.
std::vector<Placement> PlaceLibrary(const Standing& standing) {
  return {Press(standing), State(standing), InitWalk(standing), KeyPush(standing)};
}

bool LibraryCheck::usable() const {
  // A state that was not judged keeps its default verdict, which has no fault and so does not
  // count against the library. Nor does kUnknown: only a mismatch the code shows makes it
  // unusable.
  if (!verdict.usable() || !state.usable()) return false;
  for (const ConventionVerdict& c : conventions) {
    if (c.convention == Convention::kMismatch) return false;
  }
  return true;
}

// The caller must fill standing to agree with file and role: key_push and exports_state are taken
// as given and not worked out here.
LibraryCheck CheckLibrary(const LibraryFile& file, Role role, const Standing& standing) {
  LibraryCheck check;
  check.role = role;
  check.verdict = JudgeLibraryFile(file, role);
  // The tree is walked only when the file itself can be used, and its first
  // problem is then the verdict.
  for (std::size_t i = 1; i < file.tree.problems.size(); ++i) check.more.push_back(JudgeTreeProblem(file, i));
  std::vector<std::string> entries = RoleEntryPoints(role);
  // Role kState already lists crvGetActionState, so adding it for that role would judge its
  // convention twice. The state is judged only after a usable verdict, or the same fault would be
  // told again; as both other entry points have then passed and this one is exported, the fault
  // left to find is a forwarder that leads nowhere. The convention is judged in either case.
  if (role == Role::kActionLibrary && pe::Exports(file.pe, kGetActionState)) {
    if (check.verdict.usable()) check.state = JudgeLibraryFile(file, Role::kState);
    entries.push_back(kGetActionState);
  }
  for (const std::string& entry : entries) check.conventions.push_back(JudgeConvention(file, entry));
  check.placements = PlaceLibrary(standing);
  return check;
}

}  // namespace velctl::doctor
