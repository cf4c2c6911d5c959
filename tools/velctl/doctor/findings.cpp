#include "doctor/findings.h"

#include <utility>

#include "doctor/wording.h"

namespace velctl::doctor {

namespace {

constexpr std::size_t kIdsShown = 12;

}  // namespace

std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Shows at most kIdsShown IDs: 14 of them give the first 12 and then " and 2 more", while exactly
// 12 get no ending.
std::wstring IdList(const std::vector<std::uint32_t>& ids) {
  std::wstring text;
  for (std::size_t i = 0; i < ids.size() && i < kIdsShown; ++i) {
    if (i > 0) text += L", ";
    text += Number(ids[i]);
  }
  if (ids.size() > kIdsShown) text += L" and " + Number(ids.size() - kIdsShown) + L" more";
  return text;
}

// Zero takes the plural form, as in "0 bytes".
std::wstring Plural(std::size_t n, const wchar_t* one, const wchar_t* many) {
  return Number(n) + L" " + (n == 1 ? one : many);
}

std::wstring Listed(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? L" and " : L", ";
    text += names[i];
  }
  return text;
}

// A path that ends in a separator gives an empty name.
std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

Finding Make(const char* check, Verdict verdict, std::wstring subject, std::wstring text, std::wstring mend) {
  return Finding{check, verdict, std::move(subject), std::move(text), std::move(mend), std::wstring()};
}

Finding MakeExternal(const char* check, std::wstring subject, std::wstring text, std::wstring provider,
                     std::wstring mend) {
  return Finding{check, Verdict::kExternal, std::move(subject), std::move(text), std::move(mend),
                 std::move(provider)};
}

namespace {

std::size_t CountOf(const Findings& findings, Verdict verdict) {
  std::size_t n = 0;
  for (const Finding& f : findings) n += f.verdict == verdict ? 1 : 0;
  return n;
}

}  // namespace

std::size_t CountProblems(const Findings& findings) { return CountOf(findings, Verdict::kProblem); }
std::size_t CountExternal(const Findings& findings) { return CountOf(findings, Verdict::kExternal); }

const wchar_t* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return L"ok";
    case Verdict::kNote:
      return L"note";
    case Verdict::kExternal:
      return L"external";
    case Verdict::kProblem:
      break;
  }
  return L"problem";
}

std::wstring RegistryTypeName(std::uint32_t type) {
  switch (type) {
    case 0:
      return L"REG_NONE";
    case 1:
      return L"REG_SZ";
    case 2:
      return L"REG_EXPAND_SZ";
    case 3:
      return L"REG_BINARY";
    case 4:
      return L"REG_DWORD";
    case 5:
      return L"REG_DWORD_BIG_ENDIAN";
    case 6:
      return L"REG_LINK";
    case 7:
      return L"REG_MULTI_SZ";
    case 11:
      return L"REG_QWORD";
    // Types without a name here keep their number, so 9 becomes "type 9".
    default:
      return L"type " + Number(type);
  }
}

}  // namespace velctl::doctor
