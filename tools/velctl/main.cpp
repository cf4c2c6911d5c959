// velctl [--json] COMMAND [ARGS...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

#include "velctl.h"

namespace {

using namespace velctl;

void PrintHelp(const Context& ctx) {
  std::wstring text =
      L"velctl: the command-line client of VELSERVICE.dll, the VEL Database Handler.\n"
      L"It loads VELSERVICE.dll from its own folder and shows what the library answers.\n\n"
      L"usage: velctl [--json] COMMAND [ARGS...]\n\n"
      L"commands:\n";
  Json commands = Json::Array();
  size_t width = 0;
  for (const auto& [name, command] : Commands()) width = std::max(width, std::wcslen(command.usage));
  for (const auto& [name, command] : Commands()) {
    std::wstring usage = command.usage;
    usage.resize(width + 2, L' ');
    text += L"  " + usage + command.summary + L"\n";
    commands.Push(Json::Object().Set("usage", command.usage).Set("summary", command.summary));
  }
  text +=
      L"\noptions:\n"
      L"  --json   one JSON object on standard output, for scripts\n"
      L"  --help   this text\n\n"
      L"exit codes: 0 success, 1 the library or the machine reported a failure, 2 a wrong command line\n";
  ctx.Emit(Json::Object().Set("commands", commands), text);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);

  Context ctx;
  Args words;
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring word = argv[i];
    if (word == L"--json") {
      ctx.json = true;
    } else if (word == L"--help" || word == L"-h" || word == L"help") {
      help = true;
    } else {
      words.push_back(word);
    }
  }
  if (help || words.empty()) {
    PrintHelp(ctx);
    return help ? kExitOk : ctx.Fail(L"no command given", kExitUsage);
  }

  const auto found = Commands().find(words[0]);
  if (found == Commands().end()) {
    return ctx.Fail(L"unknown command '" + words[0] + L"'; velctl --help lists the commands", kExitUsage);
  }

  Library library(found->second.start_up);
  if (!library.Loaded() && !found->second.runs_without_library) {
    return ctx.Fail(L"cannot load " + library.Path() + L" (error " + std::to_wstring(library.LoadError()) + L")");
  }
  ctx.library = &library;
  return found->second.run(ctx, Args(words.begin() + 1, words.end()));
}
