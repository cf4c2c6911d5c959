// velctl: the command-line client of VELSERVICE.dll.
//
// Each capability of the library has one subcommand, defined in a file
// cmd_<subsystem>.cpp of this folder and registered with VELCTL_COMMAND.
// Output is plain language by default and one JSON object with --json.
// Exit codes: 0 success, 1 the library or the machine reported a failure,
// 2 the command line was wrong.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/owners.h"
#include "host/install.h"
#include "words.h"

namespace velctl {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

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

  static Json Object();
  static Json Array();

  Json& Set(const std::string& key, Json value);  // on an object
  Json& Push(Json value);                           // on an array
  std::string Dump() const;

 private:
  struct Members;
  struct Items;
  std::variant<std::nullptr_t, bool, std::int64_t, std::wstring, std::shared_ptr<Members>, std::shared_ptr<Items>>
      value_;
  void DumpTo(std::string& out) const;
};

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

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
  Library* library = nullptr;

  // Prints text, or json when --json was given, on standard output.
  void Emit(const Json& json_value, const std::wstring& text) const;
  // Prints "velctl: message" on standard error and returns code.
  int Fail(const std::wstring& message, int code = kExitFailure) const;
  // The export, or a failure message when the DLL lacks it.
  template <typename F>
  F Need(const char* name) const {
    F f = library->Get<F>(name);
    if (f == nullptr) Fail(L"VELSERVICE.dll does not export " + FromUtf8(name));
    return f;
  }
};

using Args = std::vector<std::wstring>;

struct Command {
  const wchar_t* name;     // first word on the command line
  const wchar_t* usage;    // "string ID"
  const wchar_t* summary;  // one line for --help
  int (*run)(Context& ctx, const Args& args);  // args after the command's name
  Library::StartUp start_up = Library::StartUp::kFull;
  // The command runs also when VELSERVICE.dll cannot be loaded (ctx.library
  // is then set but not Loaded()), and says so itself; the others are not
  // started then.
  bool runs_without_library = false;
};

// Registers a command at start-up; commands are listed by name.
struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};
const std::map<std::wstring, Command>& Commands();

#define VELCTL_CONCAT2(a, b) a##b
#define VELCTL_CONCAT(a, b) VELCTL_CONCAT2(a, b)
#define VELCTL_COMMAND(...) \
  static const ::velctl::CommandRegistration VELCTL_CONCAT(velctl_command_, __LINE__)(::velctl::Command{__VA_ARGS__})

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
int InstallFolderSource(vel::host::RegistryRead read, LONG folder_status, const std::wstring& folder);

// The user's stored quick-menu list, HKEY_CURRENT_USER "VMenuActionIDList" of
// the product key, through the library's registry export read, as the
// library takes it: its bytes as 32-bit IDs, a last part shorter than 4 bytes
// left out. The registry status (ids empty unless 0), the value's type and
// its size in bytes.
LONG ReadMenuList(vel::host::RegistryRead read, std::vector<std::uint32_t>& ids, DWORD& type, DWORD& size);

// The logging switch: its key under HKEY_LOCAL_MACHINE and its value.
inline constexpr const wchar_t* kLogKey = vel::log::kSwitchKey;
inline constexpr const wchar_t* kLogSettingsValue = vel::log::kSwitchValue;

// The logging switch read as the library reads it, 4 bytes at most through
// its registry export read: the registry status, the value's type and size,
// the bytes read as a number (settings stays 0 unless they were read).
LONG ReadLogSettings(vel::host::RegistryRead read, DWORD& settings, DWORD& type, DWORD& size);

// The bytes of a file; false when it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// Parses a decimal or 0x-prefixed unsigned 32-bit number.
bool ParseNumber(const std::wstring& text, std::uint32_t& value);

} // namespace velctl
