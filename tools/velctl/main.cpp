// velctl [--json] COMMAND [ARGS...]: the wide command line as UTF-8 words,
// the console's output code page set to UTF-8 for the run and put back
// afterwards.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "cli/run.h"
#include "commands/table.h"
#include "system/text.h"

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

void Put(FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  // Output is written as bytes, UTF-8 with CR LF line ends made by velctl itself.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const ConsoleCodePage code_page;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(velctl::ToUtf8(argv[i]));
  velctl::Output output;
  const int code = velctl::Run(velctl::VelctlProgram(), words, output);
  Put(stdout, output.out);
  Put(stderr, output.err);
  return code;
}
