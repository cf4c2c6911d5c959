/*
 * Finds the install folder through the caller's registry read, judges a reading's library names
 * against it and merges the refusals into the reading's problems by line. Short paths are expanded
 * where possible and otherwise judged as given.
 */
#include "commands/library_names.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "host/install.h"
#include "settings/library_names.h"

namespace velctl::commands {

std::size_t RefuseLibraryNames(vel::store::RegistryRead read, settings::Reading& reading) {
  wchar_t folder[MAX_PATH] = L"";
  vel::host::LookUpText(read, vel::host::kInstallFolderSources, std::size(vel::host::kInstallFolderSources), folder);
  // Guarantees a terminated string whatever the lookup left in the buffer.
  folder[MAX_PATH - 1] = L'\0';
  const settings::LongForm long_form = [](const std::wstring& path) {
    wchar_t long_path[MAX_PATH];
    return vel::host::LongFormOf(path.c_str(), long_path) ? std::wstring(long_path) : path;
  };
  std::vector<settings::Problem> refused = settings::JudgeLibraryNames(reading.settings, folder, long_form);
  const std::size_t count = refused.size();
  for (settings::Problem& problem : refused) reading.problems.push_back(std::move(problem));
  // Stable, so on one line the earlier problems stay ahead of the refusals added here.
  std::stable_sort(reading.problems.begin(), reading.problems.end(),
                   [](const settings::Problem& a, const settings::Problem& b) { return a.line < b.line; });
  return count;
}

} // namespace velctl::commands
