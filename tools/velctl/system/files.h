// Files and folders as velctl looks at them: read-only, never followed
// further than the system's own calls go.
#pragma once
#include <string>
#include <vector>

namespace velctl {

// The bytes of a file; false when it cannot be read (GetLastError says why).
bool ReadFileBytes(const std::wstring& path, std::string& bytes);

// What is at a path: nothing, a file or a folder.
enum class PathKind { kNone, kFile, kFolder };
PathKind KindAt(const std::wstring& path);

// velctl's own folder, without a trailing backslash; empty when the system
// does not name it.
std::wstring OwnFolder();
// velctl.exe's full path.
std::wstring OwnPath();
// The system folder.
std::wstring SystemFolder();

// The error log's folder, "crvLog" in the common application-data folder,
// and its file there, as the library names them; empty when the system
// names no common application-data folder.
std::wstring LogFolderPath();
std::wstring LogFilePath();

} // namespace velctl
