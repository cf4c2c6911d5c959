/*
 * Looks for collisions among action IDs in the range kept for other makers' libraries.
 * CheckActionIds walks the Global records and then the Local ones, reporting those that name a
 * product library, and remembers each Global record's library by ID. A second walk over the Local
 * records compares their libraries with the remembered ones. Library names are compared by the
 * file the loader would open, in capitals, so that spelling alone does not make a collision. A
 * single finding of success is given when the range is in use and nothing was found.
 */
#include "doctor/action_ids.h"

#include <map>
#include <vector>

#include "actions/action_rules.h"
#include "doctor/library_file.h"
#include "doctor/product_libraries.h"
#include "doctor/wording.h"
#include "store/action_keys.h"
#include "text/words.h"

namespace velctl::doctor {

namespace rules = vel::actions;

namespace {

// Folds the letters a to z alone, whatever the locale; names that differ in the case of other
// letters stay different.
std::wstring Folded(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// The file a name opens, without folder, for comparing: "sub\MyOps" and "MYOPS.DLL" name one file name.
std::wstring LoadedName(const std::wstring& library) { return Folded(FileName(LoaderFile(library))); }

std::wstring Range() {
  return ThirdPartyIdText(rules::kThirdPartyFirstId) + L" to " + ThirdPartyIdText(rules::kThirdPartyLastId);
}

}  // namespace

bool IsThirdPartyId(std::uint32_t id) { return id >= rules::kThirdPartyFirstId && id <= rules::kThirdPartyLastId; }

std::wstring ThirdPartyIdText(std::uint32_t id) { return Number(id) + L" (" + Hex(id) + L")"; }

// The record's name is brought to its loaded form, while the product's names are only folded, so
// they have to be plain file names with their extension to match. An empty name means that the
// record names no library and matches nothing.
bool IsProductLibrary(const std::wstring& library) {
  if (library.empty()) return false;
  std::vector<std::wstring> names = {Widen(rules::kKeyPushLibrary), Widen(rules::kMediaButtonLibrary),
                                     Widen(rules::FixedLibraryName(rules::FixedLibrary::kHotOps)),
                                     Widen(rules::FixedLibraryName(rules::FixedLibrary::kRimOps))};
  for (const InitLibrary& row : InitTableLibraries()) names.push_back(row.name);
  const std::wstring name = LoadedName(library);
  for (const std::wstring& product : names) {
    if (Folded(product) == name) return true;
  }
  return false;
}

Findings CheckActionIds(const DatabaseFacts& global, const DatabaseFacts& local) {
  constexpr char kCheck[] = "action-ids";
  Findings found;
  std::map<std::uint32_t, std::wstring> global_library;
  std::size_t in_range = 0;
  // Global has to come first: the Local pass looks up in global_library what the Global pass put
  // there.
  for (const DatabaseFacts* db : {&global, &local}) {
    const std::wstring database = db->local ? L"Local" : L"Global";
    for (const ActionFacts& action : db->actions) {
      if (!action.is_id || !IsThirdPartyId(action.id)) continue;
      if (!db->local) global_library[action.id] = action.library;
      // Counts each ID once across the two databases. With 0x40000001 in both and 0x40000002 in
      // Local alone, Global brings the count to 1, the Local copy adds nothing, and the second ID
      // makes it 2.
      if (!db->local || global_library.count(action.id) == 0) ++in_range;
      // Judged per record, so an ID that names a product library in both databases gives two
      // findings, each with the mend for its own database.
      if (IsProductLibrary(action.library)) {
        found.push_back(Make(
            kCheck, Verdict::kProblem, L"action " + Number(action.id) + L" (" + database + L")",
            L"Action " + ThirdPartyIdText(action.id) + L" of the " + database +
                L" action database lies in the range kept for other makers' action libraries (" + Range() +
                L"), but names the product's own " + action.library +
                L": the product keeps out of that range, so this record takes an ID that another maker's library "
                L"may claim.",
            L"give the action an ID below " + Number(rules::kThirdPartyFirstId) +
                L" and remove this record (velctl action remove " + Number(action.id) +
                (db->local ? std::wstring(L")")
                           : std::wstring(L" for a Local copy; reg delete \"HKLM\\") + vel::store::kSchemesKeyW +
                                 L"\\" + vel::store::kDefaultSchemeW + L"\\" + Number(action.id) +
                                 L"\" /f /reg:32 for the Global record)")));
      }
    }
  }
  for (const ActionFacts& action : local.actions) {
    if (!action.is_id || !IsThirdPartyId(action.id)) continue;
    const auto machine = global_library.find(action.id);
    // Two claims need two names: an ID without a Global record, or with an empty library on either
    // side, is no collision.
    if (machine == global_library.end() || machine->second.empty() || action.library.empty()) continue;
    if (LoadedName(machine->second) == LoadedName(action.library)) continue;
    found.push_back(Make(
        kCheck, Verdict::kProblem, L"action " + Number(action.id),
        L"Two libraries claim action " + ThirdPartyIdText(action.id) + L": its Global record names " +
            machine->second + L", this user's Local record " + action.library + L". This user's presses load " +
            action.library + L"; those of a user without a Local copy load " + machine->second + L".",
        L"give one of the two makers' actions another ID of the range; for this user to press the machine's "
        L"action, drop the Local copy: velctl action remove " +
            Number(action.id)));
  }
  // With no action in the range the result stays empty, so the check says nothing rather than
  // reporting success about nothing.
  if (found.empty() && in_range > 0) {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         Plural(in_range, L"action lies", L"actions lie") +
                             L" in the range kept for other makers' action libraries (" + Range() +
                             L"); no two libraries claim one of them, and none names one of the product's own."));
  }
  return found;
}

}  // namespace velctl::doctor
