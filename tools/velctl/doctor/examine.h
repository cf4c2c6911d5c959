// Library files looked at on disk, without loading them (Windows glue for the
// doctor's judgements): a file examined as the loader will load it, with the
// tree of the libraries it needs; a bare name looked for as the safe search
// looks for it; and the exact reason a library cannot be used, which velctl
// press and velctl state give when no library was called.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "doctor/library_file.h"

namespace velctl::doctor {

// Library files, each read once (by its path, without regard to case) and
// each examined once, for the calling program of program_folder: velctl's
// own folder, or the install folder for the product's programs. Files are
// mapped, not read whole, so a large library costs what its tables take.
class LibraryFiles {
 public:
  explicit LibraryFiles(std::wstring program_folder);

  // The file at path (the loader's file for that name: ".dll" appended to a
  // name without an extension), read but not loaded, with the tree of what
  // it needs: found beside it, beside the program and in the system folder.
  LibraryFile Examine(const std::wstring& path);
  // A bare name as the safe search finds it: in the program's folder, then
  // in the system folder, its dependencies there too; when it is in neither,
  // a missing file whose path is the last place looked at.
  LibraryFile FindBare(const std::wstring& name);

  const std::wstring& program_folder() const { return program_folder_; }
  const std::wstring& system_folder() const { return system_folder_; }

 private:
  const LibraryFile& Read(const std::wstring& path);
  LibraryFile Walked(const std::wstring& path, bool bare);

  std::wstring program_folder_;
  std::wstring system_folder_;
  std::vector<std::string> known_dlls_;
  std::map<std::wstring, LibraryFile> read_;      // by path, lower case: the file alone
  std::map<std::wstring, LibraryFile> examined_;  // by how it was found and its path: with its tree
};

// Why a call that named this library could not use it, in words: name is a
// full path (as a press composes it) or a bare name (looked for as velctl
// loads it, beside velctl.exe and then in the system folder). For example
// "C:\Vel\Ops.dll is a 64-bit library (built for x64), not a 32-bit one:
// ...". When the file shows nothing wrong, that it does and the library
// itself refused: its start-up failed, or the entry point answered E_FAIL.
std::wstring UnusableLibraryReason(const std::wstring& name, Role role);

// When Windows refuses to load the library because a library it needs
// lacks a function or ordinal it imports (error 127), why, as
// UnusableLibraryReason words it; empty otherwise. Wine's loader loads such
// a library all the same, with the function bound to a stub that ends the
// program when called: velctl press and velctl state ask this first and
// call nothing when it answers.
std::wstring RefusedForAFunction(const std::wstring& name, Role role);

// When the product calls the entry point of the library of that name (found
// as UnusableLibraryReason finds it: its file usable for the role) and the
// entry point's code shows that it does not use the WINAPI calling
// convention, in words: "crvDoAction of C:\Vel\Ops.dll does not use the
// WINAPI calling convention: ..."; empty otherwise, and when the code does
// not show it for certain (doctor/library_check.h). velctl press, state,
// keypush and init ask it of a library they just called.
std::wstring ConventionMismatchText(const std::wstring& name, Role role, const std::string& entry);

}  // namespace velctl::doctor
