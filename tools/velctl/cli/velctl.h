// velctl: the command-line client of VELSERVICE.dll.
//
// Each capability of the library has one command, defined in a file
// cmd_<subsystem>.cpp of this folder and registered with VELCTL_COMMAND. A
// command's definition names its words, options and arguments through
// Words (the parser itself, CLI11, stays in parser.cpp) and says what runs.
// Output is plain language by default and exactly one JSON object with
// --json, for every outcome: {"ok": true, ...} on success, {"ok": false,
// ..., "error": {"code", "hex", "message"}} on failure.
// Exit codes: 0 success, 1 the library or the machine reported a failure,
// 2 the command line was wrong.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/owners.h"
#include "host/install.h"
#include "text/words.h"

namespace CLI {
class App;
}

namespace velctl {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The code of a command-line mistake: ERROR_BAD_ARGUMENTS.
constexpr std::uint32_t kUsageCode = 160;

// A JSON value with keys kept in insertion order.
class Json {
 public:
  Json() : value_(nullptr) {}
  Json(const wchar_t* text) : value_(std::wstring(text)) {}
  Json(std::wstring text) : value_(std::move(text)) {}
  Json(bool b) : value_(b) {}
  Json(int n) : value_(static_cast<std::int64_t>(n)) {}
  Json(long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(unsigned long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(unsigned int n) : value_(static_cast<std::int64_t>(n)) {}
  Json(std::int64_t n) : value_(n) {}
  Json(double n) : value_(n) {}

  static Json Object();
  static Json Array();

  Json& Set(const std::string& key, Json value);  // on an object
  Json& Push(Json value);                           // on an array
  // On an object: the other object's members after this one's.
  Json& Merge(const Json& other);
  bool IsObject() const;
  std::string Dump() const;

 private:
  struct Members;
  struct Items;
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::wstring, std::shared_ptr<Members>,
               std::shared_ptr<Items>>
      value_;
  void DumpTo(std::string& out) const;
};

// A status (an HRESULT, a registry status, a Win32 error) as JSON:
// {"code": its unsigned 32-bit number, "hex": "0x%08X"}.
// Any integer type: an HRESULT's or a registry status's bits as they are.
Json StatusBits(std::uint32_t code);
template <typename T>
Json StatusJson(T code) {
  return StatusBits(static_cast<std::uint32_t>(code));
}

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

using Args = std::vector<std::wstring>;

// VELSERVICE.dll, loaded from velctl's own folder.
class Library {
 public:
  // How the library starts up in velctl's process.
  enum class StartUp {
    // As in every program that loads it: with logging switched on, its
    // start-up empties the log file (or creates it).
    kFull,
    // Without touching the log file, for commands that only look (the
    // doctor, the log's own command): the start-up does not see the logging
    // switch, so that in this process logging stays off. See support.cpp.
    kLeaveLogAlone,
  };

  explicit Library(StartUp start_up = StartUp::kFull);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return static_cast<bool>(module_); }
  const std::wstring& Path() const { return path_; }
  DWORD LoadError() const { return error_; }
  HMODULE Module() const { return module_.get(); }

  // The export of that name, typed as its declaration in velservice.h, for
  // example Get<decltype(&crvTest)>("crvTest"); null when it is missing.
  template <typename F>
  F Get(const char* name) const {
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_.get(), name))) : nullptr;
  }

 private:
  std::wstring path_;
  // Loaded ahead of the library (StartUp::kLeaveLogAlone); declared before
  // module_ so that the library is released first.
  std::vector<vel::unique_hmodule> imports_;
  vel::unique_hmodule module_;
  DWORD error_ = 0;
};

struct Context {
  bool json = false;
  // The library; for a command that runs without it, one that may not have
  // loaded (Loaded() says).
  Library* library = nullptr;
  // Notes gathered for the outcome: "notes" in JSON, lines on standard
  // error in plain text.
  mutable std::vector<std::wstring> notes;
  // The usage line of the command that runs, told with every mistake.
  std::wstring usage;

  // A success: json (an object) with "ok": true in front, or text, on
  // standard output.
  void Emit(const Json& json_value, const std::wstring& text) const;
  // A failure, with the status code that says what failed and a message in
  // plain words; returns kExitFailure. With --json: {"ok": false, the
  // members of fields, "error": {"code", "hex", "message"}}. In plain text:
  // text on standard output when given (it then says what failed itself),
  // otherwise "velctl: message" on standard error.
  int Fail(std::uint32_t code, const std::wstring& message, const Json& fields = Json(),
           const std::wstring& text = std::wstring()) const;
  template <typename T>
  int Fail(T code, const std::wstring& message, const Json& fields = Json(),
           const std::wstring& text = std::wstring()) const {
    return Fail(static_cast<std::uint32_t>(code), message, fields, text);
  }
  // A mistake on the command line; returns kExitUsage. word is the wrong
  // word, when there is one ("error": {"code": 160, ..., "word": ...}).
  int Usage(const std::wstring& message, const std::wstring& word = std::wstring()) const;
  // A note for the outcome (see notes).
  void Note(const std::wstring& message) const;
  // The export, or a failure message when the DLL lacks it (then the
  // command returns kExitFailure: the failure is already told).
  template <typename F>
  F Need(const char* name) const {
    F f = library->Get<F>(name);
    if (f == nullptr) Fail(ERROR_PROC_NOT_FOUND, L"VELSERVICE.dll does not export " + FromUtf8(name));
    return f;
  }
};

// ---- The command line ------------------------------------------------------

// What runs when a command's words were given.
using Runner = std::function<int(Context& ctx)>;

// One command, or one word of it ("action", "action show"), as its
// definition describes it to the parser. An option's spec is "--name" (a
// flag) or "--name=VALUE" (it takes a value); an argument's spec is its
// name in capitals ("ID"). Numbers are decimal or 0x-prefixed and fit in 32
// bits; texts arrive as UTF-8 and are taken with FromUtf8.
class Words {
 public:
  explicit Words(CLI::App* app) : app_(app) {}

  // A further word of this command, with its own arguments and runner.
  Words Sub(const char* name, const char* summary);
  Words& Flag(const char* spec, bool& value, const char* description);
  Words& Number(const char* spec, std::uint32_t& value, const char* description, bool* given = nullptr);
  Words& Text(const char* spec, std::string& value, const char* description, bool* given = nullptr);
  // A list of arguments, at least min of them.
  Words& Numbers(const char* spec, std::vector<std::uint32_t>& values, const char* description, int min = 1);
  Words& Texts(const char* spec, std::vector<std::string>& values, const char* description, int min = 1);
  // Lines under the command's help (the FIELD names, an example).
  Words& Footer(const char* text);
  Words& Runs(Runner run);

 private:
  CLI::App* app_;
};

// The definition of a command that takes no argument or option of its own.
template <int (*Run)(Context&)>
void Plain(Words& command) {
  command.Runs(Run);
}

// A command: its first word on the command line, one line for the general
// help, and its definition, which names its words and what runs.
struct Command {
  const char* name;
  const char* summary;
  void (*define)(Words& command);
  Library::StartUp start_up = Library::StartUp::kFull;
  // It runs also when VELSERVICE.dll cannot be loaded (ctx.library then
  // says why); otherwise that is a failure before it runs.
  bool runs_without_library = false;
};

// Registers a command at start-up; commands are listed by name.
struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};
const std::map<std::string, Command>& Commands();

#define VELCTL_CONCAT2(a, b) a##b
#define VELCTL_CONCAT(a, b) VELCTL_CONCAT2(a, b)
#define VELCTL_COMMAND(...) \
  static const ::velctl::CommandRegistration VELCTL_CONCAT(velctl_command_, __LINE__)(::velctl::Command{__VA_ARGS__})

// Writes text (UTF-8) on standard output, its lines ended by CR LF.
void WriteText(const std::string& utf8);

// Runs velctl on its command line (UTF-8 words, the program's name left
// out): parses it, loads the library as the command needs, runs the
// command; the exit code.
int RunCommandLine(const std::vector<std::string>& words);

// COM initialised on the calling thread for the object's lifetime: the
// firmware queries create the bridge object in the calling thread's
// apartment and expect the caller to have initialised COM, as every caller of
// the library must.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT hr_;
};

// What a failed firmware query's HRESULT most likely means, in words.
std::wstring ExplainFirmwareFailure(HRESULT hr);

// The error log's folder, "crvLog" in the common application-data folder,
// and its file "VELSERVICE.log" there; empty when the system names no such
// folder.
std::wstring LogFolderPath();
std::wstring LogFilePath();

// Which of the library's install-folder records (vel::host::kInstallFolderSources)
// gave the folder that velGetTargetDir answered with folder_status: the
// library's own lookup, run again through its registry export read; -1 when
// none did or the record holds another folder.
int InstallFolderSource(vel::store::RegistryRead read, LONG folder_status, const std::wstring& folder);

// The user's stored quick-menu list, HKEY_CURRENT_USER "VMenuActionIDList" of
// the product key, through the library's registry export read, as the
// library takes it: its bytes as 32-bit IDs, a last part shorter than 4 bytes
// left out. The registry status (ids empty unless 0), the value's type and
// its size in bytes.
LONG ReadMenuList(vel::store::RegistryRead read, std::vector<std::uint32_t>& ids, DWORD& type, DWORD& size);

// The logging switch: its key under HKEY_LOCAL_MACHINE and its value.
inline constexpr const wchar_t* kLogKey = vel::log::kSwitchKey;
inline constexpr const wchar_t* kLogSettingsValue = vel::log::kSwitchValue;

// The logging switch read as the library reads it, 4 bytes at most through
// its registry export read: the registry status, the value's type and size,
// the bytes read as a number (settings stays 0 unless they were read).
LONG ReadLogSettings(vel::store::RegistryRead read, DWORD& settings, DWORD& type, DWORD& size);

// The names of a key's subkeys, read-only, in the registry's order; empty
// when the key cannot be opened (present, when given, says whether it could).
std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& path, bool* present = nullptr);

// The bytes of a file; false when it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// Parses a decimal or 0x-prefixed unsigned 32-bit number.
bool ParseNumber(const std::wstring& text, std::uint32_t& value);

} // namespace velctl
