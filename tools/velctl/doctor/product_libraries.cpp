/*
 * Judges the libraries that the product loads under names of its own, not under one taken from an
 * action's record, and turns each judgement into findings for the doctor. The table's rows are
 * first grouped by library; each library is then fetched through a callback, judged as a file and,
 * if usable, checked for the calling convention of the entry point the product calls. KeyPush.dll
 * and the dispatcher's fixed libraries go through the same steps. The three groups do not depend
 * on each other, so a problem in one still leaves the others reported.
 */
#include "doctor/product_libraries.h"

#include <iterator>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "doctor/library_check.h"
#include "doctor/wording.h"
#include "text/words.h"

namespace velctl::doctor {

namespace rules = vel::actions;

// Groups the rows with a linear search over the libraries met so far, which keeps them in order of
// first appearance. Rows for A, B, A give A with two IDs, then B with one. Names are compared
// exactly, so spellings that differ only in case would count as two libraries.
std::vector<InitLibrary> InitTableLibraries() {
  std::vector<InitLibrary> libraries;
  for (const rules::InitRow& row : rules::kInitTable) {
    const std::wstring name = Widen(row.library);
    auto it = libraries.begin();
    while (it != libraries.end() && it->name != name) ++it;
    // Inserting can move the vector's storage and invalidate the old iterator. Taking the one
    // insert returns lets the next line serve both a new and a known library.
    if (it == libraries.end()) it = libraries.insert(libraries.end(), {name, {}});
    it->ids.push_back(row.action_id);
  }
  return libraries;
}

// Findings come in a fixed order: init-table, key-push, fixed-libraries. A group gets its single
// kOk finding only when nothing in it failed; otherwise it gets a kProblem for each unusable
// library and each convention mismatch.
Findings CheckLoadedByName(const InstallFacts& install, const std::wstring& looked_in, const FindBare& find_bare,
                           const FileAt& file_at) {
  Findings found;
  // Tested before any lookup: the fixed libraries' paths below are built from install.folder, and
  // neither callback is called without it.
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
    const FileVerdict verdict = JudgeLibraryFile(file, Role::kActionLibrary);
    const std::wstring library = name + L", the library of " + Plural(ids.size(), L"row", L"rows") +
                                 L" of the initialisation table (" + (ids.size() == 1 ? L"action " : L"actions ") +
                                 IdList(ids) + L"), ";
    if (verdict.usable()) {
      // Cutting the file name's length off the path leaves the folder with its trailing separator:
      // C:\Vel\A.dll gives C:\Vel\. The summary drops that last character again.
      const std::wstring folder = file.path.substr(0, file.path.size() - FileName(file.path).size());
      bool seen = false;
      for (const std::wstring& place : places) seen = seen || place == folder;
      if (!seen) places.push_back(folder);
      // The walk calls crvInitAction, and nothing else, of each.
      for (const ConventionVerdict& c : ConventionMismatches(file, {kInitAction})) {
        table_ok = false;
        found.push_back(Make("init-table", Verdict::kProblem, name,
                             library + L"found at " + file.path + L": velInitActions calls its " +
                                 Widen(c.entry.c_str()) + L", which " + c.what + L".",
                             c.mend));
      }
      // A usable file with a mismatch has already been reported above and has cleared table_ok, so
      // the code below handles unusable files only.
      continue;
    }
    table_ok = false;
    const bool missing = verdict.fault == FileFault::kMissing;
    // When nothing was found, file.path is merely the last place tried, so the words name the
    // whole search (looked_in) instead.
    const std::wstring where =
        missing ? L"is not found " + looked_in : L"found at " + file.path + L", " + verdict.what;
    found.push_back(
        Make("init-table", Verdict::kProblem, name,
             library + where + L": velInitActions records \"Get Proc Address of this DLL '" + name +
                 L"' Failed\" for them.",
             missing ? L"put " + name + L" into the install folder, beside the product's programs" : verdict.mend));
  }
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

  const std::wstring key_push = Widen(rules::kKeyPushLibrary);
  const LibraryFile push = find_bare(key_push);
  const FileVerdict push_verdict = JudgeLibraryFile(push, Role::kKeyPush);
  const bool push_missing = push_verdict.fault == FileFault::kMissing;
  // The code of an unusable file is not examined, so this list is also empty then. An empty list
  // alone therefore proves nothing, and the kOk branch below tests usable() as well.
  const std::vector<ConventionVerdict> push_mismatches =
      push_verdict.usable() ? ConventionMismatches(push, {kDoActionEx}) : std::vector<ConventionVerdict>();
  for (const ConventionVerdict& c : push_mismatches) {
    found.push_back(Make("key-push", Verdict::kProblem, key_push,
                         L"KeyPush.dll, found at " + push.path + L": key pushes (crvExecActionEx) call its " +
                             Widen(c.entry.c_str()) + L", which " + c.what + L".",
                         c.mend));
  }
  if (push_verdict.usable() && push_mismatches.empty()) {
    found.push_back(Make("key-push", Verdict::kOk, key_push,
                         L"KeyPush.dll is found (" + push.path + L") and exports crvDoActionEx."));
  } else if (!push_verdict.usable()) {
    found.push_back(Make("key-push", Verdict::kProblem, key_push,
                         L"KeyPush.dll" +
                             (push_missing ? L" is not found " + looked_in
                                           : L", found at " + push.path + L", " + push_verdict.what) +
                             L": key pushes (crvExecActionEx) fail with E_FAIL.",
                         push_missing ? L"put KeyPush.dll into the install folder, beside the product's programs"
                                      : push_verdict.mend));
  }

  // The dispatcher's own names, looked for in the install folder like a record's.
  struct Fixed {
    const char* name;
    // The actions whose presses load this library. The first one is used to work out the path, the
    // whole list goes into the wording, so it must not be empty.
    std::vector<std::uint32_t> ids;
  };
  std::vector<Fixed> fixed = {
      {rules::FixedLibraryName(rules::FixedLibrary::kHotOps),
       {std::begin(rules::kHotOpsActions), std::end(rules::kHotOpsActions)}},
      {rules::kMediaButtonLibrary, {std::begin(rules::kMediaButtonActions), std::end(rules::kMediaButtonActions)}},
  };
  // Relies on the media button library being the last element above: its list takes in the
  // kRimOpsActions too, so that one finding covers both sets. An entry added after it would
  // receive these IDs instead.
  fixed.back().ids.insert(fixed.back().ids.end(), std::begin(rules::kRimOpsActions), std::end(rules::kRimOpsActions));
  bool fixed_ok = true;
  for (const Fixed& f : fixed) {
    // The record's library is passed as empty, since for these actions the dispatcher does not
    // heed it. One ID stands for the whole list, which holds only while all IDs of an entry lead
    // to the same library.
    const PressLibrary press = PressLibraryFor(f.ids.front(), L"", install.folder);
    // This preset verdict stands when PressLibraryFor returns an empty path; file_at is then not
    // called.
    FileVerdict verdict{FileFault::kMissing, L"does not fit in 259 characters", L""};
    LibraryFile file;
    if (!press.path.empty()) {
      file = file_at(press.path);
      verdict = JudgeLibraryFile(file, Role::kActionLibrary);
    }
    if (verdict.usable()) {
      for (const ConventionVerdict& c : ConventionMismatches(file, {kDoAction})) {
        fixed_ok = false;
        found.push_back(Make("fixed-libraries", Verdict::kProblem, Widen(f.name),
                             L"Presses of actions " + IdList(f.ids) + L" load " + press.path +
                                 L", whatever their records say, and call its " + Widen(c.entry.c_str()) +
                                 L", which " + c.what + L".",
                             c.mend));
      }
      continue;
    }
    fixed_ok = false;
    found.push_back(Make("fixed-libraries", Verdict::kProblem, Widen(f.name),
                         L"Presses of actions " + IdList(f.ids) + L" load " + press.path +
                             L", whatever their records say, and it " + verdict.what + L".",
                         verdict.mend.empty() ? L"put " + Widen(f.name) + L" into the install folder" : verdict.mend));
  }
  if (fixed_ok) {
    // The library names and action numbers here are plain text, not built from the lists above, so
    // a change to those lists needs this sentence changed too.
    found.push_back(Make("fixed-libraries", Verdict::kOk, L"",
                         L"HotOps.dll and RimOps.dll, which the dispatcher names itself (actions 1000 to 1002, the "
                         L"media buttons, 8550, 8596, 8617), are in the install folder and usable."));
  }
  return found;
}

}  // namespace velctl::doctor
