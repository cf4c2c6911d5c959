/* The sample action libraries' journal: one line per call, appended to
 * "Corvane\Vel Samples\actions.log" in the user's local application-data
 * folder (%LOCALAPPDATA%), so that a press can be seen to have happened.
 * Plain C over the public header and Win32. */
#ifndef SAMPLE_JOURNAL_H
#define SAMPLE_JOURNAL_H

#include <windows.h>
#include <shlobj.h>

#include <stdarg.h>
#include <stdio.h>

/* The journal's path into path (MAX_PATH characters), creating its folders;
 * FALSE when there is no local application-data folder. */
static BOOL SampleJournalPath(wchar_t* path) {
  if (FAILED(SHGetFolderPathW(NULL, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, path))) {
    return FALSE;
  }
  if (wcslen(path) + 40 >= MAX_PATH) return FALSE;
  wcscat(path, L"\\Corvane");
  CreateDirectoryW(path, NULL);
  wcscat(path, L"\\Vel Samples");
  CreateDirectoryW(path, NULL);
  wcscat(path, L"\\actions.log");
  return TRUE;
}

/* Appends "YYYY-MM-DD HH:MM:SS  <library>  <formatted text>" and a line
 * break, in UTF-8. Failures are silent: an action library shows nothing. */
static void SampleJournal(const char* library, const wchar_t* format, ...) {
  wchar_t path[MAX_PATH];
  wchar_t text[1024];
  char line[3 * 1024 + 64];
  int used;
  SYSTEMTIME now;
  HANDLE file;
  DWORD written = 0;
  va_list args;
  if (!SampleJournalPath(path)) return;
  va_start(args, format);
  _vsnwprintf(text, 1024, format, args);
  va_end(args);
  text[1023] = L'\0';
  GetLocalTime(&now);
  used = _snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u  %s  ", now.wYear, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond, library);
  used += WideCharToMultiByte(CP_UTF8, 0, text, -1, line + used, (int)sizeof line - used - 3, NULL, NULL) - 1;
  line[used++] = '\r';
  line[used++] = '\n';
  file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteFile(file, line, (DWORD)used, &written, NULL);
  CloseHandle(file);
}

#endif /* SAMPLE_JOURNAL_H */
