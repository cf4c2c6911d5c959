// The error log: failures of action dispatch, one time-stamped entry per
// failure, in "crvLog\VELSERVICE.log" of the common application-data folder.
// Logging is off unless HKLM "Software\crvLog" value "Settings" switches it on:
// bit 0 turns on g_bLogOnFail (entries are written), bit 1 AlwaysLog (the log
// file is prepared at start-up even so). Every failure here is silent.
#pragma once
#include <windows.h>

#include <atomic>

#include "frame/log_format.h"

// Module-wide switches: whole 32-bit values, read and written on any thread.
extern std::atomic<BOOL> g_bLogOnFail;
extern std::atomic<BOOL> AlwaysLog;

// The log file's name inside the crvLog folder.
using vel::log::kLogFileName;

// Reads "Settings" and sets both switches from it; a failed read changes nothing.
void crvUpdateGlobals() noexcept;

// Creates the crvLog folder if needed, empties (or creates) the log file and
// records its path. Without an application-data folder, or when the folder
// cannot be created, the path stays empty and every entry is dropped. The
// file is opened without emptying it and without following a link, and
// emptied only when the folder and the file are no reparse points
// (junction, symbolic link, mount point) and the file has no other name
// (hard link); otherwise logging stays off in this process, silently.
void CreateLogFile(const wchar_t* name) noexcept;

// Appends one entry: the local time stamp, two spaces and the message formatted
// from format and its arguments, the whole cut at 259 characters, then a line
// break. The folder and the file are checked again as at start-up; an entry
// that would go through a link is dropped. Callers test g_bLogOnFail first;
// this function does not.
void crvLogError(const wchar_t* format, ...) noexcept;

// The recorded log file path (empty until CreateLogFile succeeded).
const wchar_t* crvLogFilePath() noexcept;
