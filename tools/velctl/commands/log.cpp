// velctl log [on|always|off|show]: the error log's machine-wide switch and its file.
#include "cli/command.h"
#include "commands/commands.h"
#include "commands/reads.h"
#include "frame/log_format.h"
#include "system/files.h"

namespace velctl::commands {
namespace {

// HKLM\Software\crvLog "Settings", as the messages name it.
std::wstring SwitchName() {
  return std::wstring(L"HKLM\\") + vel::log::kSwitchKey + L" \"" + vel::log::kSwitchValue + L"\"";
}

struct SwitchFacts {
  DWORD settings;
};

// Shared by on, always and off. It replaces the whole value and does not merge bits, so "log on"
// after "log always" leaves just kLogOnFailBit set.
Outcome Switch(const Invocation& invocation, DWORD settings) {
  const LONG rc = invocation.exports().PadServrSetRegistry(HKEY_LOCAL_MACHINE, vel::log::kSwitchKey,
                                                           vel::log::kSwitchValue, REG_DWORD,
                                                           reinterpret_cast<const BYTE*>(&settings), sizeof settings);
  if (rc != ERROR_SUCCESS) {
    return Failure(rc, L"could not write " + SwitchName() + L" (error " + std::to_wstring(rc) +
                           L"); writing it needs administrator rights");
  }
  return Report(
      SwitchFacts{settings}, [](const SwitchFacts& f) { return Json{{"settings", f.settings}}; },
      [](const SwitchFacts& f) {
        // Zero has no bit set and gets the short answer; for other values kLogOnFailBit alone
        // decides whether entries are said to be written.
        if (f.settings == 0) return std::wstring(L"Logging is off.");
        return L"\"" + std::wstring(vel::log::kSwitchValue) + L"\" is " + std::to_wstring(f.settings) +
               L". The log file is emptied each time a program loads the library (velctl log and velctl doctor "
               L"leave it alone); " +
               ((f.settings & vel::log::kLogOnFailBit) != 0 ? L"dispatch failures are written to it."
                                                            : L"no entry is written.");
      });
}

// The switch as stored, and the log file as found on disk; the two are independent, so a file can
// remain after logging was turned off.
struct StatusFacts {
  bool present = false;
  DWORD settings = 0;
  std::wstring path;
  bool exists = false;
  // Both questions include present, so a switch that could not be read counts as off, whatever
  // settings holds.
  bool on_fail() const { return present && vel::log::DecodeSwitches(settings).log_on_fail; }
  bool always() const { return present && vel::log::DecodeSwitches(settings).always_log; }
};

struct FileFacts {
  std::wstring path;
  std::wstring content;
};

} // namespace

Outcome LogOn(const Invocation& invocation) { return Switch(invocation, vel::log::kLogOnFailBit); }

Outcome LogAlways(const Invocation& invocation) { return Switch(invocation, vel::log::kAlwaysLogBit); }

Outcome LogOff(const Invocation& invocation) { return Switch(invocation, 0); }

Outcome LogShow(const Invocation&) {
  FileFacts facts{LogFilePath(), {}};
  std::string bytes;
  if (!ReadFileBytes(facts.path, bytes)) {
    // Taken at once, before another call can overwrite the thread's last error. If it is
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND replaces it, so the failure is not reported with code 0.
    const DWORD error = ::GetLastError();
    return Failure(error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error, L"there is no log file " + facts.path,
                   Json{{"path", facts.path}});
  }
  // One byte per character: the entries are plain ASCII.
  for (unsigned char c : bytes) facts.content.push_back(static_cast<wchar_t>(c));
  // An empty log is a success with its own wording, unlike a missing file, which has already
  // returned as a failure.
  return Report(
      facts, [](const FileFacts& f) { return Json{{"path", f.path}, {"content", f.content}}; },
      [](const FileFacts& f) { return f.content.empty() ? std::wstring(L"(the log is empty)") : f.content; });
}

Outcome LogStatus(const Invocation& invocation) {
  StatusFacts facts;
  // ReadLogSettings fills type and size along with the value; the report needs only its status and
  // the value.
  DWORD type = REG_DWORD;
  DWORD size = 0;
  facts.present = ReadLogSettings(invocation.exports().PadServrGetRegistry, facts.settings, type, size) == ERROR_SUCCESS;
  facts.path = LogFilePath();
  facts.exists = KindAt(facts.path) != PathKind::kNone;
  return Report(
      facts,
      [](const StatusFacts& f) {
        return Json{{"settings", f.present ? Json(f.settings) : Json()},
                    {"logOnFail", f.on_fail()},
                    {"alwaysLog", f.always()},
                    {"path", f.path},
                    {"exists", f.exists}};
      },
      [](const StatusFacts& f) {
        std::wstring text = f.present ? SwitchName() + L" = " + std::to_wstring(f.settings) + L"\n"
                                      : SwitchName() + L" is not set: logging is off.\n";
        text += std::wstring(L"Entries for dispatch failures: ") + (f.on_fail() ? L"written" : L"not written") + L"\n";
        // Either bit has the file prepared, but only on_fail() yields entries. With just the
        // always bit set, the lines read "not written" and then "yes".
        text += std::wstring(L"Log file prepared at start-up: ") + (f.on_fail() || f.always() ? L"yes" : L"no") + L"\n";
        text += L"Log file: " + f.path + (f.exists ? L"" : L" (not present)");
        return text;
      });
}

} // namespace velctl::commands
