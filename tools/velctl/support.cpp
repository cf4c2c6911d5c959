/*
 * Holds what the velctl commands share: a JSON value and its writer, text and number conversions,
 * readers for the registry and files, the loading of the library, and the output of results. A
 * command collects notes in its Context and ends through Emit, Fail or Usage, which build one JSON
 * object or plain text and send it through WriteLine and WriteOut, where line ends become CR LF.
 * Fail and Usage also return the exit code. Commands enter a shared map through
 * CommandRegistration objects, and Commands reads that map.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <iterator>

#include "common/owners.h"
#include "pe_file.h"
#include "velctl.h"

namespace velctl {

// A Json holds its members through a shared_ptr, so copies share them: Set on a copy also changes
// the value it was copied from. The vector keeps the order in which keys were first set, which is
// the order Dump writes.
struct Json::Members {
  std::vector<std::pair<std::string, Json>> entries;
};
struct Json::Items {
  std::vector<Json> entries;
};

Json Json::Object() {
  Json j;
  j.value_ = std::make_shared<Members>();
  return j;
}

Json Json::Array() {
  Json j;
  j.value_ = std::make_shared<Items>();
  return j;
}

// Works on objects only: std::get throws std::bad_variant_access for any other kind. A key that is
// already there gets the new value in its old place, so no key appears twice.
Json& Json::Set(const std::string& key, Json value) {
  auto& members = std::get<std::shared_ptr<Members>>(value_)->entries;
  for (auto& entry : members) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return *this;
    }
  }
  members.emplace_back(key, std::move(value));
  return *this;
}

Json& Json::Push(Json value) {
  std::get<std::shared_ptr<Items>>(value_)->entries.push_back(std::move(value));
  return *this;
}

// Members of other win over members of the same name here; a value that is not an object changes
// nothing. Nested objects stay shared with other.
Json& Json::Merge(const Json& other) {
  if (!other.IsObject()) return *this;
  for (const auto& entry : std::get<std::shared_ptr<Members>>(other.value_)->entries) Set(entry.first, entry.second);
  return *this;
}

bool Json::IsObject() const { return std::holds_alternative<std::shared_ptr<Members>>(value_); }

// The code is widened from unsigned 32 bits, so it prints as a positive number: 0x80004005 gives
// 2147500037.
Json StatusBits(std::uint32_t code) { return Json::Object().Set("code", Json(static_cast<std::int64_t>(code))).Set("hex", Hex(code)); }

namespace {
void Quote(const std::string& utf8, std::string& out) {
  out.push_back('"');
  // Read as unsigned, the bytes of a multi-byte UTF-8 character are 0x80 or more and pass through
  // unchanged; as signed chars they would be negative and fall into the escape branch below.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}
} // namespace

void Json::DumpTo(std::string& out) const {
  if (std::holds_alternative<std::nullptr_t>(value_)) {
    out += "null";
  } else if (auto b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (auto n = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*n);
  } else if (auto d = std::get_if<double>(&value_)) {
    char number[32];
    // Six significant digits are kept, so 1234567.0 is written as 1.23457e+06.
    std::snprintf(number, sizeof number, "%.6g", *d);
    out += number;
  } else if (auto s = std::get_if<std::wstring>(&value_)) {
    Quote(ToUtf8(*s), out);
  } else if (auto m = std::get_if<std::shared_ptr<Members>>(&value_)) {
    out.push_back('{');
    bool first = true;
    for (const auto& entry : (*m)->entries) {
      if (!first) out.push_back(',');
      first = false;
      Quote(entry.first, out);
      out.push_back(':');
      entry.second.DumpTo(out);
    }
    out.push_back('}');
  } else if (auto a = std::get_if<std::shared_ptr<Items>>(&value_)) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : (*a)->entries) {
      if (!first) out.push_back(',');
      first = false;
      item.DumpTo(out);
    }
    out.push_back(']');
  }
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

std::string ToUtf8(const std::wstring& text) {
  // The conversion call fails for a length of zero, so empty text is answered first. Below, the
  // first call measures and the second fills; with the length given explicitly, no terminator is
  // counted.
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Takes decimal, or hexadecimal after 0x, up to 4294967295; value is left alone on failure. A
// leading zero does not mean octal: "010" is ten. A bare "0x" is read as decimal, stops at the x
// and is refused.
bool ParseNumber(const std::wstring& text, std::uint32_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  // wcstoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so the
  // first character has to be a digit.
  if (!hex && !(text[0] >= L'0' && text[0] <= L'9')) return false;
  // wcstoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  const unsigned long long parsed = std::wcstoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != L'\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

std::wstring LogFolderPath() {
  wchar_t common[MAX_PATH] = L"";
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return L"";
  return std::wstring(common) + L"\\crvLog";
}

std::wstring LogFilePath() {
  const std::wstring folder = LogFolderPath();
  // An empty folder is passed on as empty; appending to it would give a path at the root of the
  // current drive.
  return folder.empty() ? folder : folder + L"\\VELSERVICE.log";
}

// Repeats the lookup to learn which source supplied the folder. The index counts only if the
// folder was read successfully and the lookup gives exactly the same text; otherwise the result is
// -1.
int InstallFolderSource(vel::host::RegistryRead read, LONG folder_status, const std::wstring& folder) {
  wchar_t scratch[MAX_PATH] = L"";
  const vel::host::LookupResult lookup = vel::host::LookUpText(
      read, vel::host::kInstallFolderSources, std::size(vel::host::kInstallFolderSources), scratch);
  return folder_status == ERROR_SUCCESS && lookup.source >= 0 && folder == scratch ? lookup.source : -1;
}

// Asks for the size first, then for the bytes. The type is handed back unchecked, so judging it is
// up to the caller, and ids stays empty when either read fails.
LONG ReadMenuList(vel::host::RegistryRead read, std::vector<std::uint32_t>& ids, DWORD& type, DWORD& size) {
  constexpr wchar_t kProductKey[] = L"Software\\Corvane\\Corvane Vel";
  constexpr wchar_t kListValue[] = L"VMenuActionIDList";
  ids.clear();
  type = REG_NONE;
  size = 0;
  LONG status = read(HKEY_CURRENT_USER, kProductKey, kListValue, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  std::vector<BYTE> bytes(size);
  status = read(HKEY_CURRENT_USER, kProductKey, kListValue, &type, bytes.data(), &size);
  if (status != ERROR_SUCCESS) return status;
  // Entries are 4 bytes, lowest byte first: E4 20 00 00 gives 8420. One to three bytes left at the
  // end are ignored, so 10 bytes give two entries. The top byte is made unsigned before the shift,
  // which could otherwise overflow an int.
  for (DWORD at = 0; at + 4 <= size; at += 4) {
    ids.push_back(static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                             (static_cast<std::uint32_t>(bytes[at + 3]) << 24)));
  }
  return status;
}

LONG ReadLogSettings(vel::host::RegistryRead read, DWORD& settings, DWORD& type, DWORD& size) {
  settings = 0;
  type = REG_DWORD;
  // Goes in as the room in the buffer, so it has to be set before the read.
  size = sizeof settings;
  return read(HKEY_LOCAL_MACHINE, kLogKey, kLogSettingsValue, &type, reinterpret_cast<BYTE*>(&settings), &size);
}

// Through present a caller can tell a key without subkeys from one that could not be opened; both
// give an empty list.
std::vector<std::wstring> SubKeyNames(HKEY root, const std::wstring& path, bool* present) {
  std::vector<std::wstring> names;
  vel::unique_hkey key;
  const bool opened = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, key.put()) == ERROR_SUCCESS;
  if (present != nullptr) *present = opened;
  for (DWORD i = 0; opened; ++i) {
    wchar_t name[256];  // the longest key name the registry allows, and its terminator
    // Has to be set again on each pass, because the call replaces it with the length of the name
    // it returned.
    DWORD chars = 256;
    if (::RegEnumKeyExW(key.get(), i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

// Sharing for writing lets a file be read while another program has it open to write, as a log may
// be. If the open fails, bytes keeps its old content.
bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  const vel::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes.clear();
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return true;
}

namespace {

// Loads the library by its full path. With StartUp::kLeaveLogAlone the load
// happens while HKEY_LOCAL_MACHINE is, for this process, pointed at a key that
// holds no "Software\crvLog": the library's start-up reads the logging switch
// "Settings" there, finds none, and so neither empties nor creates the log
// file (which every program that loads the library with logging on does).
// Logging then stays off in this process, which dispatches nothing. The
// libraries it imports are loaded from the system folder first, so that none
// of them starts up while the root is pointed away; they are kept until the
// library is released.
HMODULE LoadLeavingLogAlone(const std::wstring& path, std::vector<vel::unique_hmodule>& imports) {
  std::string bytes;
  // An unreadable file is not refused here: the load below then fails and supplies the error code.
  if (ReadFileBytes(path, bytes)) {
    const pe::PeFile file = pe::ReadPeFile(bytes);
    // Without its whole import list the imports cannot all be loaded first;
    // the system would not load such a file either.
    if (file.import_table == pe::Table::kDamaged) {
      ::SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    for (const pe::Import& import : file.imports) {
      const HMODULE module =
          ::LoadLibraryExW(FromUtf8(import.library).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      // An import that does not load is passed over; if the library needs it, the load below
      // reports that.
      if (module != nullptr) imports.emplace_back(module);
    }
  }
  // HKLM\HARDWARE exists on every Windows and holds no "Software" key.
  vel::unique_hkey elsewhere;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE", 0, KEY_READ, elsewhere.put()) != ERROR_SUCCESS ||
      ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, elsewhere.get()) != ERROR_SUCCESS) {
    // Closing the key comes before SetLastError, since the close may change the error code that
    // the Library constructor picks up.
    elsewhere.reset();
    ::SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;  // loading it now would empty the log
  }
  // The override holds for the whole process, so until it is undone any other thread that opens
  // HKEY_LOCAL_MACHINE is redirected too. Keep the stretch between override and restore to this
  // one call.
  const HMODULE module = ::LoadLibraryW(path.c_str());
  // Saved at once and put back at the end, because restoring the root and closing the key may
  // overwrite it.
  const DWORD error = ::GetLastError();
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  elsewhere.reset();
  ::SetLastError(error);
  return module;
}

} // namespace

Library::Library(StartUp start_up) {
  wchar_t self[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  std::wstring dir(self, n);
  const size_t slash = dir.find_last_of(L"\\/");
  // The slash is kept, so the file name can be appended directly. The library is thus looked for
  // beside the running program, not in the current folder.
  dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
  path_ = dir + L"VELSERVICE.dll";
  module_.reset(start_up == StartUp::kLeaveLogAlone ? LoadLeavingLogAlone(path_, imports_)
                                                    : ::LoadLibraryW(path_.c_str()));
  // Set only when the load failed. No other system call may come between the load and this line,
  // or the code could be lost.
  if (!module_) error_ = ::GetLastError();
}

Library::~Library() = default;

ComApartment::ComApartment() : hr_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
  // S_FALSE, meaning COM was already initialised on this thread, counts as success and also needs
  // its matching CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be balanced, or it
  // would undo someone else's initialisation.
  if (SUCCEEDED(hr_)) ::CoUninitialize();
}

std::wstring ExplainFirmwareFailure(HRESULT hr) {
  switch (static_cast<std::uint32_t>(hr)) {
    // HRESULT is signed and failures are negative, so the switch works on the unsigned form, which
    // the hexadecimal labels match.
    case 0x80040154u:  // REGDB_E_CLASSNOTREG
      return L"the firmware bridge is not installed (its class is not registered)";
    case 0x80080005u:  // CO_E_SERVER_EXEC_FAILURE
      return L"the firmware bridge could not be started";
    case 0x800401F0u:  // CO_E_NOTINITIALIZED
      return L"COM is not initialised on the calling thread";
    case 0x80004005u:  // E_FAIL
      return L"the firmware did not answer, or the bridge does not offer IcrvCallBios";
    default:
      return L"the firmware bridge reported a failure";
  }
}

namespace {

// Text on Windows ends its lines with CR LF: every LF that has no CR before
// it gets one (a text that has its CR LF already, as a log file's, keeps it).
std::string WindowsLines(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) out.push_back('\r');
    out.push_back(utf8[i]);
  }
  return out;
}

// The stream has to be in binary mode: in text mode the C runtime would add a second CR before
// each LF.
void WriteOut(FILE* stream, const std::string& utf8) {
  const std::string text = WindowsLines(utf8);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void WriteLine(FILE* stream, const std::string& utf8) {
  WriteOut(stream, !utf8.empty() && utf8.back() == '\n' ? utf8 : utf8 + "\n");
}

// Set changes members that the caller's value shares, so this is meant for a freshly built object,
// as Emit and Fail pass.
Json WithNotes(Json json, const std::vector<std::wstring>& notes) {
  if (notes.empty()) return json;
  Json list = Json::Array();
  for (const std::wstring& note : notes) list.Push(note);
  return json.Set("notes", list);
}

void PrintNotes(const std::vector<std::wstring>& notes) {
  for (const std::wstring& note : notes) WriteLine(stderr, "velctl: note: " + ToUtf8(note));
}

Json ErrorJson(std::uint32_t code, const std::wstring& message) {
  return StatusBits(code).Set("message", message);
}

} // namespace

// In text mode the notes go to stderr, leaving stdout to the result alone. In JSON mode they
// become a "notes" member, present only when there are some. A member named "ok" in json_value
// would replace the true set first.
void Context::Emit(const Json& json_value, const std::wstring& text) const {
  if (json) {
    WriteLine(stdout, WithNotes(Json::Object().Set("ok", true).Merge(json_value), notes).Dump());
  } else {
    WriteLine(stdout, ToUtf8(text));
    PrintNotes(notes);
  }
}

// In text mode a non-empty text goes to stdout in place of the message, which is then not printed.
// In JSON mode text is ignored, and the error is set after the merge, so it replaces any "error"
// among the fields.
int Context::Fail(std::uint32_t code, const std::wstring& message, const Json& fields, const std::wstring& text) const {
  if (json) {
    Json out = Json::Object().Set("ok", false).Merge(fields);
    WriteLine(stdout, WithNotes(out.Set("error", ErrorJson(code, message)), notes).Dump());
  } else {
    if (!text.empty()) {
      WriteLine(stdout, ToUtf8(text));
    } else {
      WriteLine(stderr, "velctl: " + ToUtf8(message));
    }
    PrintNotes(notes);
  }
  return kExitFailure;
}

// Collected notes are not written here. In JSON an empty word or usage appears as null, so both
// members are present in every usage error.
int Context::Usage(const std::wstring& message, const std::wstring& word) const {
  if (json) {
    Json error = ErrorJson(kUsageCode, message)
                     .Set("word", word.empty() ? Json() : Json(word))
                     .Set("usage", usage.empty() ? Json() : Json(usage));
    WriteLine(stdout, Json::Object().Set("ok", false).Set("error", error).Dump());
  } else {
    WriteLine(stderr, "velctl: " + ToUtf8(message) + (usage.empty() ? "" : "\nusage: " + ToUtf8(usage)));
  }
  return kExitUsage;
}

// Has to be called before Emit or Fail, which write the notes but do not clear them.
void Context::Note(const std::wstring& message) const { notes.push_back(message); }

void WriteText(const std::string& utf8) { WriteOut(stdout, utf8); }

std::map<std::string, Command>& Registry() {
  // Built on the first call, so registrations that run during static initialisation find the map
  // ready, whatever order the source files are initialised in.
  static std::map<std::string, Command> commands;
  return commands;
}

// A second command with the same name replaces the first without any message.
CommandRegistration::CommandRegistration(const Command& command) { Registry()[command.name] = command; }

const std::map<std::string, Command>& Commands() { return Registry(); }

} // namespace velctl
