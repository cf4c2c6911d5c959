// The doctor's checks of the two action databases: every action's library
// (the file a press loads, judged from its bytes) and its alias; and the
// file a press of an action loads, which velctl press shows as well.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "actions/action_rules.h"
#include "doctor/findings.h"
#include "doctor/install.h"
#include "doctor/library_file.h"

namespace velctl::doctor {

struct ActionFacts {
  std::wstring key;    // the key's name under Schemes\Default
  bool is_id = false;  // the name is an action ID as the library writes it (vel::store::ParseActionKey)
  std::uint32_t id = 0;
  std::int32_t library_read = 0;  // velGetActionDataString of "szActionDll"
  std::wstring library;           // what it gave (empty when the read failed)
  std::uint32_t alias = 0;        // "Alias" (0 when none or unreadable)
  std::wstring name;              // "Name", for display
};

struct DatabaseFacts {
  bool local = false;    // the Local (HKEY_CURRENT_USER) or the Global one
  bool present = false;  // Schemes\Default exists
  std::vector<ActionFacts> actions;
  std::size_t actions_in_64bit_view = 0;  // Global, on 64-bit Windows: actions where the library does not look
};

// The IDs with a record in either database.
std::set<std::uint32_t> RecordedIds(const DatabaseFacts& global, const DatabaseFacts& local);

// The file a press of an action loads (crvExecAction): the library the
// dispatcher chooses (vel::actions::ChoosePressLibrary: the media-button
// library, a fixed one, or the record's), in the install folder.
struct PressLibrary {
  std::wstring name;      // the name looked for; empty: the record names none
  bool fixed = false;     // the dispatcher names it, not the record
  bool media = false;     // a media-button action (no database read)
  bool refused = false;   // the name would leave the install folder
  bool too_long = false;  // folder and name do not fit in 259 characters
  std::wstring path;      // the file it loads, install folder + "\" + name (LoaderFile), when usable
};
PressLibrary PressLibraryFor(std::uint32_t id, const std::wstring& record_library, const std::wstring& folder);

using FileAt = std::function<LibraryFile(const std::wstring& path)>;

// What velGetActionState does with a record's library name: the library's
// own judgement over the install folder (vel::actions::JudgeStateLibrary).
using StateOf = std::function<vel::actions::StateLibrary(const std::wstring& name)>;

// Every action of both databases: its library exists in the install folder,
// stays inside it and exports crvDoAction and crvInitAction, and the entry
// points a press and a state call of it (crvDoAction; crvGetActionState of
// a library a state loads by the same name) use the WINAPI calling
// convention as far as their code shows; its alias names an action that
// exists. A name that a press refuses is told with what a state does with
// it; a library in a subfolder of the install folder, which a press loads
// and a state refuses, is told as a problem when it reports a state
// (exports crvGetActionState), as a note otherwise. Without a usable
// install folder the libraries are not checked (CheckInstall reports that).
Findings CheckActions(const DatabaseFacts& global, const DatabaseFacts& local, const InstallFacts& install,
                      const FileAt& file_at, const StateOf& state_of);

}  // namespace velctl::doctor
