#include "doctor/error_log.h"

#include "doctor/wording.h"
#include "frame/log_format.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

constexpr std::uint32_t kRegDword = 4;

}  // namespace

Findings CheckLog(const LogFacts& facts) {
  constexpr char kCheck[] = "error-log";
  const std::wstring kSwitch = std::wstring(L"HKLM\\") + vel::log::kSwitchKey + L" \"" + vel::log::kSwitchValue + L"\"";
  const std::wstring set_mend = L"set it as a REG_DWORD: velctl log on (or velctl log off)";
  if (facts.settings_status == 2) {
    Findings found = {Make(kCheck, Verdict::kOk, L"", L"The error log is off (" + kSwitch + L" is not set).")};
    return found;
  }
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
  if (facts.settings_type != kRegDword) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         kSwitch + L" is " + RegistryTypeName(facts.settings_type) + L", not REG_DWORD: the library " +
                             L"takes its " + Plural(facts.settings_size, L"byte", L"bytes") + L" as the number " +
                             Number(facts.settings) + L", which switches logging " +
                             (on_fail || always ? L"on." : L"off."),
                         set_mend));
  }
  if ((facts.settings & ~(vel::log::kLogOnFailBit | vel::log::kAlwaysLogBit)) != 0) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         kSwitch + L" is " + Number(facts.settings) + L": only bits 0 and 1 mean anything."));
  }
  if (!on_fail && !always) {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The error log is off (" + kSwitch + L" is " + Number(facts.settings) + L")" +
                             (facts.file_exists ? L"; an earlier log file is there, " + facts.file : L"") + L"."));
    return found;
  }
  const std::wstring how = on_fail ? L"on: each program that loads the library prepares the log file and writes an "
                                     L"entry for each failed dispatch"
                                   : L"set to prepare the log file only (bit 1): no entry is written";
  const std::wstring prepare_mend =
      L"start the product's programs again: each that loads the library with logging "
      L"on prepares the file (so does a press: velctl press ID)";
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

}  // namespace velctl::doctor
