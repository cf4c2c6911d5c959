// velctl selftest, velctl string ID
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

// The answer is reported whether the test passes or not: both outcomes go out through Emit with
// the text and the library's path, and only the exit code tells them apart.
int Selftest(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.Fail(L"usage: velctl selftest", kExitUsage);
  auto test = ctx.Need<decltype(&crvTest)>("crvTest");
  if (test == nullptr) return kExitFailure;
  wchar_t buffer[80] = L"";
  // Only TRUE itself counts as a pass; another nonzero BOOL would be reported as a failed test,
  // because the checks below compare with TRUE.
  const BOOL ok = test(buffer);
  ctx.Emit(Json::Object().Set("ok", ok == TRUE).Set("text", buffer).Set("library", ctx.library->Path()),
           std::wstring(ok ? L"The library answers: " : L"The library did not answer as expected: ") + L"\"" +
               buffer + L"\"\nLoaded from " + ctx.library->Path());
  return ok == TRUE ? kExitOk : kExitFailure;
}

int String(Context& ctx, const Args& args) {
  std::uint32_t id = 0;
  // ParseNumber fills id only as part of this check, so the argument count has to be tested first:
  // args[0] does not exist when no argument was given.
  if (args.size() != 1 || !ParseNumber(args[0], id)) return ctx.Fail(L"usage: velctl string ID", kExitUsage);
  auto get = ctx.Need<decltype(&VUtilGetString)>("VUtilGetString");
  if (get == nullptr) return kExitFailure;
  wchar_t buffer[MAX_PATH] = L"";
  const int length = get(id, buffer);
  // A length of 0 is read as a missing entry and ends the command as a failure.
  if (length == 0) return ctx.Fail(L"the string table has no string " + std::to_wstring(id));
  ctx.Emit(Json::Object().Set("id", id).Set("length", length).Set("text", buffer), buffer);
  return kExitOk;
}

} // namespace

VELCTL_COMMAND(L"selftest", L"selftest", L"proves that VELSERVICE.dll loads and answers (crvTest)", Selftest);
VELCTL_COMMAND(L"string", L"string ID", L"one text of the library's string table, as this thread's language picks it",
               String);
