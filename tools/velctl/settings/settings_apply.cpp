#include "settings/settings_apply.h"

#include <unordered_set>

#include "common/owners.h"
#include "store/action_keys.h"
#include "system/errors.h"
#include "system/registry.h"
#include "text/words.h"

namespace velctl::settings {
namespace {

std::wstring OnLine(std::size_t line) { return L" (line " + std::to_wstring(line) + L")"; }

// An action's key, in words, with its line.
std::wstring ActionKeyWords(const Action& action) {
  return L"the key of action " + ActionKeyName(action.id) + L" in the scheme \"" + Shown(action.scheme) + L"\"" +
         OnLine(action.line);
}

// The registry counts a text's terminator that the caller left out when one
// follows the data: bytes to be stored exactly are handed over from a copy
// followed by other bytes. size is the number of bytes stored.
std::vector<BYTE> Guarded(const BYTE* data, std::size_t size) {
  std::vector<BYTE> copy(data, data + size);
  copy.insert(copy.end(), {0xFF, 0xFF});
  return copy;
}

// A parameter or a record field written into its key held open, as the
// library's value writers store it (velSetParametersDword and
// velSetActionDataDword: 4 bytes of REG_DWORD; velSetParametersString and
// velSetActionDataString: REG_SZ of the text's characters, the terminator
// not counted, which the registry then stores after them), or an
// unterminated text as its characters alone. The registry status.
LONG WriteValue(HKEY key, const Value& value) {
  if (value.kind == Kind::kNumber) {
    const DWORD number = value.number;
    return ::RegSetValueExW(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                            sizeof number);
  }
  if (!value.unterminated) {
    const DWORD size = static_cast<DWORD>(vel::store::WrittenTextChars(value.text.c_str()) * sizeof(wchar_t));
    return ::RegSetValueExW(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                            size);
  }
  const DWORD size = static_cast<DWORD>(value.text.size() * sizeof(wchar_t));
  const std::vector<BYTE> bytes = Guarded(reinterpret_cast<const BYTE*>(value.text.data()), size);
  return ::RegSetValueExW(key, value.name.c_str(), 0, REG_SZ, bytes.data(), size);
}

// One value as it stood before the import wrote it.
struct Before {
  std::wstring key;  // under HKEY_CURRENT_USER
  std::wstring name;
  bool present = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The values as they stand in key (open, at path) before the import writes
// them, into before: those named by values, and the one also names.
void Remember(HKEY key, const std::wstring& path, const std::vector<Value>& values, const std::wstring* also,
              std::vector<Before>& before) {
  std::vector<const std::wstring*> names;
  for (const Value& value : values) names.push_back(&value.name);
  if (also != nullptr) names.push_back(also);
  BYTE first[1024];  // most values fit; a larger one is read again whole
  for (const std::wstring* name : names) {
    Before was;
    was.key = path;
    was.name = *name;
    DWORD size = sizeof first;
    LONG status = ::RegQueryValueExW(key, name->c_str(), nullptr, &was.type, first, &size);
    if (status == ERROR_SUCCESS) was.data.assign(first, first + size);
    while (status == ERROR_MORE_DATA) {
      was.data.resize(size);
      status = ::RegQueryValueExW(key, name->c_str(), nullptr, &was.type, was.data.data(), &size);
      was.data.resize(status == ERROR_SUCCESS ? size : 0);
    }
    was.present = status == ERROR_SUCCESS;
    before.push_back(std::move(was));
  }
}

// What one of the threads that write the actions did: the values it
// replaced, the keys it made, and where it stopped (the first action of its
// own whose write failed).
struct ActionsWork {
  std::vector<Before> before;
  std::vector<std::wstring> created;
  std::size_t failed = static_cast<std::size_t>(-1);  // the action's index
  LONG status = ERROR_SUCCESS;
  std::wstring what;
};

class Import {
 public:
  Applied Run(const Settings& settings);

 private:
  // Whether status is a failure; what() says, in words, what failed (made
  // only then: an import writes tens of thousands of values).
  template <typename What>
  bool Failed(LONG status, What what) {
    if (status == ERROR_SUCCESS) return false;
    applied_.status = static_cast<std::uint32_t>(status);
    applied_.what = what();
    return true;
  }
  LONG Ensure(const std::wstring& path, vel::unique_hkey* held = nullptr);
  bool WriteProductKey(const Settings& settings);
  bool WriteActions(const std::vector<Action>& actions);
  void Undo();

  Applied applied_;
  std::vector<Before> before_;
  std::vector<std::wstring> created_;         // keys the import created, parents first
  std::unordered_set<std::wstring> known_;    // keys known to be there
};

// The key and every missing parent, each created on its own (parents
// first) so that the undo knows every key the import made: the registry
// status of the first that failed. held, when given, receives the key open
// for its values' reads and writes; a key known to be there is then opened
// again.
LONG Import::Ensure(const std::wstring& path, vel::unique_hkey* held) {
  if (held == nullptr && known_.count(path) != 0) return ERROR_SUCCESS;
  const size_t slash = path.rfind(L'\\');
  if (slash != std::wstring::npos) {
    const LONG parent = Ensure(path.substr(0, slash));
    if (parent != ERROR_SUCCESS) return parent;
  }
  vel::unique_hkey key;
  DWORD disposition = 0;
  const LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), &disposition);
  if (status != ERROR_SUCCESS) return status;
  if (disposition == REG_CREATED_NEW_KEY) created_.push_back(path);
  known_.insert(path);
  if (held != nullptr) *held = std::move(key);
  return ERROR_SUCCESS;
}

// The product key, its parameters and the quick-menu list, over the key
// opened once.
bool Import::WriteProductKey(const Settings& settings) {
  const std::wstring product = vel::store::kProductKeyW;
  vel::unique_hkey key;
  if (Failed(Ensure(product, &key), [] { return std::wstring(L"the product key"); })) return false;
  // Ensure notes a key it created last: a key the import made held nothing before.
  if (created_.empty() || created_.back() != product) {
    Remember(key.get(), product, settings.parameters, settings.has_menu ? &settings.menu_name : nullptr, before_);
  }
  for (const Value& value : settings.parameters) {
    if (Failed(WriteValue(key.get(), value),
               [&] { return L"the parameter \"" + Shown(value.name) + L"\"" + OnLine(value.line); })) {
      return false;
    }
  }
  // The list as the file has it: WriteVMenuData would also write a record
  // for every entry (a blanked entry 0 too) and "LastUserActionID" to
  // HKEY_LOCAL_MACHINE.
  if (!settings.has_menu) return true;
  const LONG status = ::RegSetValueExW(key.get(), settings.menu_name.c_str(), 0, REG_BINARY, settings.menu.data(),
                                       static_cast<DWORD>(settings.menu.size()));
  return !Failed(status, [&] { return L"the quick-menu list" + OnLine(settings.menu_line); });
}

// One action into its key, created when it is missing (its parents are
// there) and opened once for the snapshot of the values the file names and
// for their writes; what it did goes to work.
bool WriteAction(const Action& action, std::size_t index, ActionsWork& work) {
  wchar_t path[vel::kMaxPath];
  vel::store::FormatActionKeyPath(action.scheme.c_str(), action.id, path, vel::kMaxPath);
  const auto failed = [&](LONG status, std::wstring what) {
    work.failed = index;
    work.status = status;
    work.what = std::move(what);
    return false;
  };
  vel::unique_hkey key;
  DWORD disposition = 0;
  const LONG created = ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(), &disposition);
  if (created != ERROR_SUCCESS) return failed(created, ActionKeyWords(action));
  if (disposition == REG_CREATED_NEW_KEY) {
    work.created.push_back(path);  // it held nothing before: the undo removes it
  } else {
    Remember(key.get(), path, action.values, nullptr, work.before);
  }
  for (const Value& value : action.values) {
    const LONG status = WriteValue(key.get(), value);
    if (status != ERROR_SUCCESS) {
      return failed(status, L"\"" + Shown(value.name) + L"\" of action " + ActionKeyName(action.id) + OnLine(value.line));
    }
  }
  return true;
}

// The actions, several at a time once each one's parent keys are there
// (made one by one, so that the undo knows them): each action is a key of
// its own. A failure stops them all; the one told is the first in the
// file's order.
bool Import::WriteActions(const std::vector<Action>& actions) {
  for (const Action& action : actions) {
    wchar_t path[vel::kMaxPath];
    vel::store::FormatActionKeyPath(action.scheme.c_str(), action.id, path, vel::kMaxPath);
    const std::wstring key = path;
    if (Failed(Ensure(key.substr(0, key.rfind(L'\\'))), [&] { return ActionKeyWords(action); })) return false;
  }
  std::vector<ActionsWork> works(kKeyWorkers);
  ForEachKey(actions.size(), [&](std::size_t worker, std::size_t index) {
    return WriteAction(actions[index], index, works[worker]);
  });
  const ActionsWork* first = nullptr;
  for (ActionsWork& work : works) {
    for (Before& was : work.before) before_.push_back(std::move(was));
    for (std::wstring& key : work.created) created_.push_back(std::move(key));
    if (work.status != ERROR_SUCCESS && (first == nullptr || work.failed < first->failed)) first = &work;
  }
  return first == nullptr || !Failed(first->status, [first] { return first->what; });
}

Applied Import::Run(const Settings& settings) {
  const std::wstring schemes = vel::store::kSchemesKeyW;
  bool written = true;
  if (settings.product_key || !settings.parameters.empty() || settings.has_menu) written = WriteProductKey(settings);
  if (written && settings.schemes_key) {
    written = !Failed(Ensure(schemes), [] { return std::wstring(L"the key Schemes"); });
  }
  for (size_t i = 0; written && i < settings.scheme_keys.size(); ++i) {
    const std::wstring& scheme = settings.scheme_keys[i];
    written = !Failed(Ensure(schemes + L"\\" + scheme),
                      [&] { return L"the key of the scheme \"" + Shown(scheme) + L"\""; });
  }
  if (written) written = WriteActions(settings.actions);
  if (!written) Undo();
  return applied_;
}

// Newest first: a value the import wrote twice gets its first state back.
void Import::Undo() {
  for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
    vel::unique_hkey key;
    LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, it->key.c_str(), 0, KEY_SET_VALUE, key.put());
    if (status == ERROR_SUCCESS && it->present) {
      const std::vector<BYTE> exact = Guarded(it->data.data(), it->data.size());
      status = ::RegSetValueExW(key.get(), it->name.c_str(), 0, it->type, exact.data(),
                                static_cast<DWORD>(it->data.size()));
    } else if (status == ERROR_SUCCESS) {
      status = ::RegDeleteValueW(key.get(), it->name.c_str());
    }
    if (status == ERROR_FILE_NOT_FOUND && !it->present) continue;  // never written
    if (status != ERROR_SUCCESS) {
      applied_.not_restored.push_back(L"the value \"" + Shown(it->name) + L"\" of HKEY_CURRENT_USER\\" + it->key +
                                      L": " + ErrorText(static_cast<std::uint32_t>(status)));
    }
  }
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    const LONG status = ::RegDeleteKeyW(HKEY_CURRENT_USER, it->c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      applied_.not_restored.push_back(L"the key HKEY_CURRENT_USER\\" + *it + L", which the import created: " +
                                      ErrorText(static_cast<std::uint32_t>(status)));
    }
  }
}

} // namespace

std::wstring ErrorText(std::uint32_t code) {
  const std::uint32_t win32 = (code & 0xFFFF0000u) == 0x80070000u ? code & 0xFFFFu : code;
  const std::wstring words = SystemWords(win32);
  const std::wstring number = code <= 0xFFFFu ? L"error " + std::to_wstring(code) : Hex(code);
  if (words.empty()) return L"the system has no words for " + number;
  return words + L" (" + number + L")";
}

bool DecodeAnsi(const std::string& bytes, std::wstring& text) {
  text.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int chars = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (chars <= 0) return false;
  text.resize(static_cast<size_t>(chars));
  return ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &text[0], chars) == chars;
}

std::uint32_t ReadSettingsFile(const std::wstring& path, std::string& bytes, std::wstring& why) {
  bytes.clear();
  why = DevicePath(path);
  if (!why.empty()) return ERROR_INVALID_NAME;
  const vel::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    why = ErrorText(error);
    return error;
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    why = L"it is not a file on a disk";
    return ERROR_INVALID_NAME;
  }
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.get(), &size)) {
    const DWORD error = ::GetLastError();
    why = ErrorText(error);
    return error;
  }
  const std::wstring limit = L"velctl reads settings files of at most " + std::to_wstring(kMaxFileBytes) + L" bytes";
  if (static_cast<std::uint64_t>(size.QuadPart) > kMaxFileBytes) {
    why = L"it has " + std::to_wstring(size.QuadPart) + L" bytes; " + limit;
    return ERROR_FILE_TOO_LARGE;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart) + 1);
  size_t got = 0;
  for (DWORD read = 1; read > 0 && got < bytes.size(); got += read) {
    if (!::ReadFile(file.get(), &bytes[got], static_cast<DWORD>(bytes.size() - got), &read, nullptr)) {
      const DWORD error = ::GetLastError();
      why = ErrorText(error);
      return error;
    }
  }
  if (got > kMaxFileBytes) {  // it grew while it was read
    why = L"it grew beyond the limit while it was read; " + limit;
    return ERROR_FILE_TOO_LARGE;
  }
  bytes.resize(got);
  return 0;
}

std::uint32_t ReplaceFileWhole(const std::wstring& path, const std::string& bytes, std::wstring& why) {
  why = DevicePath(path);
  if (!why.empty()) return ERROR_INVALID_NAME;
  // A name of its own beside the target, so that the rename stays on its volume.
  std::wstring temporary;
  vel::unique_hfile file;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; !file && error == ERROR_FILE_EXISTS && attempt < 100; ++attempt) {
    temporary = path + L".velctl-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) +
                L".tmp";
    file.reset(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    error = file ? ERROR_SUCCESS : ::GetLastError();
  }
  if (!file) {
    why = L"the new file " + temporary + L" cannot be created: " + ErrorText(error);
    return error;
  }
  error = ERROR_SUCCESS;
  for (size_t done = 0; error == ERROR_SUCCESS && done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done < (1u << 20) ? bytes.size() - done : (1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr)) {
      error = ::GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    } else if (written == 0) {
      error = ERROR_DISK_FULL;  // nothing more goes on the disk
    }
    done += written;
  }
  if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) error = ::GetLastError();
  file.reset();
  if (error == ERROR_SUCCESS &&
      !::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
    why = L"the new file " + temporary + L" cannot replace it: " + ErrorText(error);
  } else if (error != ERROR_SUCCESS) {
    why = L"writing the new file " + temporary + L" failed: " + ErrorText(error);
  }
  if (error != ERROR_SUCCESS) {
    ::DeleteFileW(temporary.c_str());
    why += L"; " + path + L" is as it was before";
  }
  return error;
}

Applied ApplySettings(const Settings& settings) { return Import().Run(settings); }

} // namespace velctl::settings
