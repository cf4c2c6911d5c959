// The commands of velctl: what each runs, by family. The table of commands
// (commands/table.cpp) names their words, arguments, options and the exports
// each calls.
#pragma once
#include "cli/command.h"

namespace velctl::commands {

// frame.cpp
Outcome Selftest(const Invocation& invocation);
Outcome String(const Invocation& invocation);
// host.cpp, host_rights.cpp, host_display.cpp
Outcome Install(const Invocation& invocation);
Outcome Platform(const Invocation& invocation);
Outcome Admin(const Invocation& invocation);
Outcome Display(const Invocation& invocation);
// store.cpp
Outcome ActionShow(const Invocation& invocation);
Outcome ActionSet(const Invocation& invocation);
Outcome ActionList(const Invocation& invocation);
Outcome ActionRemove(const Invocation& invocation);
Outcome ParamGet(const Invocation& invocation);
Outcome ParamSet(const Invocation& invocation);
// menu.cpp
Outcome Menu(const Invocation& invocation);
Outcome MenuSet(const Invocation& invocation);
Outcome MenuReset(const Invocation& invocation);
// settings.cpp
Outcome ExportSettings(const Invocation& invocation);
Outcome ImportSettings(const Invocation& invocation);
Outcome ResetSettings(const Invocation& invocation);
// platform.cpp
Outcome HotKeys(const Invocation& invocation);
Outcome Bezel(const Invocation& invocation);
Outcome Wireless(const Invocation& invocation);
Outcome Wwan(const Invocation& invocation);
Outcome Lang(const Invocation& invocation);
Outcome Ati(const Invocation& invocation);
// actions.cpp
Outcome Press(const Invocation& invocation);
Outcome KeyPush(const Invocation& invocation);
Outcome State(const Invocation& invocation);
Outcome Init(const Invocation& invocation);
// check_library.cpp
Outcome CheckLibrary(const Invocation& invocation);
// log.cpp
Outcome LogStatus(const Invocation& invocation);
Outcome LogOn(const Invocation& invocation);
Outcome LogAlways(const Invocation& invocation);
Outcome LogOff(const Invocation& invocation);
Outcome LogShow(const Invocation& invocation);
// tray.cpp
Outcome TrayShow(const Invocation& invocation);
Outcome TrayHide(const Invocation& invocation);
Outcome TrayStatus(const Invocation& invocation);
// doctor.cpp
Outcome Doctor(const Invocation& invocation);

} // namespace velctl::commands
