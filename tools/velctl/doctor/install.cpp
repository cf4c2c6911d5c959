/*
 * Turns the recorded facts of an installation into findings, each with a verdict, its words and,
 * for a problem, a mend. CheckInstall first asks ProductInstalled whether there is anything to
 * check, then judges the folder, the version and the on-screen program from one InstallFacts,
 * which it only reads. The folder tests run from no record at all to a folder that is present and
 * stop at the first that applies, so the folder gets a single finding. The version is judged
 * whatever became of the folder, the on-screen program only when the folder can be used and is
 * there.
 */
#include "doctor/install.h"

#include "doctor/wording.h"
#include "host/install_lookup.h"
#include "host/install_path.h"

namespace velctl::doctor {

namespace rules = vel::host;

// The status is tested first: with a status other than 0 the folder's text is not looked at, so a
// default InstallFacts, whose status is 2, is not usable. Presence on disk is no part of the
// answer; CheckInstall tests that separately.
bool UsableInstallFolder(const InstallFacts& facts) {
  return facts.folder_status == 0 && rules::IsUsableInstallFolder(facts.folder.c_str());
}

bool ProductInstalled(const InstallFacts& facts) {
  return facts.folder_status == 0 || facts.version_status == 0 || facts.recorded_in_64bit_view;
}

Findings CheckInstall(const InstallFacts& facts) {
  Findings found;
  constexpr char kCheck[] = "install-folder";
  // A default InstallFacts (both statuses 2, no record in the 64-bit view) ends here with one
  // finding. A single status of 0 is enough to go on, so a version without a folder still gets its
  // own finding below.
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
  // The first record the library looks in, where the installer writes the folder.
  const vel::host::InstallSource& record = vel::host::kInstallFolderSources[0];
  // /reg:32 makes the command write the 32-bit registry view, the one the 32-bit library reads.
  // The folder in it is an example to be replaced by the real one.
  const std::wstring record_mend = std::wstring(L"record the folder as the installer does, without a trailing "
                                                L"backslash: reg add \"HKLM\\") +
                                   record.key + L"\" /v " + record.value +
                                   L" /d \"C:\\Program Files (x86)\\Corvane\\Vel\" /f /reg:32";
  if (facts.folder_status != 0) {
    std::wstring text = L"No install folder is recorded (velGetTargetDir answered registry status " +
                        Number(static_cast<std::uint32_t>(facts.folder_status)) +
                        L"): no press can load an action library, and the on-screen program is not found.";
    if (facts.recorded_in_64bit_view) {
      text += std::wstring(L" ") + record.value +
              L" is in the 64-bit registry view only, where the 32-bit library does not look (a registry file "
              L"imported without /reg:32?).";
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
    // Asked before folder_exists: when a file stands at the path no folder does, and the next
    // branch would report the path as not there.
    found.push_back(Make(kCheck, Verdict::kProblem, facts.folder,
                         L"The install folder " + facts.folder + L" is a file, not a folder.",
                         L"reinstall the product, or record the folder where it is installed"));
  } else if (!facts.folder_exists) {
    // Only the command is wanted from record_mend, so it is cut from "reg add" to the end. Those
    // words must stay in record_mend: without them find gives npos and substr throws.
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

  if (facts.version_status != 0) {
    found.push_back(Make("version", Verdict::kProblem, L"",
                         L"No version is recorded (velGetVELVersion answered registry status " +
                             Number(static_cast<std::uint32_t>(facts.version_status)) +
                             L"): the uninstall entry's " + vel::host::kVersionSources[0].value + L" is missing.",
                         std::wstring(L"reinstall the product, or record it: reg add \"HKLM\\") +
                             vel::host::kVersionSources[0].key + L"\" /v " + vel::host::kVersionSources[0].value +
                             L" /d VERSION /f /reg:32"));
  } else {
    found.push_back(Make("version", Verdict::kOk, facts.version, L"Version " + facts.version + L"."));
  }

  // Without a usable folder that is there, a missing program would only repeat the folder's
  // problem. The result therefore holds two findings here and a third only for a present folder.
  if (UsableInstallFolder(facts) && facts.folder_exists) {
    found.push_back(Make("on-screen-program", facts.on_screen_program ? Verdict::kOk : Verdict::kNote, L"VelOv.exe",
                         facts.on_screen_program
                             ? L"The on-screen program VelOv.exe is in the install folder."
                             : L"The on-screen program VelOv.exe is not in the install folder: "
                               L"velIsUIApplicationSupported answers 0, and the product's programs do without it."));
  }
  return found;
}

}  // namespace velctl::doctor
