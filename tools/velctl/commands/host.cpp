// velctl install, velctl platform: the host environment as the library sees it.
#include "cli/command.h"
#include "commands/commands.h"
#include "commands/reads.h"
#include "host/install.h"
#include "host/os_info.h"
#include "menu/menu_rules.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

// Copies up to the first NUL, or to the end of the stored characters when there is none, so a
// service pack text that fills its field completely still ends properly. An empty field gives an
// empty string.
std::wstring ServicePackText(const vel::host::OsVersionFacts& facts) {
  std::wstring text;
  for (char16_t c : facts.service_pack_text) {
    if (c == u'\0') break;
    text.push_back(static_cast<wchar_t>(c));
  }
  return text;
}

// ---- install ------------------------------------------------------------------

using InstallFacts = RecordedInstall;

// The folder and the version are recorded separately and carry their own statuses, so either can
// be missing while the other is reported. A missing one becomes a default Json() instead of an
// empty string, which lets a script tell "not recorded" from "recorded but blank".
Json InstallJson(const InstallFacts& f) {
  Json packages = Json::array();
  for (const doctor::InstalledPackage& p : f.packages) {
    packages.push_back({{"productCode", p.product_code}, {"version", p.version}});
  }
  Json source;
  // A negative source means that no registry source is known; it must be tested before it is used
  // as an index into kInstallFolderSources.
  if (f.source >= 0) {
    const vel::host::InstallSource& s = vel::host::kInstallFolderSources[f.source];
    // The index is shown counting from 1: source 0, the first entry of kInstallFolderSources, is
    // reported as index 1.
    source = {{"index", f.source + 1}, {"key", std::wstring(L"HKLM\\") + s.key}, {"value", std::wstring(s.value)},
              {"label", Widen(s.label)}};
  }
  return Json{{"status", StatusJson(f.folder_status)},
              {"folder", f.found() ? Json(f.folder) : Json()},
              {"source", source},
              {"versionStatus", StatusJson(f.version_status)},
              {"version", f.version_status == ERROR_SUCCESS ? Json(f.version) : Json()},
              {"onScreenProgram", f.on_screen},
              {"packages", packages}};
}

std::wstring InstallText(const InstallFacts& f) {
  std::wstring text;
  // The source line is nested under the folder because it only explains where that folder came
  // from; a missing folder gets its registry status instead.
  if (f.found()) {
    text = L"Install folder: " + f.folder + L"\n";
    if (f.source >= 0) {
      const vel::host::InstallSource& s = vel::host::kInstallFolderSources[f.source];
      text += L"  from the " + Widen(s.label) + L": HKLM\\" + s.key + L" \"" + s.value + L"\"\n";
    }
  } else {
    text = L"No install folder is recorded (registry status " + std::to_wstring(f.folder_status) + L").\n";
  }
  // Judged by its own status and not by the folder's, so a version can be printed under "No
  // install folder is recorded".
  text += f.version_status == ERROR_SUCCESS
              ? L"Version: " + f.version + L"\n"
              : L"No version is recorded (registry status " + std::to_wstring(f.version_status) + L").\n";
  for (const doctor::InstalledPackage& p : f.packages) {
    text += L"Package: " + p.product_code + L", version " + p.version + L" (Windows Installer)\n";
  }
  if (f.packages.empty()) text += L"Package: none that Windows Installer knows\n";
  text += std::wstring(L"On-screen program (") + vel::host::kOnScreenProgramName + L" in the install folder): " +
          (f.on_screen ? L"present" : L"not present");
  return text;
}

// ---- platform -------------------------------------------------------------------

struct PlatformFacts {
  // What Platform gathers and the two formatters print. The initial values describe a machine
  // where nothing was found, so a step that is skipped leaves a truthful "none".
  bool hollis = false;
  bool falun = false;
  bool grevik = false;
  // Starts as a failure so that has_brand() is false until the brand read has succeeded; brand
  // means something only then.
  LONG brand_status = ERROR_FILE_NOT_FOUND;
  DWORD brand = 0;
  vel::menu::DefaultList default_list = vel::menu::DefaultList::kNone;
  vel::host::OsVersionQuery query;
  vel::host::OsVersionFacts os;
  vel::host::OsClassification found;

  // The first flag that is set wins, in the order Hollis, Falun, Grevik, and nullptr means none of
  // them. With both falun and grevik set the family is "Falun", while the JSON still gives the
  // three flags separately.
  const wchar_t* family() const { return hollis ? L"Hollis" : falun ? L"Falun" : grevik ? L"Grevik" : nullptr; }
  bool has_brand() const { return brand_status == ERROR_SUCCESS; }
};

Json PlatformJson(const PlatformFacts& f) {
  Json windows = {{"os", f.found.os},
                  {"generation", Widen(vel::host::OsGenerationName(f.found.os))},
                  {"osType", f.found.os_type},
                  {"edition", Widen(vel::host::OsEditionName(f.found.os_type))},
                  {"servicePack", f.found.service_pack}};
  // The version fields come from the operating system's own answer, so they appear only if the
  // query succeeded; otherwise "error" takes their place. The classification above is present in
  // both cases, so a script should look for "error" before relying on it.
  if (f.query.obtained) {
    windows["platformId"] = f.os.platform_id;
    windows["version"] = std::to_wstring(f.os.major) + L"." + std::to_wstring(f.os.minor);
    windows["build"] = f.os.build;
    windows["servicePackText"] = ServicePackText(f.os);
    windows["extendedRecord"] = f.query.extended;
  } else {
    windows["error"] = StatusJson(f.query.error);
  }
  return Json{{"family", f.family() ? Json(std::wstring(f.family())) : Json()},
              {"hollis", f.hollis},
              {"falun", f.falun},
              {"grevik", f.grevik},
              {"windows", windows},
              {"brand", f.has_brand() ? Json(f.brand) : Json()},
              {"brandStatus", StatusJson(f.brand_status)},
              {"defaultMenu", f.default_list == vel::menu::DefaultList::kNone
                                  ? Json()
                                  : Json(Widen(vel::menu::DefaultListName(f.default_list)))}};
}

std::wstring PlatformText(const PlatformFacts& f) {
  // DefaultListName and DefaultListIds are reached only for a real list: a brand without one
  // prints "none" and no entry count.
  const std::wstring brand_text =
      f.has_brand()
          ? std::to_wstring(f.brand) + L" (default quick menu: " +
                (f.default_list == vel::menu::DefaultList::kNone
                     ? std::wstring(L"none")
                     : Widen(vel::menu::DefaultListName(f.default_list)) + L" list, " +
                           std::to_wstring(vel::menu::DefaultListIds(f.default_list).count) + L" entries") +
                L")"
          : L"not recorded (registry status " + std::to_wstring(f.brand_status) + L"; no default quick menu)";
  // The version and build are printed only after a successful query, otherwise the query's error.
  // Platform ID 1 is the value Windows defines as VER_PLATFORM_WIN32_WINDOWS, the Windows 95 line.
  return std::wstring(L"Platform family: ") + (f.family() ? f.family() : L"none (not Hollis, Falun or Grevik)") +
         L"\nBrand number: " + brand_text + L"\nWindows: " + Widen(vel::host::OsGenerationName(f.found.os)) + L" (" +
         std::to_wstring(f.found.os) + L")" +
         (f.query.obtained ? L", reported as " + std::to_wstring(f.os.major) + L"." + std::to_wstring(f.os.minor) +
                                 L" build " + std::to_wstring(f.os.build) +
                                 (f.os.platform_id == 1 ? L" (Windows 95 family)" : L"")
                           : L", the version query failed (error " + std::to_wstring(f.query.error) + L")") +
         L"\nEdition: " + Widen(vel::host::OsEditionName(f.found.os_type)) + L" (" + std::to_wstring(f.found.os_type) +
         L")" + L"\nService pack: " + std::to_wstring(f.found.service_pack);
}

} // namespace

Outcome Install(const Invocation& invocation) {
  const InstallFacts facts = ReadRecordedInstall(invocation.exports());
  // The report is built before success is decided, so a machine without an install folder still
  // gets its version, packages and on-screen program listed. The folder status alone then turns
  // the outcome into a failure; a missing version does not.
  const Outcome outcome = Report(facts, InstallJson, InstallText);
  return facts.found() ? outcome : Failing(outcome, facts.folder_status, L"no install folder is recorded");
}

Outcome Platform(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  PlatformFacts facts;
  // Compared with TRUE itself, so an answer other than exactly 1 counts as no.
  facts.hollis = x.IsHollis() == TRUE;
  facts.falun = x.IsFalun() == TRUE;
  facts.grevik = x.IsGrevik() == TRUE;
  // The brand number, and the default quick menu it chooses with the family.
  facts.brand_status = x.crvGetSystemBrand(&facts.brand);
  // The default list is chosen only from a brand that was really read; otherwise brand is still 0
  // and default_list stays kNone. Of the family flags only falun affects the choice.
  if (facts.has_brand()) facts.default_list = vel::menu::ChooseDefaultList(facts.brand, facts.falun);
  // The values COsInfo gathers, classified by the library's own rules.
  OSVERSIONINFOEXW record;
  // These three steps depend on each other in this order: the query fills the record, the
  // gathering takes the record together with the query's result, and the classification works on
  // the gathered facts. They run to the end even if the query failed, and the failure is returned
  // after the report.
  facts.query = vel::host::QueryOsVersion(record);
  facts.os = vel::host::GatherOsFacts(record, facts.query);
  facts.found = vel::host::ClassifyOs(facts.os);
  const Outcome outcome = Report(facts, PlatformJson, PlatformText);
  return facts.query.obtained ? outcome
                              : Failing(outcome, facts.query.error, L"the Windows version could not be asked");
}

} // namespace velctl::commands
