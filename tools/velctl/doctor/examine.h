// Library files looked at on disk, without loading them (Windows glue for the
// doctor's judgements): a file examined as the loader will find it, a bare
// name looked for as the safe search looks for it, and the exact reason a
// library cannot be used, which velctl press and velctl state give when no
// library was called.
#pragma once
#include <string>
#include <vector>

#include "doctor/library_file.h"

namespace velctl::doctor {

// The file at path (the loader's file for that name: ".dll" appended to a
// name without an extension), read but not loaded, with the libraries it
// imports that are found neither beside it nor in any of folders (the
// calling program's folder, the system folder ...).
LibraryFile ExamineLibraryFile(const std::wstring& path, const std::vector<std::wstring>& folders);

// A bare name as the safe search finds it: in each of folders in turn
// (the calling program's folder, then the system folder); when it is in
// none, a missing file whose path is the last place looked at.
LibraryFile FindBareLibrary(const std::wstring& name, const std::vector<std::wstring>& folders);

// velctl's own folder and the system folder: where the safe search looks for
// a bare name that velctl loads.
std::vector<std::wstring> VelctlSearchFolders();

// Why a call that named this library could not use it, in words: name is a
// full path (as a press composes it) or a bare name (looked for as velctl
// loads it, beside velctl.exe and then in the system folder). For example
// "C:\Vel\Ops.dll is a 64-bit library (built for x64), not a 32-bit one:
// ...". When the file shows nothing wrong, that it does and the library
// itself refused: its start-up failed, or the entry point answered E_FAIL.
std::wstring UnusableLibraryReason(const std::wstring& name, Role role);

}  // namespace velctl::doctor
