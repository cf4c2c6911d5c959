// velctl log [on|always|off|show]: the error log's switches and its file.
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

// Takes at most one word. The switching words and "show" return from their own branches, so
// whatever reaches the later check is either a request for the status or an unknown word.
int Log(Context& ctx, const Args& args) {
  // No argument is turned into the word "status", so "velctl log" and "velctl log status" take the
  // same path.
  const std::wstring what = args.empty() ? L"status" : args[0];
  if (args.size() > 1) return ctx.Fail(L"usage: velctl log [on|always|off|show]", kExitUsage);

  if (what == L"on" || what == L"always" || what == L"off") {
    auto set = ctx.Need<decltype(&PadServrSetRegistry)>("PadServrSetRegistry");
    if (set == nullptr) return kExitFailure;
    // The whole DWORD is replaced, not merged with what is stored: "on" leaves only the on-failure
    // bit, "always" only the always bit, and "off" writes 0 instead of deleting the value.
    const DWORD settings = what == L"on" ? kLogOnFailBit : what == L"always" ? kAlwaysLogBit : 0;
    const LONG rc = set(HKEY_LOCAL_MACHINE, kLogKey, kLogSettingsValue, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&settings), sizeof settings);
    if (rc != ERROR_SUCCESS) {
      return ctx.Fail(L"could not write HKLM\\Software\\crvLog \"Settings\" (error " + std::to_wstring(rc) +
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

  if (what == L"show") {
    std::string bytes;
    if (!ReadFileBytes(LogFilePath(), bytes)) return ctx.Fail(L"there is no log file " + LogFilePath());
    // One byte per character: the entries are plain ASCII.
    std::wstring text;
    // The loop variable is unsigned so that a byte above 0x7F is not sign-extended: 0xE9 becomes
    // U+00E9, where a signed char would give 0xFFE9.
    for (unsigned char c : bytes) text.push_back(static_cast<wchar_t>(c));
    ctx.Emit(Json::Object().Set("path", LogFilePath()).Set("content", text),
             text.empty() ? L"(the log is empty)" : text);
    return kExitOk;
  }

  // This check comes before the library's read export is looked up, so a mistyped word gets the
  // usage text.
  if (what != L"status") return ctx.Fail(L"usage: velctl log [on|always|off|show]", kExitUsage);
  auto get = ctx.Need<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  if (get == nullptr) return kExitFailure;
  DWORD settings = 0;
  DWORD type = REG_DWORD;
  DWORD size = 0;
  // Every status other than ERROR_SUCCESS counts as not present, and both flags below then stay
  // false whatever settings holds.
  const bool present = ReadLogSettings(get, settings, type, size) == ERROR_SUCCESS;
  const bool on_fail = present && (settings & kLogOnFailBit);
  const bool always = present && (settings & kAlwaysLogBit);
  // Only the attributes are asked for, so the check neither opens nor creates the log file.
  const bool exists = ::GetFileAttributesW(LogFilePath().c_str()) != INVALID_FILE_ATTRIBUTES;
  std::wstring text = present ? L"HKLM\\Software\\crvLog \"Settings\" = " + std::to_wstring(settings) + L"\n"
                              : L"HKLM\\Software\\crvLog \"Settings\" is not set: logging is off.\n";
  text += std::wstring(L"Entries for dispatch failures: ") + (on_fail ? L"written" : L"not written") + L"\n";
  // Either bit has the file prepared, but only the on-failure bit has entries written, which is
  // why the two lines of the report can differ: with the always bit alone they read "not written"
  // and "yes".
  text += std::wstring(L"Log file prepared at start-up: ") + (on_fail || always ? L"yes" : L"no") + L"\n";
  text += L"Log file: " + LogFilePath() + (exists ? L"" : L" (not present)");
  // A missing value is sent as an empty Json and not as 0, so that a script can tell "never set"
  // from a stored 0.
  ctx.Emit(Json::Object()
               .Set("settings", present ? Json(settings) : Json())
               .Set("logOnFail", on_fail)
               .Set("alwaysLog", always)
               .Set("path", LogFilePath())
               .Set("exists", exists),
           text);
  return kExitOk;
}

} // namespace

// The log's own command never empties the log file: it loads the library
// without the start-up step that prepares the file.
VELCTL_COMMAND(L"log", L"log [on|always|off|show]", L"the error log: its switches, switching it, its entries", Log,
               Library::StartUp::kLeaveLogAlone);
