// The registry's keys and values listed, read-only: the one enumeration of
// velctl (the action databases, the schemes, a user's settings). The reads
// of values themselves are the library's (store/store_reads.h).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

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

} // namespace velctl
