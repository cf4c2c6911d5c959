// The registry's keys and values listed, read-only: the one enumeration of
// velctl (the action databases, the schemes, a user's settings), and a
// registry read over a key held open. The rules by which values are read are
// the library's (store/store_reads.h).
//
// Under Wine every registry call is a round trip to the server, and a
// whole database is thousands of keys: who walks one opens each key once,
// lists its values with their data in one call per value (ValueReader),
// reads further values over the open key (ReadOpenKey), rather than opening
// the key again for every value, and works on several keys at once
// (ForEachKey), so that the calls of one wait while those of others are
// answered.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/owners.h"

namespace velctl {

struct ValueName {
  std::wstring name;
  DWORD type = REG_NONE;
};

// A key's subkeys or values in the registry's order. present says whether
// the key could be opened; status is ERROR_SUCCESS when the listing went to
// its end, otherwise the error that ended it early (what came before it is
// listed).
struct KeyListing {
  bool present = false;
  LONG status = ERROR_SUCCESS;
  std::vector<std::wstring> names;
};
struct ValueListing {
  bool present = false;
  LONG status = ERROR_SUCCESS;
  std::vector<ValueName> values;
};

// view: 0 for the process's own registry view, or KEY_WOW64_64KEY.
KeyListing ListSubKeys(HKEY root, const std::wstring& path, REGSAM view = 0);
ValueListing ListValues(HKEY root, const std::wstring& path);

// root\path opened with access (in the process's own registry view): the
// key, or an empty owner and the failed open's status.
struct OpenedKey {
  vel::unique_hkey key;
  LONG status = ERROR_SUCCESS;
  explicit operator bool() const { return static_cast<bool>(key); }
};
OpenedKey OpenKey(HKEY root, const std::wstring& path, REGSAM access);

// The subkeys of a key held open (with KEY_ENUMERATE_SUB_KEYS); present is
// whether key is one.
KeyListing ListSubKeys(const OpenedKey& key);

// How many subkeys a key held open (with KEY_QUERY_VALUE) has; 0 when it
// cannot say.
DWORD CountSubKeys(HKEY key);
// The name of a key's subkey at index, in the registry's order:
// ERROR_SUCCESS, ERROR_NO_MORE_ITEMS past the last one, or the error.
LONG SubKeyAt(HKEY key, DWORD index, std::wstring& name);

// A read in the form of the store's registry read (vel::store::RegistryRead)
// over a key held open: root is the open key and key is null or empty, and
// the value is queried on it at once; a key path below it is opened, read
// and closed, as the library's own read does. Hands the store's readers a
// record's key once opened for all its values.
LONG WINAPI ReadOpenKey(HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, LPDWORD size) noexcept;

// One value of a key as an enumeration gave it, with room for a read limit
// of data: status ERROR_SUCCESS with its size bytes of data, or
// ERROR_MORE_DATA when it holds more than the limit (data is then null and
// size its whole size), as a read of the value with that limit answers.
struct ValueRead {
  const wchar_t* name = nullptr;
  DWORD name_chars = 0;
  DWORD type = REG_NONE;
  LONG status = ERROR_SUCCESS;
  const BYTE* data = nullptr;
  DWORD size = 0;

  std::wstring Name() const { return std::wstring(name, name_chars); }
  // The value as a read of at most limit bytes (no more than the
  // enumeration's) answers: ERROR_MORE_DATA when it holds more.
  LONG StatusWithin(DWORD limit) const { return status == ERROR_SUCCESS && size > limit ? ERROR_MORE_DATA : status; }
};

// A key's values with their data, one registry call for each value (two
// for a value beyond the limit, whose name and size are asked again without
// its data). The buffers, for the longest name the registry keeps and the
// limit, are made once and serve every key the reader lists.
class ValueReader {
 public:
  explicit ValueReader(DWORD limit);
  // Calls each for every value of key (open with KEY_QUERY_VALUE), in the
  // registry's order; the ValueRead's name and data last until each
  // returns. ERROR_SUCCESS when the listing went to its end, otherwise the
  // error that ended it early.
  LONG ForEach(HKEY key, const std::function<void(const ValueRead&)>& each);

 private:
  DWORD limit_;
  std::vector<wchar_t> name_;
  std::vector<BYTE> data_;
};

// The threads ForEachKey works on at most: under Wine four keep the
// registry's server busy, and more gain nothing.
constexpr std::size_t kKeyWorkers = 4;

// Runs work(worker, item) for every item below count, each once, items taken
// in their order by up to kKeyWorkers threads (worker: which one, below
// kKeyWorkers, for the state each keeps of its own); a few items run in the
// caller's thread alone. work answers false to stop: items not yet begun are
// then not begun. Every thread has ended when it returns; an exception work
// threw is thrown again here, in the caller's thread. For work on registry
// keys that are each their own (work of one item never waits for another).
void ForEachKey(std::size_t count, const std::function<bool(std::size_t worker, std::size_t item)>& work);

} // namespace velctl
