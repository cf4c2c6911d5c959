// The error log's place and switch, and how an entry is formed: the time
// stamp, the two spaces and the message, within 259 characters, and the
// bytes that reach the file. Plain functions over data: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "common/text.h"

namespace vel::log {

// Where the log lives: the folder "crvLog" inside the machine's common
// application-data folder (CSIDL_COMMON_APPDATA), and in it the file
// "VELSERVICE.log".
inline constexpr wchar_t kLogFolderName[] = L"crvLog";
inline constexpr wchar_t kLogFileName[] = L"VELSERVICE.log";

// The machine-wide switch: "Settings" under HKEY_LOCAL_MACHINE
// "Software\crvLog", in the process's registry view. Bit 0 writes an entry
// for each failed dispatch; bit 1 prepares the log file at start-up even so;
// the other bits mean nothing.
inline constexpr wchar_t kSwitchKey[] = L"Software\\crvLog";
inline constexpr wchar_t kSwitchValue[] = L"Settings";
constexpr std::uint32_t kLogOnFailBit = 0x1;
constexpr std::uint32_t kAlwaysLogBit = 0x2;

struct Switches {
  bool log_on_fail;  // g_bLogOnFail
  bool always_log;   // AlwaysLog
};

constexpr Switches DecodeSwitches(std::uint32_t settings) {
  return Switches{(settings & kLogOnFailBit) != 0, (settings & kAlwaysLogBit) != 0};
}

// The log file is written only through a folder and a file that are no
// links: every program that loads the library, elevated ones too, prepares
// and empties it, in a folder that any user may have made first. A
// junction, symbolic link or mount point (a reparse point) would send the
// writes elsewhere, and so would a second name of the file (a hard link).
// The attribute bits as the system reports them.
constexpr std::uint32_t kAttributeDirectory = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
constexpr std::uint32_t kAttributeReparsePoint = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu; // INVALID_FILE_ATTRIBUTES

// The crvLog folder, by its name or through a handle: a folder, not a reparse point.
constexpr bool IsPlainFolder(std::uint32_t attributes) {
  return attributes != kInvalidAttributes && (attributes & kAttributeDirectory) != 0 &&
         (attributes & kAttributeReparsePoint) == 0;
}

// The log file, through a handle that did not follow a reparse point: a
// file, not a reparse point, and its only name.
constexpr bool IsPlainFile(std::uint32_t attributes, std::uint32_t links) {
  return attributes != kInvalidAttributes && (attributes & (kAttributeDirectory | kAttributeReparsePoint)) == 0 &&
         links == 1;
}

// The access list the crvLog folder is made with, by the library and by the
// package alike, in the system's security-descriptor text form. Owner
// Administrators; protected, so nothing is inherited from the folder above;
// SYSTEM and Administrators have full control of the folder and all in it.
// Users may list the folder and create files in it (0x1200AB: list, add
// file, read extended attributes, traverse, read attributes, read the
// access list, synchronise), but not delete, rename, add folders, write its
// attributes or change its access list or owner. Files in it (inherited
// only) may be read and written by users (0x12019F, generic read and
// write), not deleted and not re-permitted; the OWNER RIGHTS entry takes
// from a file's owner the implicit right to change its access list.
inline constexpr wchar_t kLogFolderSddl[] =
    L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)(A;OIIO;0x12019F;;;BU)(A;OIIO;0x12019F;;;OW)";

struct LocalTime {
  int hour;    // 0..23
  int minute;
  int second;
  int month;   // 1..12
  int day;     // 1..31
  int year;    // four digits
};

// The longest entry, line break not counted.
constexpr std::size_t kMaxEntry = kMaxPath - 1;

// "%02d:%02d:%02d %02d/%02d/%04d": hour, minute, second, month, day, year.
// out holds size characters, terminator included; the stamp is cut to fit.
template <typename Ch>
void FormatTimeStamp(const LocalTime& t, Ch* out, std::size_t size) {
  Ch text[80];
  std::size_t n = 0;
  const int fields[] = {t.hour, t.minute, t.second, t.month, t.day, t.year};
  const char separators[] = {':', ':', ' ', '/', '/', '\0'};
  for (int i = 0; i < 6; ++i) {
    n += text::FormatDecimal(text + n, fields[i], i == 5 ? 4 : 2);
    if (separators[i] != '\0') text[n++] = Ch(separators[i]);
  }
  text[n] = Ch(0);
  text::Copy(out, size, text);
}

// The entry: stamp, two spaces, message, the whole cut at 259 characters.
// out holds size characters, terminator included (the library passes 260).
template <typename Ch>
void ComposeEntry(const Ch* stamp, const Ch* message, Ch* out, std::size_t size) {
  const Ch spaces[] = {Ch(' '), Ch(' '), Ch(0)};
  text::Copy(out, size, stamp);
  text::Append(out, size, spaces);
  text::Append(out, size, message);
}

// The longest line written: an entry, its line feed and a terminator.
constexpr std::size_t kMaxLine = kMaxEntry + 2;

// The file is 8-bit text: each character of the entry becomes one byte (the
// messages are plain ASCII; a character beyond 8 bits becomes '?'), and the
// entry ends with a line feed, which the text-mode stream writes as CR LF.
// line holds kMaxLine bytes; an entry longer than kMaxEntry is cut there.
// Returns the line's length, terminator not counted.
template <typename Ch>
std::size_t ToFileLine(const Ch* entry, char (&line)[kMaxLine]) {
  std::size_t n = 0;
  for (; *entry != Ch(0) && n < kMaxEntry; ++entry) {
    const auto c = static_cast<unsigned long>(*entry);
    line[n++] = c < 0x100 ? static_cast<char>(c) : '?';
  }
  line[n++] = '\n';
  line[n] = '\0';
  return n;
}

} // namespace vel::log
