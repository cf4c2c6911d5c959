// Where the error log lives: the folder "crvLog" inside the machine's common
// application-data folder (CSIDL_COMMON_APPDATA), and in it the file
// "VELSERVICE.log". The machine-wide switch that turns logging on is
// frame/log_format.h's. Plain data: no Windows header.
#pragma once

namespace vel::store {

inline constexpr wchar_t kLogFolderName[] = L"crvLog";
inline constexpr wchar_t kLogFileName[] = L"VELSERVICE.log";

} // namespace vel::store
