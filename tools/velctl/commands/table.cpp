#include "commands/table.h"

#include <string>
#include <utility>

#include "cli/help.h"
#include "actions/init_table.h"
#include "commands/commands.h"
#include "frame/log_format.h"
#include "menu/menu_rules.h"
#include "store/action_keys.h"
#include "store/record_fields.h"

namespace velctl {
namespace {

using namespace velctl::commands;
using E = ::velctl::Export;

constexpr char kGlobalHelp[] = "the machine's (Global) database under HKEY_LOCAL_MACHINE; without it the user's (Local) one";

std::string Utf8(const wchar_t* text) { return ToUtf8(text); }
std::string Number(std::size_t n) { return std::to_string(n); }

std::string SchemeHelp() {
  return "the scheme of the records (without it \"" + Utf8(vel::store::kDefaultSchemeW) +
         "\", which every caller of the library uses)";
}

// The FIELD names of action set: the store's field table.
std::string FieldsHelp() {
  std::string texts;
  std::string numbers;
  for (const vel::store::RecordField& field : vel::store::kRecordFields) {
    std::string& list = field.kind == vel::store::FieldKind::kText ? texts : numbers;
    list += (list.empty() ? "" : ", ") + Utf8(field.name);
  }
  return "fields (names in any case, as the registry compares them):\n  texts (at most " +
         Number(vel::store::kTextFieldChars - 1) + " characters; the library reads fewer than " +
         Number(vel::store::kTextReadLimitChars) + "):\n    " + texts +
         "\n  numbers (decimal or 0x-prefixed):\n    " + numbers +
         "\nexample: velctl action set 9100 Name=Camera \"Assignment=Fn+F10\" szActionDll=CAMOPS.DLL";
}

std::string MenuSetHelp() {
  return "menu set reads each action's record first (copying the Global record into the Local database when\n"
         "the user has none) and writes it back whole with the menu, so that no field is lost; it keeps the\n"
         "stored \"" +
         Utf8(vel::menu::kLastUserActionIdValue) + "\" (" + Number(vel::menu::kLastUserActionIdOnRead) +
         " when there is none), which it must write to HKEY_LOCAL_MACHINE.";
}

std::string LogHelp() {
  return "The switch is the machine's: HKEY_LOCAL_MACHINE\\" + Utf8(vel::log::kSwitchKey) + " \"" +
         Utf8(vel::log::kSwitchValue) +
         "\" (REG_DWORD), read by\neach program when it loads the library; on, always and off write it for every "
         "user.";
}

std::string ExportHelp() {
  return "The current user's settings as they are stored (nothing is copied from the Global database): the\n"
         "parameters and the quick-menu list of HKEY_CURRENT_USER\\" +
         Utf8(vel::store::kProductKeyW) +
         " and the\nrecords of its Local action database (Schemes). With --json the outcome carries them as well.";
}

std::string ImportHelp() {
  return "The file is read as reg import reads it (UTF-16 or the ANSI code page; \"Windows Registry Editor\n"
         "Version 5.00\" or REGEDIT4), or refused whole: every line is judged before the first write, against\n"
         "the file's form and the library's limits, and a key outside the user's product key, a value that is\n"
         "not one of the settings or of an unexpected type or size, U+0000, a name or text longer than the\n"
         "library takes and a quick menu of more than " +
         Number(vel::menu::kMaxEntries) +
         " entries are refused with their line numbers, and then\nnothing is changed. The values are written "
         "as the library's writers store them, over what the user\nhas; when a write fails, what was written is "
         "put back. velctl reset --user --yes first gives a clean start.";
}

std::string CheckLibraryHelp() {
  return "Reads the file without loading it (no VELSERVICE.dll is needed) and judges it as the doctor judges\n"
         "a library: exit code 0 when it is usable for its part, 1 when it is not (each problem is named with\n"
         "how to mend it), 2 for a wrong command line. Where it stands is told, not judged: a library built\n"
         "elsewhere is usable all the same.";
}

const Argument kId = {"ID", ValueKind::kNumber, "the action's ID"};

// A word that only leads to further words ("action show", "action set" ...).
Command Leading(const char* words, std::string summary) {
  Command command;
  command.words = words;
  command.summary = std::move(summary);
  return command;
}

// Every command, by its words, in the order of the help.
std::vector<Command> AllCommands() {
  const LibraryUse kLeaveLogAlone = LibraryUse::kLeaveLogAlone;
  return {
      Leading("action", "an action's record: show it, change fields, remove the Local copy, list the actions"),
      {"action show", "an action's record, as the library reads it (a Local read copies the Global record first)",
       {kId}, {"--global", "--scheme"}, "", LibraryUse::kFull, false,
       {E::velGetActionDataStruct, E::velGetActionDataDword}, ActionShow},
      {"action set", "changes fields of an action's record and writes it back whole",
       {kId, {"FIELD=VALUE", ValueKind::kText, "a field and its new value (fields below)", 1, kAny}},
       {"--global", "--scheme"}, FieldsHelp(), LibraryUse::kFull, false,
       {E::velGetActionDataStruct, E::velSetActionDataStruct, E::velSetActionDataStructEx}, ActionSet},
      {"action list", "the actions of a database: ID, name, library and alias of each (nothing is copied)", {},
       {"--global", "--scheme"}, "", LibraryUse::kNone, false, {}, ActionList},
      {"action remove",
       "removes the user's (Local) copy of an action, scheme \"" + Utf8(vel::store::kDefaultSchemeW) +
           "\"; the Global record stays",
       {kId}, {}, "", LibraryUse::kFull, false, {E::velRemoveActionStruct}, ActionRemove},
      {"admin", "whether this user's rights are an administrator's (crvIsAdministrator), and why", {}, {}, "",
       LibraryUse::kFull, false, {E::crvIsAdministrator}, Admin},
      {"ati", "whether the machine is marked as having an ATI graphics unit (crvIsATIUnit)", {}, {}, "",
       LibraryUse::kFull, false, {E::crvIsATIUnit}, Ati},
      {"bezel", "the bezel-button codes the firmware reports (crvGetBezlButtons)", {}, {}, "", LibraryUse::kFull,
       false, {E::crvGetBezlButtons}, Bezel},
      {"check-library", "one library's whole judgement: its file, entry points, convention, the libraries it needs, "
                        "its version block, and whether the product would load it from where it stands",
       {{"FILE", ValueKind::kText, "the library file (\".dll\" appended to a name without an extension, as the loader does)"}},
       {"--role"}, CheckLibraryHelp(), LibraryUse::kNone, false, {}, CheckLibrary},
      {"display", "the built-in panel's type (crvIsWideScreenType): every monitor examined and its EDID", {},
       {"--model"}, "", LibraryUse::kFull, false, {E::crvIsWideScreenType, E::PadServrGetRegistry}, Display},
      {"doctor", "checks the installation and says what is wrong and how to mend it; changes nothing", {}, {},
       "", kLeaveLogAlone, true, {}, Doctor},
      {"export", "the current user's settings to a registry file (reg import reads it)",
       {{"FILE", ValueKind::kText, "the registry file to write (UTF-16, as regedit writes it; reg import reads it)"}},
       {}, ExportHelp(), LibraryUse::kNone, false, {}, ExportSettings},
      {"hotkeys", "the hot-key codes the firmware reports (crvGetHotKeys)", {}, {}, "", LibraryUse::kFull, false,
       {E::crvGetHotKeys}, HotKeys},
      {"import", "a registry file of velctl export read back, stored as the library stores its settings",
       {{"FILE", ValueKind::kText, "a registry file as velctl export writes it"}}, {"--dry-run"}, ImportHelp(),
       LibraryUse::kNone, false, {}, ImportSettings},
      {"init", "initialise the " + Number(vel::actions::kInitRowCount) + " actions of the built-in table (velInitActions)", {}, {}, "", LibraryUse::kFull,
       false, {E::velInitActions, E::velGetParametersString}, Init},
      {"install",
       "the install folder and which record gave it, the installed version, the release of the package Windows "
       "Installer has installed, the on-screen program",
       {},
       {}, "", LibraryUse::kFull, false,
       {E::velGetTargetDir, E::velGetVELVersion, E::velIsUIApplicationSupported, E::PadServrGetRegistry}, Install},
      {"keypush", "a key-push action through KeyPush.dll (crvExecActionEx)",
       {kId,
        {"HANDLE", ValueKind::kNumber, "a handle value, passed on untouched (in the record's IDS field)"},
        {"PARAM", ValueKind::kNumber, "a number, passed on untouched (in the record's HelpId field)"}},
       {}, "", LibraryUse::kFull, false, {E::crvExecActionEx}, KeyPush},
      {"lang", "whether the system's interface language is right to left (crvIsReveseLang)", {}, {}, "",
       LibraryUse::kFull, false, {E::crvIsReveseLang}, Lang},
      // The log's own command never empties the log file: it loads the
      // library without the start-up step that prepares the file.
      {"log", "the error log: its machine-wide switch, switching it, its entries", {}, {}, LogHelp(), kLeaveLogAlone,
       false, {E::PadServrGetRegistry}, LogStatus},
      {"log on", "switches the machine's logging on: Settings = 1, dispatch failures are written (administrator)", {},
       {}, "", kLeaveLogAlone, false, {E::PadServrSetRegistry}, LogOn},
      {"log always", "Settings = 2: the log file is prepared at start-up, no entry is written (administrator)", {},
       {}, "", kLeaveLogAlone, false, {E::PadServrSetRegistry}, LogAlways},
      {"log off", "switches the machine's logging off: Settings = 0 (administrator)", {}, {}, "",
       kLeaveLogAlone, false, {E::PadServrSetRegistry}, LogOff},
      {"log show", "the log file's entries", {}, {}, "", kLeaveLogAlone, false, {}, LogShow},
      {"menu", "the user's quick menu as the library reads it (ReadVMenuData); set stores one", {}, {}, "",
       LibraryUse::kFull, false, {E::ReadVMenuData, E::PadServrGetRegistry, E::crvGetSystemBrand}, Menu},
      {"menu set", "stores a new quick menu of these actions, in this order (WriteVMenuData)",
       {{"ID", ValueKind::kNumber, "an action with a record, 1 to " + Number(vel::menu::kMaxEntries) + " of them", 1,
         kAny}},
       {}, MenuSetHelp(),
       LibraryUse::kFull, false, {E::velGetActionDataStruct, E::velGetParametersDword, E::WriteVMenuData}, MenuSet},
      {"menu reset", "removes the user's stored quick menu; the next read stores the default list again", {}, {},
       "", LibraryUse::kFull, false, {}, MenuReset},
      Leading("param", "a number (or, with --string, text) parameter of the product"),
      {"param get", "a parameter's value (a Local read copies the Global value when the user has none)",
       {{"NAME", ValueKind::kText, "the parameter's name, a value of the product key"}}, {"--global", "--string"},
       "", LibraryUse::kFull, false, {E::velGetParametersString, E::velGetParametersDword}, ParamGet},
      {"param set", "stores a parameter's value",
       {{"NAME", ValueKind::kText, "the parameter's name, a value of the product key"},
        {"VALUE", ValueKind::kText, "a number (decimal or 0x-prefixed), or with --string a text"}},
       {"--global", "--string"}, "", LibraryUse::kFull, false,
       {E::velSetParametersString, E::velSetParametersDword}, ParamSet},
      {"platform", "the board's platform family, the brand number and the Windows generation, edition and service pack",
       {}, {}, "", LibraryUse::kFull, false, {E::IsHollis, E::IsFalun, E::IsGrevik, E::crvGetSystemBrand},
       Platform},
      {"press", "carry out an action as a button press does (crvExecAction)", {kId}, {"--flags"}, "",
       LibraryUse::kFull, false, {E::crvExecAction, E::velGetActionDataStruct, E::velGetTargetDir}, Press},
      {"reset", "removes the current user's settings, so that the Global ones are copied afresh", {},
       {"--user", "--yes"}, "", LibraryUse::kFull, false, {}, ResetSettings},
      {"selftest", "proves that VELSERVICE.dll loads and answers (crvTest)", {}, {}, "", LibraryUse::kFull, false,
       {E::crvTest}, Selftest},
      {"state", "ask an action's library for its state (velGetActionState)", {kId}, {}, "", LibraryUse::kFull,
       false, {E::velGetActionState, E::velGetActionDataStruct, E::velGetTargetDir}, State},
      {"string", "one text of the library's string table, as this thread's language picks it (VUtilGetString)",
       {{"ID", ValueKind::kNumber, "the string's number in the string table"}}, {}, "", LibraryUse::kFull, false,
       {E::VUtilGetString}, String},
      Leading("tray", "the product's tray icon: show it, hide it, or report it (CtrlSystray)"),
      {"tray show", "stores the choice to show the icon and pulses the show event, whose owner brings it back", {}, {},
       "", LibraryUse::kFull, false, {E::CtrlSystray}, TrayShow},
      {"tray hide", "stores the choice to hide the icon and asks the tray program to quit", {}, {}, "",
       LibraryUse::kFull, false, {E::CtrlSystray}, TrayHide},
      {"tray status", "the user's stored choice, whether the tray program runs and who owns the show event", {}, {},
       "", LibraryUse::kFull, false, {E::CtrlSystray}, TrayStatus},
      {"wireless", "whether the wireless LAN and WAN radios transmit (crvGetWirelessStatus)", {}, {}, "",
       LibraryUse::kFull, false, {E::crvGetWirelessStatus}, Wireless},
      {"wwan", "whether the machine is marked as having a wireless WAN radio (velDetectWlanWwan)", {}, {}, "",
       LibraryUse::kFull, false, {E::velDetectWlanWwan}, Wwan},
      {"help", "the general help, or a command's: help COMMAND [WORD]",
       {{"COMMAND", ValueKind::kText, "the command (and its word) to explain", 0, 2}}, {}, "", LibraryUse::kNone,
       false, {}, RunHelp},
  };
}

// The program's options: each may stand anywhere, and each command names
// those it takes.
std::vector<Option> AllOptions() {
  return {
      {"--global", nullptr, ValueKind::kText, kGlobalHelp},
      {"--scheme", "NAME", ValueKind::kText, SchemeHelp()},
      {"--string", nullptr, ValueKind::kText, "a text parameter (without it a number)"},
      {"--flags", "N", ValueKind::kNumber,
       "the button event's flag word (default 0); its low 16 bits are the press code, and codes 1 and 3 use the "
       "action's own record instead of its alias"},
      {"--model", "PNPID", ValueKind::kText, "one monitor model's recorded EDID blocks, each classified"},
      {"--dry-run", nullptr, ValueKind::kText, "judge every line and say what would be written; write nothing"},
      {"--role", "ROLE", ValueKind::kText,
       "the part the library plays: action (it exports crvDoAction and crvInitAction), state (crvGetActionState as "
       "well) or keypush (crvDoActionEx); without it keypush for a file named KeyPush.dll, action for any other"},
      {"--user", nullptr, ValueKind::kText, "the current user's settings (the Local action database, quick menu, parameters)"},
      {"--yes", nullptr, ValueKind::kText, "do it: without it nothing is removed"},
  };
}

} // namespace

Program VelctlProgram() { return Program{AllCommands(), AllOptions()}; }

} // namespace velctl
