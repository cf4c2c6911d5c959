// velctl check-library FILE: one library's whole judgement, by the doctor's
// rules, without loading it: its image, its entry points under their exact
// names and the convention their code shows, the libraries it needs as the
// loader finds them, its version block, and whether the product would load
// it from where it stands. It needs no VELSERVICE.dll: the install folder is
// read from the registry by the library's own lookup, so that it also runs
// beside the SDK's velctl.exe in a build (the CMake package's check after
// every build runs it).
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "actions/action_rules.h"
#include "cli/command.h"
#include "commands/commands.h"
#include "common/text.h"
#include "doctor/examine.h"
#include "doctor/library_check.h"
#include "doctor/library_file.h"
#include "doctor/wording.h"
#include "host/install.h"
#include "store/registry_read.h"
#include "system/files.h"
#include "system/text.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

namespace doc = velctl::doctor;

struct CheckFacts {
  std::wstring path;            // the file examined
  std::wstring install_folder;  // as the library reads it; empty when none is recorded
  bool usable_folder = false;
  std::wstring program_folder;  // beside the program: the install folder, or velctl's own
  doc::LibraryFile file;
  doc::LibraryCheck check;
};

// The file's full path, in its long form when the system can give it.
std::wstring FullPath(const std::wstring& given) {
  wchar_t full[MAX_PATH];
  const DWORD n = ::GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
  std::wstring path = n > 0 && n < MAX_PATH ? std::wstring(full, n) : given;
  wchar_t long_form[MAX_PATH];
  return vel::host::LongFormOf(path.c_str(), long_form) ? std::wstring(long_form) : path;
}

// The install folder as velGetTargetDir reads it, through the raw registry
// read, in its long form when it holds a short one.
std::wstring InstallFolder() {
  wchar_t folder[MAX_PATH] = L"";
  vel::host::LookUpText(vel::store::ReadRegistryValue, vel::host::kInstallFolderSources,
                        std::size(vel::host::kInstallFolderSources), folder);
  folder[MAX_PATH - 1] = L'\0';
  wchar_t long_form[MAX_PATH];
  return vel::host::LongFormOf(folder, long_form) ? std::wstring(long_form) : std::wstring(folder);
}

// ---- Names for JSON and words --------------------------------------------------------

const char* RoleName(doc::Role role) {
  switch (role) {
    case doc::Role::kState:
      return "state";
    case doc::Role::kKeyPush:
      return "keyPush";
    default:
      break;
  }
  return "actionLibrary";
}

const wchar_t* RoleWords(doc::Role role) {
  switch (role) {
    case doc::Role::kState:
      return L"an action library with a state";
    case doc::Role::kKeyPush:
      return L"the key-push library";
    default:
      break;
  }
  return L"an action library";
}

const char* FaultName(doc::FileFault fault) {
  switch (fault) {
    case doc::FileFault::kNone:
      return "none";
    case doc::FileFault::kFolder:
      return "folder";
    case doc::FileFault::kMissing:
      return "missing";
    case doc::FileFault::kUnreadable:
      return "unreadable";
    case doc::FileFault::kNotPe:
      return "notPe";
    case doc::FileFault::kOtherProcessor:
      return "otherProcessor";
    case doc::FileFault::kProgram:
      return "program";
    case doc::FileFault::kCut:
      return "cut";
    case doc::FileFault::kSectionsOverlap:
      return "sectionsOverlap";
    case doc::FileFault::kExportsDamaged:
      return "exportsDamaged";
    case doc::FileFault::kImportsDamaged:
      return "importsDamaged";
    case doc::FileFault::kMissingImport:
      return "missingImport";
    case doc::FileFault::kImportUnusable:
      return "importUnusable";
    case doc::FileFault::kImportLacks:
      return "importLacks";
    case doc::FileFault::kDecorated:
      return "decorated";
    case doc::FileFault::kLacksEntryPoints:
      return "lacksEntryPoints";
    case doc::FileFault::kForwardedAway:
      return "forwardedAway";
  }
  return "none";
}

const char* OriginName(doc::Origin origin) {
  switch (origin) {
    case doc::Origin::kLibrary:
      return "library";
    case doc::Origin::kFolder:
      return "folder";
    case doc::Origin::kSystem:
      return "system";
    case doc::Origin::kKnownDll:
      return "knownDll";
    case doc::Origin::kApiSet:
      return "apiSet";
    case doc::Origin::kNotFound:
      return "notFound";
    case doc::Origin::kPathName:
      return "pathName";
  }
  return "notFound";
}

const char* ReachName(doc::Reach reach) {
  switch (reach) {
    case doc::Reach::kLoads:
      return "loads";
    case doc::Reach::kNotFromHere:
      return "notFromHere";
    case doc::Reach::kNever:
      break;
  }
  return "never";
}

const char* ConventionName(doc::Convention convention) {
  switch (convention) {
    case doc::Convention::kWinapi:
      return "winapi";
    case doc::Convention::kMismatch:
      return "mismatch";
    case doc::Convention::kUnknown:
      break;
  }
  return "unknown";
}

std::wstring VersionText(const std::uint16_t (&v)[4]) {
  return std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." + std::to_wstring(v[2]) + L"." +
         std::to_wstring(v[3]);
}

bool HasImage(const doc::LibraryFile& file) {
  return file.exists && file.readable && file.pe.layout != pe::Layout::kNotPe;
}

// ---- The problems, in the order they are told -------------------------------------

struct Told {
  std::string subject;  // "file", "state", or an entry point's name
  std::string fault;
  std::wstring text;  // after the file's path, or the entry point's name and the path
  std::wstring mend;
};

std::vector<Told> Problems(const CheckFacts& f) {
  std::vector<Told> told;
  const doc::LibraryCheck& c = f.check;
  if (!c.verdict.usable()) {
    told.push_back({"file", FaultName(c.verdict.fault), f.path + L" " + c.verdict.what, c.verdict.mend});
  }
  for (const doc::FileVerdict& v : c.more) told.push_back({"file", FaultName(v.fault), f.path + L" " + v.what, v.mend});
  if (!c.state.usable()) {
    told.push_back({"state", FaultName(c.state.fault), f.path + L" " + c.state.what, c.state.mend});
  }
  for (const doc::ConventionVerdict& v : c.conventions) {
    if (v.convention != doc::Convention::kMismatch) continue;
    told.push_back({v.entry, "convention", Widen(v.entry.c_str()) + L" of " + f.path + L" " + v.what, v.mend});
  }
  return told;
}

// ---- JSON ---------------------------------------------------------------------------

Json EntryPointsJson(const CheckFacts& f) {
  Json list = Json::array();
  for (const std::string& name : doc::kEntryPoints) {
    const pe::Export* entry = pe::FindExport(f.file.pe, name);
    const std::string decorated = entry == nullptr ? pe::DecoratedExport(f.file.pe, name) : std::string();
    const doc::ConventionVerdict convention = doc::JudgeConvention(f.file, name);
    list.push_back({{"name", name},
                    {"exported", entry != nullptr},
                    {"decorated", decorated.empty() ? Json() : Json(decorated)},
                    {"forwardedTo", entry != nullptr && !entry->forward.empty() ? Json(entry->forward) : Json()},
                    {"returnPops", convention.convention == doc::Convention::kUnknown ? Json() : Json(convention.pops)},
                    {"convention", ConventionName(convention.convention)}});
  }
  return list;
}

Json LibrariesJson(const doc::ImportTree& tree) {
  Json list = Json::array();
  for (const doc::TreeNode& node : tree.nodes) {
    list.push_back({{"name", node.name},
                    {"path", TextOrNull(node.path)},
                    {"origin", OriginName(node.origin)},
                    {"usable", node.usable},
                    {"neededBy", node.parent == doc::kNoNode ? Json() : Json(node.parent)}});
  }
  return list;
}

Json VersionJson(const pe::VersionBlock& version) {
  if (version.table != pe::Table::kRead) return Json();
  Json strings = Json::object();
  for (const auto& [key, value] : version.strings) strings[key] = value;
  return Json{{"fileVersion", version.fixed ? Json(VersionText(version.file_version)) : Json()},
              {"productVersion", version.fixed ? Json(VersionText(version.product_version)) : Json()},
              {"language", version.language.empty() ? Json() : Json(version.language)},
              {"strings", strings}};
}

Json CheckJson(const CheckFacts& f) {
  Json problems = Json::array();
  for (const Told& t : Problems(f)) {
    problems.push_back({{"subject", t.subject}, {"fault", t.fault}, {"text", t.text}, {"mend", TextOrNull(t.mend)}});
  }
  Json image;
  if (HasImage(f.file)) {
    const pe::PeFile& pe = f.file.pe;
    image = Json{{"layout", pe.layout == pe::Layout::kPe32       ? "PE32"
                            : pe.layout == pe::Layout::kPe32Plus ? "PE32+"
                                                                 : "other"},
                 {"machine", pe.machine},
                 {"machineName", doc::MachineName(pe.machine)},
                 {"dll", pe.dll},
                 {"cut", pe.cut}};
  }
  Json loads = Json::object();
  for (const doc::Placement& p : f.check.placements) {
    loads[p.way] = Json{{"reach", ReachName(p.reach)}, {"name", TextOrNull(p.name)}, {"text", p.text}};
  }
  return Json{{"file", f.path},
              {"role", RoleName(f.check.role)},
              {"usable", f.check.usable()},
              {"problems", problems},
              {"image", image},
              {"entryPoints", EntryPointsJson(f)},
              {"libraries", LibrariesJson(f.file.tree)},
              {"tree", doc::ImportTreeLines(f.file.tree)},
              {"version", VersionJson(f.file.pe.version)},
              {"installFolder", TextOrNull(f.install_folder)},
              {"programFolder", f.program_folder},
              {"loads", loads}};
}

// ---- Text ---------------------------------------------------------------------------

std::wstring ImageText(const doc::LibraryFile& file) {
  if (!HasImage(file)) return L"no PE image";
  const pe::PeFile& pe = file.pe;
  std::wstring text = pe.layout == pe::Layout::kPe32       ? L"PE32"
                      : pe.layout == pe::Layout::kPe32Plus ? L"PE32+ (64-bit)"
                                                           : L"an unknown optional header";
  text += L", " + doc::MachineName(pe.machine) + L", " + (pe.dll ? L"a DLL" : L"a program");
  if (pe.cut) text += L", cut short";
  return text;
}

std::wstring EntryPointsText(const CheckFacts& f) {
  std::wstring text;
  for (const std::string& name : doc::kEntryPoints) {
    const pe::Export* entry = pe::FindExport(f.file.pe, name);
    std::wstring line = Widen(name.c_str());
    if (entry == nullptr) {
      const std::string decorated = pe::DecoratedExport(f.file.pe, name);
      line += decorated.empty() ? L": not exported" : L": exported only as " + Widen(decorated.c_str());
    } else if (!entry->forward.empty()) {
      line += L": forwarded to " + Widen(entry->forward.c_str());
    } else {
      const doc::ConventionVerdict convention = doc::JudgeConvention(f.file, name);
      line += L": exported, ";
      switch (convention.convention) {
        case doc::Convention::kWinapi:
          line += L"returns with ret 4 (WINAPI)";
          break;
        case doc::Convention::kMismatch:
          line += L"returns with " + doc::ReturnText(convention.pops) + L" (not WINAPI)";
          break;
        case doc::Convention::kUnknown:
          line += L"its return not followed to the end";
          break;
      }
    }
    text += L"\n    " + line;
  }
  return text;
}

std::wstring VersionBlockText(const pe::VersionBlock& version) {
  switch (version.table) {
    case pe::Table::kNone:
      return L"none";
    case pe::Table::kDamaged:
      return L"damaged (it cannot be read)";
    case pe::Table::kRead:
      break;
  }
  std::wstring text = version.fixed ? L"file version " + VersionText(version.file_version) + L", product version " +
                                          VersionText(version.product_version)
                                    : std::wstring(L"no fixed numbers");
  for (const auto& [key, value] : version.strings) {
    text += L"\n    " + Widen(key.c_str()) + L": " + FromUtf8(value);
  }
  return text;
}

std::wstring CheckText(const CheckFacts& f) {
  const doc::LibraryCheck& c = f.check;
  std::wstring text = f.path + (c.usable() ? L" is usable as " : L" is not usable as ") + RoleWords(c.role) + L".";
  for (const Told& t : Problems(f)) {
    text += L"\n  PROBLEM  " + t.text + L".";
    if (!t.mend.empty()) text += L"\n           To mend: " + t.mend + L".";
  }
  text += L"\n\n  Image: " + ImageText(f.file);
  if (HasImage(f.file)) text += L"\n  Entry points:" + EntryPointsText(f);
  const std::wstring beside = f.usable_folder ? L"beside the program (the install folder " + f.program_folder + L")"
                                              : L"beside the program (velctl's own folder " + f.program_folder +
                                                    L", as no usable install folder is recorded)";
  if (f.file.tree.walked) {
    text += L"\n  Libraries it needs, looked for beside it, " + beside + L", then in the system folder:";
    for (const std::wstring& line : doc::ImportTreeLines(f.file.tree)) text += L"\n    " + line;
  } else {
    text += L"\n  Libraries it needs: not walked, as the file itself cannot be used.";
  }
  if (HasImage(f.file)) text += L"\n  Version block: " + VersionBlockText(f.file.pe.version);
  text += L"\n  Where the product loads it from" +
          (f.install_folder.empty() ? std::wstring(L" (no install folder is recorded):")
                                    : L" (install folder " + f.install_folder + L"):");
  const wchar_t* ways[] = {L"press", L"state", L"initialisation walk", L"KeyPush.dll"};
  for (std::size_t i = 0; i < c.placements.size() && i < std::size(ways); ++i) {
    const doc::Placement& p = c.placements[i];
    const wchar_t* reach = p.reach == doc::Reach::kLoads ? L"yes" : p.reach == doc::Reach::kNotFromHere ? L"no" : L"never";
    text += L"\n    " + std::wstring(ways[i]) + L": " + reach + L", " + p.text + L".";
  }
  return text;
}

}  // namespace

Outcome CheckLibrary(const Invocation& invocation) {
  const std::wstring asked = invocation.Text("--role");
  if (invocation.Given("--role") && asked != L"action" && asked != L"state" && asked != L"keypush") {
    return Mistake(L"velctl check-library: --role takes action, state or keypush, not '" + asked + L"'", asked);
  }
  CheckFacts facts;
  // The file named, as the loader takes a name: ".dll" appended to a name
  // without an extension, unless a file or folder of exactly that name is
  // there (a trailing "." then keeps the name as it is).
  std::wstring name = FullPath(invocation.Text("FILE"));
  const std::wstring part = doc::FileName(name);
  if (part.find(L'.') == std::wstring::npos && KindAt(name) != PathKind::kNone) name += L".";
  facts.path = doc::LoaderFile(name);
  facts.install_folder = InstallFolder();
  facts.usable_folder = vel::host::IsUsableInstallFolder(facts.install_folder.c_str());
  facts.program_folder = facts.usable_folder ? facts.install_folder : OwnFolder();
  doc::LibraryFiles files(facts.program_folder);
  facts.file = files.Examine(name);
  const bool key_push =
      asked == L"keypush" ||
      (asked.empty() && vel::text::EqualsAscii(doc::FileName(facts.path).c_str(), vel::actions::kKeyPushLibrary, true));
  const doc::Role role = key_push ? doc::Role::kKeyPush : asked == L"state" ? doc::Role::kState : doc::Role::kActionLibrary;
  doc::Standing standing;
  standing.path = facts.path;
  standing.install_folder = facts.install_folder;
  standing.system_folder = files.system_folder();
  standing.exports_state = pe::Exports(facts.file.pe, doc::kGetActionState);
  standing.key_push = key_push;
  facts.check = doc::CheckLibrary(facts.file, role, standing);

  const bool usable = facts.check.usable();
  const std::vector<Told> problems = Problems(facts);
  const std::wstring message = problems.empty() ? std::wstring() : problems.front().text;
  const Outcome outcome = Report(std::move(facts), CheckJson, CheckText);
  return usable ? outcome : Failing(outcome, E_FAIL, message);
}

} // namespace velctl::commands
