#include "settings/library_names.h"

#include "actions/action_rules.h"
#include "common/text.h"
#include "host/install_path.h"
#include "store/record_fields.h"

namespace velctl::settings {
namespace {

namespace rules = vel::actions;
namespace host = vel::host;

bool IsLibraryField(const std::wstring& name) {
  const vel::store::RecordField* field = vel::store::FindRecordField(name.data(), name.size());
  return field != nullptr && field->offset == vel::store::kActionDllField.offset;
}

// Why the library would load nothing for the name; empty when it takes it.
std::wstring Refusal(const std::wstring& name, const std::wstring& folder, const LongForm& long_form) {
  const bool usable_folder = host::IsUsableInstallFolder(folder.c_str());
  const std::wstring no_folder =
      folder.empty() ? L"no install folder is recorded" : L"the install folder \"" + folder + L"\" is no full path";
  if (rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kFullPath) {
    wchar_t loaded[vel::kMaxPath];
    const std::wstring judged_folder = long_form(folder);
    switch (rules::StateLibraryPath(judged_folder.c_str(), long_form(name).c_str(), loaded, vel::kMaxPath)) {
      case rules::StateLibrary::kInside:
      case rules::StateLibrary::kBare:
        return L"";
      case rules::StateLibrary::kOutside:
        return L"is a full path outside the install folder \"" + folder +
               L"\": the library loads a record's full path only inside it (and a press takes no full path)";
      case rules::StateLibrary::kNoInstallFolder:
        return L"is a full path, and " + no_folder + L": the library loads no record's full path then";
      case rules::StateLibrary::kRefused:
        break;
    }
    return L"is a full path that is malformed or too long: the library loads nothing for it";
  }
  if (!host::IsNameInsideInstallFolder(name.c_str())) {
    return L"would leave the install folder (a leading \\ or /, a drive, or a .. segment): the library refuses it "
           L"for a press and loads nothing for a state";
  }
  if (!usable_folder) return L"";  // nothing else to judge it by until a folder is recorded
  wchar_t composed[vel::kMaxPath];
  switch (host::ComposeInstalledLibraryPath(folder.c_str(), name.c_str(), composed, vel::kMaxPath)) {
    case host::InstalledPath::kOk:
    case host::InstalledPath::kNoInstallFolder:
      return L"";
    case host::InstalledPath::kTooLong:
      return L"is, after the install folder and \\, longer than " + std::to_wstring(vel::kMaxPath - 1) +
             L" characters: a press loads nothing for it";
    case host::InstalledPath::kNameRefused:
      break;
  }
  return L"names no plain file inside the install folder (a stream, a wildcard, a character no file name holds or "
         L"a segment of dots): the library refuses it";
}

} // namespace

std::vector<Problem> JudgeLibraryNames(const Settings& settings, const std::wstring& install_folder,
                                       const LongForm& long_form) {
  std::vector<Problem> refused;
  for (const Action& action : settings.actions) {
    for (const Value& value : action.values) {
      if (value.kind != Kind::kText || value.text.empty() || !IsLibraryField(value.name)) continue;
      const std::wstring why = Refusal(value.text, install_folder, long_form);
      if (why.empty()) continue;
      refused.push_back({value.line, L"\"" + value.name + L"\" of action " + ActionKeyName(action.id) + L", \"" +
                                         value.text + L"\", " + why});
    }
  }
  return refused;
}

} // namespace velctl::settings
