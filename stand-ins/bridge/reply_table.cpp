/*
 * Keeps the configured replies and the record of received calls in the registry, where the program
 * that sets them and the object that answers can both reach them. Replies go in through WriteReply
 * and out through ReadReply, calls go in through RecordCall and out through ReadCall, and
 * ListQueries finds which queries have a key on either side. Nothing is cached between calls.
 * Readers turn absent values into defaults, while WriteReply stops at the first Win32 error and
 * returns it.
 */
#include "reply_table.h"

#include <cwchar>

#include "common/owners.h"

namespace bridge {

namespace {

constexpr wchar_t kReplies[] = L"Replies";
constexpr wchar_t kCalls[] = L"Calls";

// SubKey(kReplies, 1, 8) gives kConfigKey followed by "\Replies\1.8".
std::wstring SubKey(const wchar_t* folder, ULONG cmd, ULONG type) {
  return std::wstring(kConfigKey) + L"\\" + folder + L"\\" + QueryName(cmd, type);
}

// A value of another type or size reads as absent, so the caller's value_or default applies to it
// as well.
std::optional<DWORD> GetDword(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

std::vector<BYTE> GetBytes(HKEY key, const wchar_t* name) {
  DWORD size = 0;
  // The first query asks for the size alone and the second fetches the data. An absent value and
  // an empty one both give an empty vector.
  if (::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::vector<BYTE> bytes(size);
  if (::RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return {};
  // The second query stores the size it really read, which is smaller if the value shrank in
  // between. If it grew, that query fails and the result is empty.
  bytes.resize(size);
  return bytes;
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG SetBytes(HKEY key, const wchar_t* name, const std::vector<BYTE>& bytes) {
  return ::RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LONG Create(const std::wstring& path, vel::unique_hkey& key) {
  return ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                           nullptr);
}

// Unlike Create, this leaves an absent key absent and returns an error, which the readers take as
// nothing configured.
LONG Open(const std::wstring& path, vel::unique_hkey& key) {
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put());
}

// An absent key counts as success, so removing something twice is no error. The same test on the
// second deletion covers a key that RegDeleteTreeW has already removed.
LONG DeleteTree(const std::wstring& path) {
  const LONG rc = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  const LONG deleted = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return deleted == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : deleted;
}

} // namespace

std::wstring QueryName(ULONG cmd, ULONG type) { return std::to_wstring(cmd) + L"." + std::to_wstring(type); }

std::optional<Reply> ReadReply(ULONG cmd, ULONG type) {
  vel::unique_hkey key;
  // Only a missing key means an unknown query. A key without values still gives a Reply, with no
  // bytes, return code 0 and S_OK.
  if (Open(SubKey(kReplies, cmd, type), key) != ERROR_SUCCESS) return std::nullopt;
  Reply reply;
  reply.bytes = GetBytes(key.get(), L"Reply");
  reply.return_code = GetDword(key.get(), L"ReturnCode").value_or(0);
  // The HRESULT is stored as its 32 bits, so 0x80004005 comes back as the negative E_FAIL.
  reply.result = static_cast<HRESULT>(GetDword(key.get(), L"HResult").value_or(S_OK));
  reply.elements = GetDword(key.get(), L"Elements");
  return reply;
}

LONG WriteReply(ULONG cmd, ULONG type, const Reply& reply) {
  const std::wstring path = SubKey(kReplies, cmd, type);
  // The old key goes first because Elements is written only when set: a value left from an earlier
  // reply would otherwise resize the new reply's array.
  LONG rc = DeleteTree(path);
  if (rc != ERROR_SUCCESS) return rc;
  vel::unique_hkey key;
  rc = Create(path, key);
  if (rc == ERROR_SUCCESS) rc = SetBytes(key.get(), L"Reply", reply.bytes);
  if (rc == ERROR_SUCCESS) rc = SetDword(key.get(), L"ReturnCode", reply.return_code);
  if (rc == ERROR_SUCCESS) rc = SetDword(key.get(), L"HResult", static_cast<DWORD>(reply.result));
  if (rc == ERROR_SUCCESS && reply.elements) rc = SetDword(key.get(), L"Elements", *reply.elements);
  return rc;
}

LONG RemoveReply(ULONG cmd, ULONG type) { return DeleteTree(SubKey(kReplies, cmd, type)); }

bool RefusesInterface() {
  vel::unique_hkey key;
  if (Open(kConfigKey, key) != ERROR_SUCCESS) return false;
  // Any nonzero value refuses; an absent value, like an absent key above, means the interface is
  // offered.
  return GetDword(key.get(), L"RefuseInterface").value_or(0) != 0;
}

LONG SetRefuseInterface(bool refuse) {
  vel::unique_hkey key;
  const LONG rc = Create(kConfigKey, key);
  if (rc != ERROR_SUCCESS) return rc;
  return SetDword(key.get(), L"RefuseInterface", refuse ? 1 : 0);
}

void RecordCall(ULONG cmd, ULONG type, const Call& call) {
  vel::unique_hkey key;
  // The function returns nothing, so a record that cannot be opened is skipped and the query is
  // still answered.
  if (Create(SubKey(kCalls, cmd, type), key) != ERROR_SUCCESS) return;
  // The count comes from the registry and call.count is ignored. An absent value reads as 0, so
  // the first call stores 1.
  SetDword(key.get(), L"Count", GetDword(key.get(), L"Count").value_or(0) + 1);
  SetDword(key.get(), L"SizeIn", call.size_in);
  SetDword(key.get(), L"SizeOut", call.size_out);
  SetDword(key.get(), L"ReturnCodeIn", call.return_code_in);
  SetDword(key.get(), L"RequestType", call.request_type);
  SetDword(key.get(), L"RequestElements", call.request_elements);
  SetDword(key.get(), L"ReplyType", call.reply_type);
  SetDword(key.get(), L"ReplyElements", call.reply_elements);
  SetBytes(key.get(), L"Request", call.request);
}

std::optional<Call> ReadCall(ULONG cmd, ULONG type) {
  vel::unique_hkey key;
  if (Open(SubKey(kCalls, cmd, type), key) != ERROR_SUCCESS) return std::nullopt;
  Call call;
  call.count = GetDword(key.get(), L"Count").value_or(0);
  call.size_in = GetDword(key.get(), L"SizeIn").value_or(0);
  call.size_out = GetDword(key.get(), L"SizeOut").value_or(0);
  call.return_code_in = GetDword(key.get(), L"ReturnCodeIn").value_or(0);
  call.request_type = GetDword(key.get(), L"RequestType").value_or(0);
  // The default is kNoArray because 0 is a real count, that of an empty array.
  call.request_elements = GetDword(key.get(), L"RequestElements").value_or(kNoArray);
  call.reply_type = GetDword(key.get(), L"ReplyType").value_or(0);
  call.reply_elements = GetDword(key.get(), L"ReplyElements").value_or(kNoArray);
  call.request = GetBytes(key.get(), L"Request");
  return call;
}

std::vector<std::pair<ULONG, ULONG>> ListQueries(const wchar_t* folder) {
  std::vector<std::pair<ULONG, ULONG>> queries;
  vel::unique_hkey key;
  if (Open(std::wstring(kConfigKey) + L"\\" + folder, key) != ERROR_SUCCESS) return queries;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    // Reset in each round, because RegEnumKeyExW replaces it with the length of the name it found.
    DWORD length = 64;
    // Normally ends the loop when no subkey is left, but any other error ends it too. The longest
    // name QueryName makes is two ten-digit numbers and a dot, 21 characters, which fits in 64.
    if (::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    unsigned long cmd = 0;
    unsigned long type = 0;
    // "1.27" gives the pair (1, 27); a name that does not begin with two numbers joined by a dot
    // is skipped.
    if (std::swscanf(name, L"%lu.%lu", &cmd, &type) == 2) queries.emplace_back(cmd, type);
  }
  return queries;
}

// The counts go with the records, so the next call of a query is counted as 1 again.
LONG ClearCalls() { return DeleteTree(std::wstring(kConfigKey) + L"\\" + kCalls); }

LONG ClearAll() { return DeleteTree(kConfigKey); }

} // namespace bridge
