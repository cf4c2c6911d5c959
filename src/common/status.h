// Status codes shared by the library's code, without a Windows header, so
// that the decision code builds on any platform.
#pragma once
#include <cstdint>

namespace vel {

constexpr std::int32_t kOk = 0;                                             // S_OK, ERROR_SUCCESS
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);       // E_FAIL
constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057u); // E_INVALIDARG
// STRSAFE_E_INSUFFICIENT_BUFFER: a text was cut to fit its buffer.
constexpr std::int32_t kInsufficientBuffer = static_cast<std::int32_t>(0x8007007Au);

constexpr std::int32_t kErrorFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr std::int32_t kErrorInvalidParameter = 87; // ERROR_INVALID_PARAMETER
constexpr std::int32_t kErrorMoreData = 234;        // ERROR_MORE_DATA

// Texts live in buffers of MAX_PATH characters, terminator included.
constexpr std::size_t kMaxPath = 260;

constexpr bool Failed(std::int32_t status) { return status < 0; }
constexpr bool Succeeded(std::int32_t status) { return status >= 0; }

} // namespace vel
