// velctl tray show|hide|status: the product's tray icon through CtrlSystray.
#include <windows.h>

#include "common/owners.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

bool TrayRunning() { return ::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE) != nullptr; }

bool ShowEventOwned() {
  return static_cast<bool>(vel::unique_handle(::OpenEventW(SYNCHRONIZE, FALSE, VEL_SYSTRAY_SHOW_EVENT)));
}

std::wstring Status(HRESULT status) {
  return status > 0 ? L"registry error " + std::to_wstring(status) : Hex(static_cast<std::uint32_t>(status));
}

int Tray(Context& ctx, const std::wstring& what) {
  auto ctrl = ctx.Need<decltype(&CtrlSystray)>("CtrlSystray");
  if (ctrl == nullptr) return kExitFailure;

  if (what == L"status") {
    DWORD stored = 0xFFFFFFFF;
    const HRESULT status = ctrl(CTRLSYSTRAY_GET, &stored);
    const bool known = status == S_OK;
    const bool running = TrayRunning();
    const bool owned = ShowEventOwned();
    std::wstring text =
        known ? L"The user's choice: the icon is " + std::wstring(stored == 0 ? L"hidden" : L"shown") + L" (\"" +
                    VEL_SYSTRAY_PARAMETER + L"\" = " + std::to_wstring(stored) + L")\n"
              : L"The user's choice is not stored (" + Status(status) + L")\n";
    text += std::wstring(L"The tray program is ") + (running ? L"running" : L"not running") + L"\n";
    text += std::wstring(L"The show event \"") + VEL_SYSTRAY_SHOW_EVENT + L"\" is " +
            (owned ? L"owned by a running program" : L"not owned by any program: showing cannot bring the icon back");
    ctx.Emit(Json::Object()
                 .Set("status", StatusJson(status))
                 .Set("stored", known ? Json(stored) : Json())
                 .Set("trayRunning", running)
                 .Set("showEventOwned", owned),
             text);
    return kExitOk;
  }

  const bool show = what == L"show";
  const bool was_running = TrayRunning();
  DWORD state = show ? 1 : 0;
  const HRESULT status = ctrl(CTRLSYSTRAY_SET, &state);
  const Json fields = Json::Object().Set("command", what).Set("status", StatusJson(status));
  if (status == E_FAIL && show) {
    return ctx.Fail(status,
                    std::wstring(L"no program owns the show event \"") + VEL_SYSTRAY_SHOW_EVENT +
                        L"\", so the icon cannot be brought back now; the choice to show it is stored",
                    fields);
  }
  if (status != S_OK) {
    return ctx.Fail(status,
                    std::wstring(L"the choice could not be stored (") + Status(status) + L")" +
                        (show ? L"; the show event was pulsed" : L""),
                    fields);
  }
  std::wstring text;
  if (show) {
    text = std::wstring(L"The show event was pulsed: its owner brings the icon back. The choice \"") +
           VEL_SYSTRAY_PARAMETER + L"\" = 1 is stored.";
  } else {
    text = std::wstring(was_running ? L"The tray program was asked to quit. " : L"The tray program was not running. ") +
           L"The choice \"" + VEL_SYSTRAY_PARAMETER + L"\" = 0 is stored.";
  }
  ctx.Emit(Json::Object().Set("command", what).Set("status", StatusJson(status)).Set("stored", state), text);
  return kExitOk;
}

void DefineTray(Words& command) {
  command.Sub("show", "stores the choice to show the icon and pulses the show event, whose owner brings it back")
      .Runs([](Context& ctx) { return Tray(ctx, L"show"); });
  command.Sub("hide", "stores the choice to hide the icon and asks the tray program to quit")
      .Runs([](Context& ctx) { return Tray(ctx, L"hide"); });
  command.Sub("status", "the user's stored choice, whether the tray program runs and who owns the show event")
      .Runs([](Context& ctx) { return Tray(ctx, L"status"); });
}

} // namespace

VELCTL_COMMAND("tray", "the product's tray icon: show it, hide it, or report it (CtrlSystray)", DefineTray);
