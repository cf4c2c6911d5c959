// velctl selftest, velctl string ID
#include "cli/command.h"
#include "commands/commands.h"
#include "library/library.h"

namespace velctl::commands {

Outcome Selftest(const Invocation& invocation) {
  struct Facts {
    bool answered;
    std::wstring text;
    std::wstring library;
  };
  wchar_t buffer[80] = L"";
  const BOOL ok = invocation.exports().crvTest(buffer);
  buffer[79] = L'\0';
  const Facts facts{ok == TRUE, buffer, invocation.library()->Path()};
  const Outcome outcome = Report(
      facts, [](const Facts& f) { return Json{{"text", f.text}, {"library", f.library}}; },
      [](const Facts& f) {
        const std::wstring loaded = L"\"" + f.text + L"\"\nLoaded from " + f.library;
        return f.answered ? L"The library answers: " + loaded : L"The library did not answer as expected: " + loaded;
      });
  return facts.answered ? outcome : Failing(outcome, E_FAIL, L"the library did not answer as expected");
}

Outcome String(const Invocation& invocation) {
  struct Facts {
    std::uint32_t id;
    int length;
    std::wstring text;
  };
  Facts facts{invocation.Number("ID"), 0, {}};
  wchar_t buffer[MAX_PATH] = L"";
  facts.length = invocation.exports().VUtilGetString(facts.id, buffer);
  buffer[MAX_PATH - 1] = L'\0';
  facts.text = buffer;
  if (facts.length == 0) {
    return Failure(ERROR_RESOURCE_NAME_NOT_FOUND, L"the string table has no string " + std::to_wstring(facts.id),
                   Json{{"id", facts.id}});
  }
  return Report(
      facts, [](const Facts& f) { return Json{{"id", f.id}, {"length", f.length}, {"text", f.text}}; },
      [](const Facts& f) { return f.text; });
}

} // namespace velctl::commands
