// velctl selftest, velctl string ID
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

int Selftest(Context& ctx) {
  auto test = ctx.Need<decltype(&crvTest)>("crvTest");
  if (test == nullptr) return kExitFailure;
  wchar_t buffer[80] = L"";
  const BOOL ok = test(buffer);
  buffer[79] = L'\0';
  const Json fields = Json::Object().Set("text", buffer).Set("library", ctx.library->Path());
  const std::wstring loaded = L"\"" + std::wstring(buffer) + L"\"\nLoaded from " + ctx.library->Path();
  if (ok != TRUE) {
    return ctx.Fail(E_FAIL, L"the library did not answer as expected", fields,
                    L"The library did not answer as expected: " + loaded);
  }
  ctx.Emit(fields, L"The library answers: " + loaded);
  return kExitOk;
}

int String(Context& ctx, std::uint32_t id) {
  auto get = ctx.Need<decltype(&VUtilGetString)>("VUtilGetString");
  if (get == nullptr) return kExitFailure;
  wchar_t buffer[MAX_PATH] = L"";
  const int length = get(id, buffer);
  buffer[MAX_PATH - 1] = L'\0';
  if (length == 0) {
    return ctx.Fail(ERROR_RESOURCE_NAME_NOT_FOUND, L"the string table has no string " + std::to_wstring(id),
                    Json::Object().Set("id", id));
  }
  ctx.Emit(Json::Object().Set("id", id).Set("length", length).Set("text", buffer), buffer);
  return kExitOk;
}

void DefineString(Words& command) {
  auto id = std::make_shared<std::uint32_t>();
  command.Number("ID", *id, "the string's number in the string table")
      .Runs([id](Context& ctx) { return String(ctx, *id); });
}

} // namespace

VELCTL_COMMAND("selftest", "proves that VELSERVICE.dll loads and answers (crvTest)", Plain<Selftest>);
VELCTL_COMMAND("string", "one text of the library's string table, as this thread's language picks it (VUtilGetString)",
               DefineString);
