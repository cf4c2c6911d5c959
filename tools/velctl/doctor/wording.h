// The words the doctor's checks share: numbers, lists of action IDs, plurals
// and the finding they make. For the checks of this folder only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/findings.h"

namespace velctl::doctor {

std::wstring Number(std::uint64_t n);
std::wstring Quoted(const std::wstring& text);
// "8617, 8301, 8550 and 3 more".
std::wstring IdList(const std::vector<std::uint32_t>& ids);
std::wstring Plural(std::size_t n, const wchar_t* one, const wchar_t* many);
// The last part of a path.
std::wstring FileName(const std::wstring& path);
Finding Make(const char* check, Verdict verdict, std::wstring subject, std::wstring text, std::wstring mend = {});

}  // namespace velctl::doctor
