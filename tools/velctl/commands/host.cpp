// velctl install, velctl platform: the host environment as the library sees it.
#include "host/install.h"
#include "host/os_info.h"
#include "menu/menu_rules.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

std::wstring ServicePackText(const vel::host::OsVersionFacts& facts) {
  std::wstring text;
  for (char16_t c : facts.service_pack_text) {
    if (c == u'\0') break;
    text.push_back(static_cast<wchar_t>(c));
  }
  return text;
}

Json SourceJson(const vel::host::InstallSource& source, int index) {
  return Json::Object()
      .Set("index", index + 1)
      .Set("key", std::wstring(L"HKLM\\") + source.key)
      .Set("value", source.value)
      .Set("label", Widen(source.label));
}

std::wstring SourceText(const vel::host::InstallSource& source) {
  return Widen(source.label) + L": HKLM\\" + source.key + L" \"" + source.value + L"\"";
}

int Install(Context& ctx) {
  auto target_dir = ctx.Need<decltype(&velGetTargetDir)>("velGetTargetDir");
  auto version = ctx.Need<decltype(&velGetVELVersion)>("velGetVELVersion");
  auto on_screen = ctx.Need<decltype(&velIsUIApplicationSupported)>("velIsUIApplicationSupported");
  auto read = ctx.Need<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  if (target_dir == nullptr || version == nullptr || on_screen == nullptr || read == nullptr) return kExitFailure;

  wchar_t folder[MAX_PATH] = L"";
  const LONG folder_status = target_dir(folder);
  const int source = InstallFolderSource(read, folder_status, folder);
  wchar_t version_text[MAX_PATH] = L"";
  const LONG version_status = version(version_text);
  const bool present = on_screen() == TRUE;

  const bool found = folder_status == ERROR_SUCCESS;
  const bool source_known = source >= 0;
  Json json = Json::Object()
                  .Set("status", StatusJson(folder_status))
                  .Set("folder", found ? Json(folder) : Json())
                  .Set("source", source_known ? SourceJson(vel::host::kInstallFolderSources[source], source) : Json())
                  .Set("versionStatus", StatusJson(version_status))
                  .Set("version", version_status == ERROR_SUCCESS ? Json(version_text) : Json())
                  .Set("onScreenProgram", present);

  std::wstring text;
  if (found) {
    text = L"Install folder: " + std::wstring(folder) + L"\n";
    if (source_known) text += L"  from the " + SourceText(vel::host::kInstallFolderSources[source]) + L"\n";
  } else {
    text = L"No install folder is recorded (registry status " + std::to_wstring(folder_status) + L").\n";
  }
  text += version_status == ERROR_SUCCESS
              ? L"Version: " + std::wstring(version_text) + L"\n"
              : L"No version is recorded (registry status " + std::to_wstring(version_status) + L").\n";
  text += std::wstring(L"On-screen program (VelOv.exe in the install folder): ") +
          (present ? L"present" : L"not present");
  if (!found) return ctx.Fail(folder_status, L"no install folder is recorded", json, text);
  ctx.Emit(json, text);
  return kExitOk;
}

int Platform(Context& ctx) {
  auto is_hollis = ctx.Need<decltype(&IsHollis)>("IsHollis");
  auto is_falun = ctx.Need<decltype(&IsFalun)>("IsFalun");
  auto is_grevik = ctx.Need<decltype(&IsGrevik)>("IsGrevik");
  auto system_brand = ctx.Need<decltype(&crvGetSystemBrand)>("crvGetSystemBrand");
  if (is_hollis == nullptr || is_falun == nullptr || is_grevik == nullptr || system_brand == nullptr) {
    return kExitFailure;
  }
  const bool hollis = is_hollis() == TRUE;
  const bool falun = is_falun() == TRUE;
  const bool grevik = is_grevik() == TRUE;
  const wchar_t* family = hollis ? L"Hollis" : falun ? L"Falun" : grevik ? L"Grevik" : nullptr;

  // The brand number, and the default quick menu it chooses with the family.
  DWORD brand = 0;
  const LONG brand_status = system_brand(&brand);
  const bool has_brand = brand_status == ERROR_SUCCESS;
  const vel::menu::DefaultList default_list =
      has_brand ? vel::menu::ChooseDefaultList(brand, falun) : vel::menu::DefaultList::kNone;
  const std::wstring default_name = Widen(vel::menu::DefaultListName(default_list));
  const std::wstring brand_text =
      has_brand ? std::to_wstring(brand) + L" (default quick menu: " +
                      (default_list == vel::menu::DefaultList::kNone
                           ? std::wstring(L"none")
                           : default_name + L" list, " +
                                 std::to_wstring(vel::menu::DefaultListIds(default_list).count) + L" entries") +
                      L")"
                : L"not recorded (registry status " + std::to_wstring(brand_status) + L"; no default quick menu)";

  // The values COsInfo gathers, classified by the library's own rules.
  OSVERSIONINFOEXW record;
  const vel::host::OsVersionQuery query = vel::host::QueryOsVersion(record);
  const vel::host::OsVersionFacts facts = vel::host::GatherOsFacts(record, query);
  const vel::host::OsClassification found = vel::host::ClassifyOs(facts);
  const std::wstring generation = Widen(vel::host::OsGenerationName(found.os));
  const std::wstring edition = Widen(vel::host::OsEditionName(found.os_type));

  Json windows = Json::Object()
                     .Set("os", found.os)
                     .Set("generation", generation)
                     .Set("osType", found.os_type)
                     .Set("edition", edition)
                     .Set("servicePack", found.service_pack);
  if (query.obtained) {
    windows.Set("platformId", facts.platform_id)
        .Set("version", std::to_wstring(facts.major) + L"." + std::to_wstring(facts.minor))
        .Set("build", facts.build)
        .Set("servicePackText", ServicePackText(facts))
        .Set("extendedRecord", query.extended);
  } else {
    windows.Set("error", StatusJson(query.error));
  }
  const Json json = Json::Object()
               .Set("family", family ? Json(family) : Json())
               .Set("hollis", hollis)
               .Set("falun", falun)
               .Set("grevik", grevik)
               .Set("windows", windows)
               .Set("brand", has_brand ? Json(brand) : Json())
               .Set("brandStatus", StatusJson(brand_status))
               .Set("defaultMenu", default_list == vel::menu::DefaultList::kNone ? Json() : Json(default_name));
  const std::wstring text = std::wstring(L"Platform family: ") + (family ? family : L"none (not Hollis, Falun or Grevik)") +
               L"\nBrand number: " + brand_text + L"\nWindows: " + generation + L" (" + std::to_wstring(found.os) +
               L")" +
               (query.obtained ? L", reported as " + std::to_wstring(facts.major) + L"." +
                                     std::to_wstring(facts.minor) + L" build " + std::to_wstring(facts.build) +
                                     (facts.platform_id == 1 ? L" (Windows 95 family)" : L"")
                               : L", the version query failed (error " + std::to_wstring(query.error) + L")") +
               L"\nEdition: " + edition + L" (" + std::to_wstring(found.os_type) + L")" +
               L"\nService pack: " + std::to_wstring(found.service_pack);
  if (!query.obtained) return ctx.Fail(query.error, L"the Windows version could not be asked", json, text);
  ctx.Emit(json, text);
  return kExitOk;
}

} // namespace

VELCTL_COMMAND("install", "the install folder and which record gave it, the installed version, the on-screen program",
               Plain<Install>);
VELCTL_COMMAND("platform",
               "the board's platform family, the brand number and the Windows generation, edition and service pack",
               Plain<Platform>);
