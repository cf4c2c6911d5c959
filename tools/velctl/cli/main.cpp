// velctl [--json] COMMAND [ARGS...]: the wide command line as UTF-8 words,
// the console's output code page set to UTF-8 for the run and put back
// afterwards.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <io.h>
#include <new>

#include "cli/velctl.h"

namespace {

// The console's output code page for the length of the run, then the one it
// had again, on every way out of wmain.
class ConsoleCodePage {
 public:
  ConsoleCodePage() : before_(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
  ~ConsoleCodePage() {
    if (before_ != 0) ::SetConsoleOutputCP(before_);
  }
  ConsoleCodePage(const ConsoleCodePage&) = delete;
  ConsoleCodePage& operator=(const ConsoleCodePage&) = delete;

 private:
  UINT before_;  // 0 without a console
};

} // namespace

int wmain(int argc, wchar_t** argv) {
  // Output is written as bytes, UTF-8 with CR LF line ends made by velctl itself.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const ConsoleCodePage code_page;

  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(velctl::ToUtf8(argv[i]));
  bool json = false;
  for (const std::string& word : words) {
    if (word == "--") break;
    json = json || word == "--json";
  }
  velctl::Context ctx;
  ctx.json = json;
  try {
    return velctl::RunCommandLine(words);
  } catch (const std::bad_alloc&) {
    return ctx.Fail(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");
  } catch (const std::exception& error) {
    return ctx.Fail(ERROR_INTERNAL_ERROR, L"internal error: " + velctl::FromUtf8(error.what()));
  }
}
