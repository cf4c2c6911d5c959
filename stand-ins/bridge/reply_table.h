// The stand-in bridge's reply table, and its record of the calls it got.
//
// Both live in the registry, under HKEY_LOCAL_MACHINE
//   "Software\Corvane\crvwmiex stand-in"
// in the process's default view (the 32-bit one on 64-bit Windows, that is
// under Wow6432Node, where the library and every program of the build look).
//
//   Replies\<cmd>.<type>    one key per query, named by its two numbers in
//                           decimal ("1.8", "1.5", "1.27"):
//       Reply       REG_BINARY  the reply bytes, written into the reply array
//                               from element 0; bytes past its end are dropped
//       ReturnCode  REG_DWORD   the firmware's return code (0 when absent)
//       HResult     REG_DWORD   what the method returns (S_OK when absent); the
//                               return code is written whatever it is, the
//                               bytes only with a success
//       Elements    REG_DWORD   when present, the reply array is replaced by
//                               one of this many elements (a wrong-length reply)
//   RefuseInterface REG_DWORD   1: the object offers neither IcrvCallBios nor
//                               IDispatch (QueryInterface says E_NOINTERFACE)
//   Calls\<cmd>.<type>      written by the stand-in at each call it gets:
//       Count            calls of this query so far
//       SizeIn, SizeOut  dwSizeIn and dwSizeOut of the last call
//       ReturnCodeIn     the return code's value when the call came in
//       RequestType, ReplyType          the VARIANT types of the last call
//       RequestElements, ReplyElements  their arrays' element counts,
//                                       0xFFFFFFFF for a null array
//       Request          REG_BINARY, the request bytes
//
// A query that has no Replies key is answered with return code 1 (the
// firmware does not know it), no bytes and S_OK. Every read happens at the
// call: a change takes effect at the next call, in process or not.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

constexpr wchar_t kConfigKey[] = L"Software\\Corvane\\crvwmiex stand-in";
constexpr DWORD kUnknownQuery = 1;
constexpr DWORD kNoArray = 0xFFFFFFFF;

struct Reply {
  std::vector<BYTE> bytes;
  DWORD return_code = 0;
  HRESULT result = S_OK;
  std::optional<DWORD> elements;
};

struct Call {
  DWORD count = 0;
  DWORD size_in = 0;
  DWORD size_out = 0;
  DWORD return_code_in = 0;
  DWORD request_type = 0;
  DWORD request_elements = kNoArray;
  DWORD reply_type = 0;
  DWORD reply_elements = kNoArray;
  std::vector<BYTE> request;
};

// "1.8" for command 1, type 8.
std::wstring QueryName(ULONG cmd, ULONG type);

std::optional<Reply> ReadReply(ULONG cmd, ULONG type);
LONG WriteReply(ULONG cmd, ULONG type, const Reply& reply);
LONG RemoveReply(ULONG cmd, ULONG type);

bool RefusesInterface();
LONG SetRefuseInterface(bool refuse);

// Stores the call as the last one of its query, its count one more than before.
void RecordCall(ULONG cmd, ULONG type, const Call& call);
std::optional<Call> ReadCall(ULONG cmd, ULONG type);

// The (command, type) pairs that have a key under "Replies" or "Calls".
std::vector<std::pair<ULONG, ULONG>> ListQueries(const wchar_t* folder);

LONG ClearCalls();
// Removes the whole configuration: replies, switch and call records.
LONG ClearAll();

} // namespace bridge
