// velctl log [on|always|off|show]: the error log's machine-wide switch and its file.
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

int Switch(Context& ctx, const std::wstring& what) {
  auto set = ctx.Need<decltype(&PadServrSetRegistry)>("PadServrSetRegistry");
  if (set == nullptr) return kExitFailure;
  const DWORD settings = what == L"on" ? kLogOnFailBit : what == L"always" ? kAlwaysLogBit : 0;
  const LONG rc = set(HKEY_LOCAL_MACHINE, kLogKey, kLogSettingsValue, REG_DWORD,
                      reinterpret_cast<const BYTE*>(&settings), sizeof settings);
  if (rc != ERROR_SUCCESS) {
    return ctx.Fail(rc, L"could not write HKLM\\Software\\crvLog \"Settings\" (error " + std::to_wstring(rc) +
                            L"); writing it needs administrator rights");
  }
  ctx.Emit(Json::Object().Set("settings", settings),
           what == L"off" ? L"Logging is off."
                          : L"\"Settings\" is " + std::to_wstring(settings) +
                                L". The log file is emptied each time a program loads the library (velctl log "
                                L"and velctl doctor leave it alone); " +
                                (what == L"on" ? L"dispatch failures are written to it."
                                               : L"no entry is written."));
  return kExitOk;
}

int Show(Context& ctx) {
  std::string bytes;
  if (!ReadFileBytes(LogFilePath(), bytes)) {
    const DWORD error = ::GetLastError();
    return ctx.Fail(error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error, L"there is no log file " + LogFilePath(),
                    Json::Object().Set("path", LogFilePath()));
  }
  // One byte per character: the entries are plain ASCII.
  std::wstring text;
  for (unsigned char c : bytes) text.push_back(static_cast<wchar_t>(c));
  ctx.Emit(Json::Object().Set("path", LogFilePath()).Set("content", text),
           text.empty() ? L"(the log is empty)" : text);
  return kExitOk;
}

int Status(Context& ctx) {
  auto get = ctx.Need<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  if (get == nullptr) return kExitFailure;
  DWORD settings = 0;
  DWORD type = REG_DWORD;
  DWORD size = 0;
  const bool present = ReadLogSettings(get, settings, type, size) == ERROR_SUCCESS;
  const bool on_fail = present && (settings & kLogOnFailBit);
  const bool always = present && (settings & kAlwaysLogBit);
  const bool exists = ::GetFileAttributesW(LogFilePath().c_str()) != INVALID_FILE_ATTRIBUTES;
  std::wstring text = present ? L"HKLM\\Software\\crvLog \"Settings\" = " + std::to_wstring(settings) + L"\n"
                              : L"HKLM\\Software\\crvLog \"Settings\" is not set: logging is off.\n";
  text += std::wstring(L"Entries for dispatch failures: ") + (on_fail ? L"written" : L"not written") + L"\n";
  text += std::wstring(L"Log file prepared at start-up: ") + (on_fail || always ? L"yes" : L"no") + L"\n";
  text += L"Log file: " + LogFilePath() + (exists ? L"" : L" (not present)");
  ctx.Emit(Json::Object()
               .Set("settings", present ? Json(settings) : Json())
               .Set("logOnFail", on_fail)
               .Set("alwaysLog", always)
               .Set("path", LogFilePath())
               .Set("exists", exists),
           text);
  return kExitOk;
}

void DefineLog(Words& command) {
  command.Runs(Status);
  command.Sub("on", "switches the machine's logging on: Settings = 1, dispatch failures are written (administrator)")
      .Runs([](Context& ctx) { return Switch(ctx, L"on"); });
  command.Sub("always", "Settings = 2: the log file is prepared at start-up, no entry is written (administrator)")
      .Runs([](Context& ctx) { return Switch(ctx, L"always"); });
  command.Sub("off", "switches the machine's logging off: Settings = 0 (administrator)")
      .Runs([](Context& ctx) { return Switch(ctx, L"off"); });
  command.Sub("show", "the log file's entries").Runs(Show);
  command.Footer("The switch is the machine's: HKEY_LOCAL_MACHINE\\Software\\crvLog \"Settings\" (REG_DWORD), read by\n"
                 "each program when it loads the library; on, always and off write it for every user.");
}

} // namespace

// The log's own command never empties the log file: it loads the library
// without the start-up step that prepares the file.
VELCTL_COMMAND("log", "the error log: its machine-wide switch, switching it, its entries", DefineLog,
               Library::StartUp::kLeaveLogAlone);
