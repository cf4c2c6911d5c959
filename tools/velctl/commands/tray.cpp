// velctl tray show|hide|status: the product's tray icon through CtrlSystray.
#include <windows.h>

#include "cli/command.h"
#include "commands/commands.h"
#include "common/owners.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

// The tray program is recognised by a window whose class and title both match. The answer is a
// snapshot: the program can start or quit right after it.
bool TrayRunning() { return ::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE) != nullptr; }

// A named event exists while some process holds a handle to it, so being able to open it shows an
// owner. SYNCHRONIZE is enough, as nothing is signalled here. An open that is refused also reads
// as not owned.
bool ShowEventOwned() {
  return static_cast<bool>(vel::unique_handle(::OpenEventW(SYNCHRONIZE, FALSE, VEL_SYSTRAY_SHOW_EVENT)));
}

// A positive status is a registry error code and is told in decimal: 5 gives "registry error 5".
// Zero and negative values go to Hex, cast to unsigned so that E_FAIL shows its bits, 0x80004005.
std::wstring StatusWords(HRESULT status) {
  return status > 0 ? L"registry error " + std::to_wstring(status) : Hex(static_cast<std::uint32_t>(status));
}

struct StatusFacts {
  HRESULT status = E_FAIL;
  DWORD stored = 0xFFFFFFFF;
  bool running = false;
  bool owned = false;
  // Compared with S_OK itself, since a positive registry error would pass a SUCCEEDED test and let
  // a stored value that was not read be shown as the choice.
  bool known() const { return status == S_OK; }
};

struct SwitchFacts {
  bool show = false;
  bool was_running = false;
  DWORD stored = 0;
  HRESULT status = E_FAIL;
  const wchar_t* command() const { return show ? L"show" : L"hide"; }
};

Outcome Switch(const Invocation& invocation, bool show) {
  SwitchFacts facts;
  facts.show = show;
  // Read before the call: hiding asks the tray program to quit, so a later look could miss that it
  // had been running.
  facts.was_running = TrayRunning();
  facts.stored = show ? 1 : 0;
  facts.status = invocation.exports().CtrlSystray(CTRLSYSTRAY_SET, &facts.stored);
  const Json fields = {{"command", std::wstring(facts.command())}, {"status", StatusJson(facts.status)}};
  // Has to come before the general failure below: on show, E_FAIL means that the event has no
  // owner while the choice is stored, and the next branch would say that it could not be stored.
  // On hide, E_FAIL falls through to that branch.
  if (facts.status == E_FAIL && show) {
    return Failure(facts.status,
                   std::wstring(L"no program owns the show event \"") + VEL_SYSTRAY_SHOW_EVENT +
                       L"\", so the icon cannot be brought back now; the choice to show it is stored",
                   fields);
  }
  if (facts.status != S_OK) {
    return Failure(facts.status,
                   L"the choice could not be stored (" + StatusWords(facts.status) + L")" +
                       (show ? L"; the show event was pulsed" : L""),
                   fields);
  }
  return Report(
      facts,
      [](const SwitchFacts& f) {
        return Json{{"command", std::wstring(f.command())}, {"status", StatusJson(f.status)}, {"stored", f.stored}};
      },
      [](const SwitchFacts& f) {
        if (f.show) {
          return std::wstring(L"The show event was pulsed: its owner brings the icon back. The choice \"") +
                 VEL_SYSTRAY_PARAMETER + L"\" = 1 is stored.";
        }
        return std::wstring(f.was_running ? L"The tray program was asked to quit. "
                                          : L"The tray program was not running. ") +
               L"The choice \"" + VEL_SYSTRAY_PARAMETER + L"\" = 0 is stored.";
      });
}

} // namespace

Outcome TrayShow(const Invocation& invocation) { return Switch(invocation, true); }

Outcome TrayHide(const Invocation& invocation) { return Switch(invocation, false); }

Outcome TrayStatus(const Invocation& invocation) {
  StatusFacts facts;
  facts.status = invocation.exports().CtrlSystray(CTRLSYSTRAY_GET, &facts.stored);
  facts.running = TrayRunning();
  facts.owned = ShowEventOwned();
  return Report(
      facts,
      [](const StatusFacts& f) {
        // Without a stored choice the field gets an empty Json, not the 0xFFFFFFFF that stored
        // starts with.
        return Json{{"status", StatusJson(f.status)},
                    {"stored", f.known() ? Json(f.stored) : Json()},
                    {"trayRunning", f.running},
                    {"showEventOwned", f.owned}};
      },
      [](const StatusFacts& f) {
        // 0 reads as hidden and any other number as shown; the number itself is printed beside it.
        std::wstring text = f.known() ? L"The user's choice: the icon is " +
                                            std::wstring(f.stored == 0 ? L"hidden" : L"shown") + L" (\"" +
                                            VEL_SYSTRAY_PARAMETER + L"\" = " + std::to_wstring(f.stored) + L")\n"
                                      : L"The user's choice is not stored (" + StatusWords(f.status) + L")\n";
        text += std::wstring(L"The tray program is ") + (f.running ? L"running" : L"not running") + L"\n";
        text += std::wstring(L"The show event \"") + VEL_SYSTRAY_SHOW_EVENT + L"\" is " +
                (f.owned ? L"owned by a running program"
                         : L"not owned by any program: showing cannot bring the icon back");
        return text;
      });
}

} // namespace velctl::commands
