// The words the doctor's checks share: numbers, lists of action IDs, plurals
// and the finding they make. For the checks of this folder only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/findings.h"

namespace velctl::doctor {

// What provides the parts of a customer's machine that are not this
// product's: the firmware bridge (the service crvwmiex with the
// firmware-call class) and the records the factory writes (SystemBrand,
// SystemID).
inline constexpr wchar_t kBridgePackage[] = L"the machine maker's firmware bridge package";
inline constexpr wchar_t kFactoryImage[] = L"the machine's factory image";

// The mend of a Global action database without the product's actions: the
// package's Samples feature writes them.
inline constexpr wchar_t kSampleDatabaseMend[] =
    L"install the product with its Samples feature, which writes the action database: msiexec /i "
    L"CorvaneVel-VERSION.msi ADDLOCAL=ALL /qn";

std::wstring Number(std::uint64_t n);
std::wstring Quoted(const std::wstring& text);
// "8617, 8301, 8550 and 3 more".
std::wstring IdList(const std::vector<std::uint32_t>& ids);
std::wstring Plural(std::size_t n, const wchar_t* one, const wchar_t* many);
// "a", "a and b", "a, b and c".
std::wstring Listed(const std::vector<std::wstring>& names);
// The last part of a path.
std::wstring FileName(const std::wstring& path);
Finding Make(const char* check, Verdict verdict, std::wstring subject, std::wstring text, std::wstring mend = {});
// A part that another package provides: what provides it, and how to get it.
Finding MakeExternal(const char* check, std::wstring subject, std::wstring text, std::wstring provider,
                     std::wstring mend);

}  // namespace velctl::doctor
