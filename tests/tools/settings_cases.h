// The settings files velctl import is tried with, each as its bytes on disk
// and what becomes of it: the reader's unit tests check what it reads or
// which line it refuses, and the end-to-end test imports every accepted
// file with velctl and with the system's reg import and compares the
// registry the two leave behind.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vel::test::settings_cases {

// UTF-16 little-endian with its byte-order mark, as regedit writes files.
std::string Utf16(const std::wstring& text);

// "[HKEY_CURRENT_USER\Software\Corvane\Corvane Vel" + below + "]" and a line end.
std::wstring KeyLine(const std::wstring& below = std::wstring());
// The key line of an action of the scheme "Default".
std::wstring ActionLine(const wchar_t* id);

struct Accepted {
  const char* name;
  std::string file;
  // What the reader takes from it, as velctl export writes those settings
  // (after the header line).
  std::wstring settings;
  // reg import does not read this form of the file (UTF-8 with its mark):
  // it is given the same text in UTF-16.
  bool reg_reads_it_in_utf16 = false;
  // Bytes beyond ASCII in the ANSI code page 1252 (the test prefix's).
  bool ansi_1252 = false;
  // It holds a text of 130 characters without a terminator, which the
  // library reads whole as the file stores it; reg import stores a
  // terminator after it (the registry counts one that follows the data),
  // which takes it beyond the library's read limit.
  bool reg_stores_a_terminator = false;
};

struct Refused {
  const char* name;
  std::string file;
  std::size_t line;     // the first line refused (1 is the header)
  const char* message;  // part of that line's refusal
};

// Files whose bytes are no text that reg import reads: refused whole.
struct Undecodable {
  const char* name;
  std::string file;
  const char* message;
};

const std::vector<Accepted>& AcceptedFiles();
const std::vector<Refused>& RefusedFiles();
const std::vector<Undecodable>& UndecodableFiles();

} // namespace vel::test::settings_cases
