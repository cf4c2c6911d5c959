// The Windows side of a user's settings file (settings/settings_file.h holds its
// form): reading the file with its limits, writing the settings an import
// judged as the library writes them so that a failure part way puts back
// what was there, and writing an export so that a failure leaves the earlier
// file whole. Every error number comes with the system's words for it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace velctl::settings {

// The system's words for an error number (a Win32 error, or an HRESULT;
// one of the 0x8007xxxx form is told by its Win32 error) and the number:
// "There is not enough space on the disk (error 112)".
std::wstring ErrorText(std::uint32_t code);

// Bytes in the system's ANSI code page as text, as reg import turns them.
bool DecodeAnsi(const std::string& bytes, std::wstring& text);

// The bytes of a settings file: 0, or the error, with why in words. A
// device name is refused before anything is opened; a file that is not on
// a disk, or larger than kMaxFileBytes, is refused before it is read.
std::uint32_t ReadSettingsFile(const std::wstring& path, std::string& bytes, std::wstring& why);

// Writes bytes to path whole, or not at all: into a new file beside it,
// which replaces path (MoveFileExW, MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH) only once every byte is written and flushed. On a
// failure the earlier file at path is as it was and the new one is removed.
// 0, or the error, with why in words.
std::uint32_t ReplaceFileWhole(const std::wstring& path, const std::string& bytes, std::wstring& why);

struct Applied {
  std::uint32_t status = 0;  // 0, or the failure that stopped the import
  std::wstring what;         // what could not be written, with its line
  // What could not be put back after the failure, in words (empty: every
  // value and key is as it was before the import).
  std::vector<std::wstring> not_restored;
};

// Writes settings (as ReadRegFile gave them, judged whole) into the current
// user's product key as the library's writers store them: every key the file
// names is created (an empty action key too); a number as 4 bytes of
// REG_DWORD, a text as REG_SZ of its characters, the terminator not counted
// (velSetParametersString, velSetActionDataString; the registry then stores
// one after them), and an unterminated text and the quick-menu list exactly
// as the file has them (as PadServrSetRegistry stores bytes). Each key is
// created or opened once for all its values (a whole database is thousands
// of keys). Each value is remembered before it is written and each key the
// import creates is noted; when a write fails, the values written are put
// back as they were, newest first, and the keys created are removed.
Applied ApplySettings(const Settings& settings);

} // namespace velctl::settings
