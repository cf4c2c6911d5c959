// velGetTargetDir, velGetVELVersion and velIsUIApplicationSupported through
// the DLL's exports, against the registry and the file system; velctl install
// and velctl platform end to end.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "velservice.h"
#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

// The four paths under HKEY_LOCAL_MACHINE are listed in the order in which the lookups try them;
// CheckLookup puts them in one array in that order.
const std::wstring kProductKey = L"Software\\Corvane\\Corvane Vel";
const std::wstring kProductKeyWow = L"Software\\Wow6432Node\\Corvane\\Corvane Vel";
const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
const std::wstring kUninstallKeyWow =
    L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";

// Not zero, so an element that was never written cannot be mistaken for a terminator.
constexpr WCHAR kFill = L'\xBDBD';

// A stored value: its text, and how the installer (or someone) stored it.
struct Stored {
  // The forms differ in the byte count and type handed to the registry. "ab" takes 6 bytes when
  // terminated, 4 when unterminated and 5 with the half character; kExpand is terminated too, but
  // typed REG_EXPAND_SZ.
  enum Form { kTerminated, kUnterminated, kExpand, kHalfCharacterMore };
  std::wstring text;
  // The default lets a table row write Stored{L"C:\\Vel"} for the ordinary terminated case.
  Form form = kTerminated;
};

Stored Unterminated(std::wstring text) { return {std::move(text), Stored::kUnterminated}; }
// The text and one byte more: the low byte of a further 'z' (an odd byte count).
Stored HalfCharacterMore(std::wstring text) { return {std::move(text), Stored::kHalfCharacterMore}; }
// A value that exists with no data, unlike std::nullopt in a table, which stores no value at all.
// The lookups treat the two differently.
Stored Empty() { return Unterminated(L""); }  // zero bytes

// Writes one value under HKEY_LOCAL_MACHINE in the requested form and returns the registry status,
// so that the caller can stop a case whose setup failed.
LONG Store(const std::wstring& key, const wchar_t* name, const Stored& value) {
  switch (value.form) {
    case Stored::kTerminated:
      return WriteString(HKEY_LOCAL_MACHINE, key, name, value.text);
    case Stored::kExpand:
      // The size is in bytes and counts the terminator: %ProgramFiles%\Vel has 18 characters, so
      // (18 + 1) * 2 = 38.
      return WriteValue(HKEY_LOCAL_MACHINE, key, name, REG_EXPAND_SZ, value.text.c_str(),
                        static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
    case Stored::kUnterminated:
    case Stored::kHalfCharacterMore: {
      // A non-NUL character after the counted data keeps the registry from
      // storing a terminator of its own.
      const std::wstring data = value.text + L"zx";
      // One extra byte takes in the first half of the 'z' appended above: 128 characters give 256
      // + 1 = 257 bytes.
      const size_t odd = value.form == Stored::kHalfCharacterMore ? 1 : 0;
      return WriteValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ, data.c_str(),
                        static_cast<DWORD>(value.text.size() * sizeof(wchar_t) + odd));
    }
  }
  // Reached just for a form outside the enum; the error makes the caller's assertion fail instead
  // of running a case with nothing stored.
  return ERROR_INVALID_PARAMETER;
}

// The caller's buffer: 260 characters filled with a sentinel, so that what
// the call wrote, and that it wrote nothing past the 260-byte limit, shows.
struct Buffer {
  // The array is 520 bytes, twice the 260 bytes a lookup may place. An overrun therefore lands in
  // the upper half, where it can be seen without corrupting the stack.
  WCHAR chars[MAX_PATH];
  Buffer() { std::fill(std::begin(chars), std::end(chars), kFill); }
  // Looks at the elements from the given index to the end; the default index covers the whole
  // buffer.
  bool Untouched(size_t from = 0) const {
    return std::all_of(chars + from, std::end(chars), [](WCHAR c) { return c == kFill; });
  }
};

// One arrangement of the registry with the answer expected from it. Trailing sources left out of a
// row's braces become nullopt, so {Stored{too_long}} fills the first source alone.
struct LookupCase {
  const char* name;
  std::optional<Stored> sources[4];  // product key, its Wow6432Node copy, uninstall key, its Wow6432Node copy
  // The value the export itself must return: 0, or the registry error of the last source tried.
  LONG status;
  std::optional<std::wstring> text;  // nullopt: the buffer is left as it was
  // The case needs the key and its Wow6432Node copy to be two keys. On 64-bit
  // Windows they are one for the 32-bit library: what is stored at one is
  // read at both, so such a case cannot be arranged there.
  bool separate_copies = false;
};

// Gives the last field a readable name in the table rows, where a bare true would say nothing.
constexpr bool kSeparateCopies = true;

// Stores a case's sources, calls the lookup once and checks status, text and write limit. The
// value names come in separately because the same four keys are read under different names for the
// folder and for the version. An ASSERT here leaves this function alone, so the caller's loop goes
// on to its next case.
void CheckLookup(const LookupCase& c, const wchar_t* const (&names)[4], LONG(WINAPI* lookup)(LPWSTR)) {
  static const std::wstring keys[4] = {kProductKey, kProductKeyWow, kUninstallKey, kUninstallKeyWow};
  // Catches an unmarked row that fills both a key and its copy: where the two are one key, the
  // second Store would overwrite the first and the row would test something else. It cannot catch
  // a row with a single source whose answer depends on the copy being absent; such rows must be
  // marked by hand.
  const bool both_copies = (c.sources[0] && c.sources[1]) || (c.sources[2] && c.sources[3]);
  ASSERT_TRUE(c.separate_copies || !both_copies) << c.name << ": records both copies";
  // Values left by the previous case would otherwise answer in place of a source that this case
  // leaves out.
  ResetProductKeys();
  for (int i = 0; i < 4; ++i) {
    if (c.sources[i]) {
      ASSERT_EQ(Store(keys[i], names[i], *c.sources[i]), ERROR_SUCCESS) << c.name << " " << i;
    }
  }
  // Fresh for each case, since text from an earlier answer would defeat the untouched check.
  Buffer buffer;
  EXPECT_EQ(lookup(buffer.chars), c.status) << c.name;
  if (c.text) {
    EXPECT_EQ(std::wstring(buffer.chars), *c.text) << c.name;
  } else {
    // On failure the caller's buffer must keep its old contents; not even a terminator may be
    // written.
    EXPECT_TRUE(buffer.Untouched()) << c.name << ": the buffer was written";
  }
  // At most 260 bytes are placed.
  EXPECT_TRUE(buffer.Untouched(MAX_PATH / 2)) << c.name << ": written past the read limit";
}

// Indexed like the keys: the product key says InstalledLocation, the uninstall key
// InstallLocation. Using one name for all four would make half of the sources look absent.
const wchar_t* const kFolderValues[4] = {L"InstalledLocation", L"InstalledLocation", L"InstallLocation",
                                         L"InstallLocation"};
// The first two names belong to the product keys, which the version lookup does not read; they let
// the table plant a decoy there.
const wchar_t* const kVersionValues[4] = {L"DisplayVersion", L"DisplayVersion", L"DisplayVersion",
                                          L"DisplayVersion"};

// A source is passed over when its value is missing or too long. An empty value is passed over at
// the product key alone; at its copy or at either uninstall key it is the answer. If no source
// answers, the status is that of the last one, so a folder too long at source 1 with nothing else
// ends as ERROR_FILE_NOT_FOUND.
std::vector<LookupCase> FolderCases() {
  // With a terminator this takes 262 bytes. Without one it is exactly 260, but then no room is
  // left to add the terminator, so both forms are passed over.
  const std::wstring chars130(130, L'a');
  // The longest text that fits: 129 characters and the terminator are 260 bytes. Half a character
  // more makes 259 stored bytes, which round up to 130 characters and leave no place for the
  // terminator.
  const std::wstring chars129(129, L'b');
  const std::wstring too_long(200, L'c');
  // A row with a single empty product key is marked kSeparateCopies as well. Where both paths are
  // one key, the empty value would be read again as the copy and would answer with "" before the
  // uninstall key is reached.
  return {
      {"product key with text: no other source counts",
       {Stored{L"C:\\Vel"}, Stored{L"D:\\Wow"}, Stored{L"E:\\Un"}, Stored{L"F:\\UnWow"}}, 0, L"C:\\Vel",
       kSeparateCopies},
      {"product key empty: its Wow6432Node copy is read",
       {Empty(), Stored{L"D:\\Wow"}, Stored{L"E:\\Un"}, std::nullopt}, 0, L"D:\\Wow", kSeparateCopies},
      {"an empty Wow6432Node copy answers", {Empty(), Empty(), Stored{L"E:\\Un"}, std::nullopt}, 0, L"",
       kSeparateCopies},
      {"product key empty, only the uninstall key otherwise", {Empty(), std::nullopt, Stored{L"E:\\Un"}}, 0,
       L"E:\\Un", kSeparateCopies},
      {"Wow6432Node copy only", {std::nullopt, Stored{L"D:\\Wow"}, std::nullopt, std::nullopt}, 0, L"D:\\Wow"},
      {"only the uninstall key", {std::nullopt, std::nullopt, Stored{L"E:\\Un"}, std::nullopt}, 0, L"E:\\Un"},
      {"only the Wow6432Node uninstall key", {std::nullopt, std::nullopt, std::nullopt, Stored{L"F:\\UnWow"}}, 0,
       L"F:\\UnWow"},
      {"an empty uninstall key answers", {std::nullopt, std::nullopt, Empty(), Stored{L"F:\\UnWow"}}, 0, L"",
       kSeparateCopies},
      {"an empty last source answers", {std::nullopt, std::nullopt, std::nullopt, Empty()}, 0, L""},
      {"nothing recorded", {}, ERROR_FILE_NOT_FOUND, std::nullopt},
      {"130 characters at source 1, a shorter folder at source 3",
       {Stored{chars130}, std::nullopt, Stored{L"E:\\Un"}, std::nullopt}, 0, L"E:\\Un"},
      {"130 characters without terminator at source 1",
       {Unterminated(chars130), std::nullopt, Stored{L"E:\\Un"}, std::nullopt}, 0, L"E:\\Un"},
      {"129 characters fit", {Stored{chars129}, std::nullopt, Stored{L"E:\\Un"}, std::nullopt}, 0, chars129},
      {"129 characters without terminator come back terminated",
       {Unterminated(chars129), std::nullopt, std::nullopt, std::nullopt}, 0, chars129},
      {"259 bytes (129 characters and half of one) at source 1, a shorter folder at source 3",
       {HalfCharacterMore(chars129), std::nullopt, Stored{L"E:\\Un"}, std::nullopt}, 0, L"E:\\Un"},
      {"259 bytes at the last source", {std::nullopt, std::nullopt, std::nullopt, HalfCharacterMore(chars129)},
       ERROR_MORE_DATA, std::nullopt},
      {"257 bytes: 128 characters and the half one, terminated",
       {HalfCharacterMore(std::wstring(128, L'b'))}, 0, std::wstring(128, L'b') + L"z"},
      {"too long at source 1 and nothing else: the last status", {Stored{too_long}}, ERROR_FILE_NOT_FOUND,
       std::nullopt},
      {"too long at the last source", {std::nullopt, std::nullopt, std::nullopt, Stored{too_long}}, ERROR_MORE_DATA,
       std::nullopt},
      {"a trailing backslash is kept", {Stored{L"C:\\Vel\\"}}, 0, L"C:\\Vel\\"},
      {"REG_EXPAND_SZ comes back unexpanded", {Stored{L"%ProgramFiles%\\Vel", Stored::kExpand}}, 0,
       L"%ProgramFiles%\\Vel"},
      {"a short folder stored without terminator", {Unterminated(L"C:\\Vel")}, 0, L"C:\\Vel"},
  };
}

// Unlike the folder lookup, this one passes over an empty value at the uninstall key and goes on
// to the copy; an empty copy is the answer.
std::vector<LookupCase> VersionCases() {
  // 130 characters and a terminator are 262 bytes, just over the limit.
  const std::wstring too_long(130, L'v');
  // The product key's slot holds a DisplayVersion the lookup must not take.
  const Stored product = Stored{L"0.product"};
  // Rows that expect ERROR_FILE_NOT_FOUND from a missing copy are marked too. Where the copy is
  // the same key, the too-long value would be met again there and the status would be
  // ERROR_MORE_DATA.
  return {
      {"uninstall key", {product, std::nullopt, Stored{L"1.2.3"}, Stored{L"9.9"}}, 0, L"1.2.3", kSeparateCopies},
      {"uninstall key empty: its Wow6432Node copy", {product, std::nullopt, Empty(), Stored{L"2.0"}}, 0, L"2.0",
       kSeparateCopies},
      {"Wow6432Node copy only", {product, std::nullopt, std::nullopt, Stored{L"2.0"}}, 0, L"2.0"},
      {"uninstall key only", {product, std::nullopt, Stored{L"2.1"}, std::nullopt}, 0, L"2.1"},
      {"both empty: the copy answers", {product, std::nullopt, Empty(), Empty()}, 0, L"", kSeparateCopies},
      {"empty and no copy: the copy's status", {product, std::nullopt, Empty(), std::nullopt}, ERROR_FILE_NOT_FOUND,
       std::nullopt, kSeparateCopies},
      {"nothing recorded", {product}, ERROR_FILE_NOT_FOUND, std::nullopt},
      {"too long, then the copy", {product, std::nullopt, Stored{too_long}, Stored{L"2.0"}}, 0, L"2.0",
       kSeparateCopies},
      {"too long and no copy", {product, std::nullopt, Stored{too_long}, std::nullopt}, ERROR_FILE_NOT_FOUND,
       std::nullopt, kSeparateCopies},
      {"too long at the copy", {product, std::nullopt, std::nullopt, Stored{too_long}}, ERROR_MORE_DATA,
       std::nullopt},
      {"259 bytes at the uninstall key, then the copy",
       {product, std::nullopt, HalfCharacterMore(std::wstring(129, L'v')), Stored{L"2.0"}}, 0, L"2.0",
       kSeparateCopies},
      {"259 bytes at the copy", {product, std::nullopt, std::nullopt, HalfCharacterMore(std::wstring(129, L'v'))},
       ERROR_MORE_DATA, std::nullopt},
  };
}

class InstallFolder : public ProductKeysTest {};

// Runs the rows that hold on 32-bit and 64-bit Windows alike; the marked rows have a test of their
// own below.
TEST_F(InstallFolder, SourcesAreTriedInOrder) {
  for (const auto& c : FolderCases()) {
    if (!c.separate_copies) CheckLookup(c, kFolderValues, velGetTargetDir);
  }
}

TEST_F(InstallFolder, VersionSourcesAreTriedInOrder) {
  for (const auto& c : VersionCases()) {
    if (!c.separate_copies) CheckLookup(c, kVersionValues, velGetVELVersion);
  }
}

// Kept apart so that the skip on 64-bit Windows is reported by name, and does not hide the rows
// that can run there.
TEST_F(InstallFolder, CasesThatNeedTheWow6432NodeCopiesApart) {
  if (IsWow64()) {
    GTEST_SKIP() << "on 64-bit Windows the 32-bit library's key and its Wow6432Node copy are one key";
  }
  for (const auto& c : FolderCases()) {
    if (c.separate_copies) CheckLookup(c, kFolderValues, velGetTargetDir);
  }
  for (const auto& c : VersionCases()) {
    if (c.separate_copies) CheckLookup(c, kVersionValues, velGetVELVersion);
  }
}

TEST_F(InstallFolder, ReadsTheLibrarysViewOfTheRealMachineKeys) {
  Buffer buffer;
  // The lower-ranking source is stored first, so the second half of the test shows the product key
  // taking over while this value is still in place.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", L"C:\\Un"), ERROR_SUCCESS);
  EXPECT_EQ(velGetTargetDir(buffer.chars), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer.chars), L"C:\\Un");
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation", L"C:\\Vel"), ERROR_SUCCESS);
  EXPECT_EQ(velGetTargetDir(buffer.chars), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer.chars), L"C:\\Vel");
  if (IsWow64()) {
    // The 64-bit view's keys are not the 32-bit library's.
    ResetProductKeys();
    // Written to the 64-bit view on purpose: the 32-bit library must not find it there and must
    // report that nothing is recorded.
    ASSERT_EQ(WriteString64(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation", L"C:\\64"), ERROR_SUCCESS);
    // A new buffer is needed, as the one above already holds text from the earlier calls.
    Buffer untouched;
    EXPECT_EQ(velGetTargetDir(untouched.chars), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(untouched.Untouched());
  }
}

TEST_F(InstallFolder, NullBufferIsAnInvalidParameter) {
  // Both lookups get a value to find first. With nothing recorded, a call that overlooked the null
  // pointer could end in ERROR_FILE_NOT_FOUND and never try to write.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation", L"C:\\Vel"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L"1.0"), ERROR_SUCCESS);
  EXPECT_EQ(velGetTargetDir(nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(velGetVELVersion(nullptr), ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------------------
// The on-screen program

class OnScreenProgram : public ProductKeysTest {
 protected:
  void RecordFolder(const std::wstring& folder) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation", folder), ERROR_SUCCESS);
  }
  // GoogleTest builds a new fixture object for each test, so the tests do not share a folder or
  // the files placed in it.
  TempDir dir_;
};

// One recorded folder is taken through the states its program file can be in: missing, a
// directory, a file, a read-only file, and finally no longer recorded.
TEST_F(OnScreenProgram, PresentOnlyWhenTheFileIsInTheInstallFolder) {
  RecordFolder(dir_.path());
  EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << "no file";
  // A check for mere existence of the path would accept this directory; the library has to tell a
  // file from a folder.
  ASSERT_TRUE(::CreateDirectoryW((dir_.path() + L"\\VelOv.exe").c_str(), nullptr));
  EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << "a folder of that name";
  // The directory must go first, because a file cannot be created under a name that a directory
  // still holds.
  ASSERT_TRUE(::RemoveDirectoryW((dir_.path() + L"\\VelOv.exe").c_str()));
  // Two bytes are enough for a TRUE answer, so the file need not be a program that can run.
  ASSERT_TRUE(WriteFileBytes(dir_.path() + L"\\VelOv.exe", "MZ"));
  // Taken right before the call, so that the comparison after it covers nothing but that call's
  // handles.
  const size_t handles = CountOwnHandles();
  EXPECT_EQ(velIsUIApplicationSupported(), TRUE) << "file present";
  EXPECT_EQ(CountOwnHandles(), handles) << "the file is closed again";
  // A read-only file is present as well: nothing is asked of it but that it exists.
  ASSERT_TRUE(::SetFileAttributesW((dir_.path() + L"\\VelOv.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(velIsUIApplicationSupported(), TRUE) << "read-only file";
  // The file stays on disk, so the FALSE that follows can come only from the missing record.
  ResetProductKeys();
  EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << "the folder is no longer recorded";
}

TEST_F(OnScreenProgram, NoInstallFolderNeverLooksAtTheCurrentDrivesRoot) {
  // A bare "\VelOv.exe" would name the root of the current drive.
  wchar_t previous[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  // Makes the drive of the temporary folder the current one, the drive on which a bare \VelOv.exe
  // would be looked up.
  ASSERT_TRUE(::SetCurrentDirectoryW(dir_.path().c_str()));
  // The first two characters are the drive, such as "C:", which gives C:\VelOv.exe.
  const std::wstring root_file = dir_.path().substr(0, 2) + L"\\VelOv.exe";
  // A file already at the root is neither overwritten nor deleted later: the && skips the write,
  // planted stays false, and the deletion below depends on it.
  const bool planted = !FileExists(root_file) && WriteFileBytes(root_file, "MZ");
  EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << "no folder recorded";
  // An empty folder at the product key is passed over; an empty one at the
  // Wow6432Node copy answers, and is no folder either.
  ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstalledLocation", REG_SZ, L"x", 0), ERROR_SUCCESS);
  EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << "empty folder";
  if (planted) ::DeleteFileW(root_file.c_str());
  ::SetCurrentDirectoryW(previous);
  // Without the planted file the FALSE answers above would prove nothing, so a failed placement is
  // reported as a failure and not passed over.
  EXPECT_TRUE(planted) << "could not place " << Narrow(root_file) << " for the case";
}

TEST_F(OnScreenProgram, AFolderThatIsNotAbsoluteIsNoFolder) {
  // The program is there under the current directory, and on the current
  // drive's root folder of that name: a relative folder or one rooted only
  // on the current drive would find it.
  ASSERT_TRUE(::CreateDirectoryW((dir_.path() + L"\\Vel").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(dir_.path() + L"\\Vel\\VelOv.exe", "MZ"));
  // Has to be in force before the loop: "Vel" and ".\Vel" reach the planted program only through
  // this current directory.
  const ScopedCurrentDirectory cwd(dir_.path());
  ASSERT_TRUE(cwd.ok());
  // Dropping the drive turns C:\Temp\x into \Temp\x\Vel, which Windows completes with the current
  // drive.
  const std::wstring drive_relative = dir_.path().substr(2) + L"\\Vel";  // "\...\Vel", without the drive
  for (const std::wstring& folder : {std::wstring(L"Vel"), std::wstring(L".\\Vel"), drive_relative}) {
    RecordFolder(folder);
    EXPECT_EQ(velIsUIApplicationSupported(), FALSE) << Narrow(folder);
  }
  // The control case: the program is found once the folder is absolute, so the refusals above were
  // about the form of the folder and not about a missing file.
  RecordFolder(dir_.path() + L"\\Vel");
  EXPECT_EQ(velIsUIApplicationSupported(), TRUE) << "the same folder, absolute";
  RecordFolder(dir_.path() + L"\\Vel\\");
  EXPECT_EQ(velIsUIApplicationSupported(), TRUE) << "with a trailing backslash";
}

// A client may bind to these exports by number instead of name, so renumbering one would send it
// to another function without any load error.
TEST(HostExports, OrdinalsNameTheSameFunctions) {
  // Finds a module that is already loaded and adds no reference, so there is nothing to free.
  HMODULE dll = ::GetModuleHandleW(L"VELSERVICE.dll");
  ASSERT_NE(dll, nullptr);
  const struct {
    WORD ordinal;
    const char* name;
  } exports[] = {{21, "velGetTargetDir"}, {25, "velGetVELVersion"}, {26, "velIsUIApplicationSupported"}};
  for (const auto& e : exports) {
    // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, the form in which
    // GetProcAddress takes a number.
    const FARPROC by_ordinal = ::GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal));
    ASSERT_NE(by_ordinal, nullptr) << e.name;
    EXPECT_EQ(by_ordinal, ::GetProcAddress(dll, e.name)) << e.name;
  }
}

// ---------------------------------------------------------------------------
// velctl

class VelctlHost : public ProductKeysTest {};

// The uninstall key is the only source filled, so the output has to name that key and not the
// product key tried before it.
TEST_F(VelctlHost, InstallShowsTheFolderItsSourceTheVersionAndTheOnScreenProgram) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", L"C:\\Vel"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L"1.2.3"), ERROR_SUCCESS);
  const auto plain = Velctl(L"install");
  EXPECT_EQ(plain.exit_code, 0u) << plain.err;
  // The line ending is part of the search, so a longer folder that merely begins with C:\Vel does
  // not pass.
  EXPECT_NE(plain.out.find("Install folder: C:\\Vel\r\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("from the uninstall key: HKLM\\" + Narrow(kUninstallKey)), std::string::npos)
      << plain.out;
  EXPECT_NE(plain.out.find("Version: 1.2.3\r\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("not present"), std::string::npos) << plain.out;
  // Records made without the package: Windows Installer knows no release
  // (the package's own releases are shown by the package's tests).
  EXPECT_NE(plain.out.find("Package: none that Windows Installer knows\r\n"), std::string::npos) << plain.out;

  const auto json = VelctlJson(L"install");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_EQ(json.json["status"], Status(0));
  EXPECT_EQ(json.json["folder"], "C:\\Vel");
  // Sources are counted from 1 in lookup order: product key, its copy, uninstall key, its copy.
  EXPECT_EQ(json.json["source"]["index"], 3);
  EXPECT_EQ(json.json["versionStatus"], Status(0));
  EXPECT_EQ(json.json["version"], "1.2.3");
  EXPECT_EQ(json.json["onScreenProgram"], false);
  // No packages is an empty array and not null, so a script can loop over it without a special
  // case.
  EXPECT_TRUE(json.json["packages"].is_array() && json.json["packages"].empty()) << json.out;
}

// A missing folder makes the command fail with exit code 1, yet both the text and the JSON still
// come out in full. The status 2 in them is ERROR_FILE_NOT_FOUND.
TEST_F(VelctlHost, InstallWithNothingRecordedSaysSoAndFails) {
  const auto plain = Velctl(L"install");
  EXPECT_EQ(plain.exit_code, 1u);
  EXPECT_NE(plain.out.find("No install folder is recorded (registry status 2)."), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("No version is recorded (registry status 2)."), std::string::npos) << plain.out;
  const auto json = VelctlJson(L"install");
  EXPECT_EQ(json.exit_code, 1u);
  EXPECT_EQ(json.json["error"]["code"], 2) << json.out;
  // Absent values are null, which keeps them apart from an empty string, a possible stored answer.
  EXPECT_TRUE(json.json["folder"].is_null() && json.json["source"].is_null() && json.json["version"].is_null())
      << json.out;
  EXPECT_EQ(json.json["versionStatus"], Status(2));
  // A surplus argument gives exit code 2, so a wrong command line can be told from a command that
  // ran and found nothing.
  EXPECT_EQ(Velctl(L"install extra").exit_code, 2u);
}

TEST_F(VelctlHost, PlatformShowsTheFamilyAndWindowsAsTheLibrarySeesThem) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"34be"), ERROR_SUCCESS);
  const auto plain = Velctl(L"platform");
  EXPECT_EQ(plain.exit_code, 0u) << plain.err;
  EXPECT_NE(plain.out.find("Platform family: Hollis\r\n"), std::string::npos) << plain.out;
  // The 10 in brackets is the value that JSON gives as windows.os, not the reported version. The
  // search ends after "6.", so the minor version is left open.
  EXPECT_NE(plain.out.find("Windows: Windows Vista or later (10), reported as 6."), std::string::npos) << plain.out;
  // The bracketed 2 is the number that JSON gives as windows.osType.
  EXPECT_NE(plain.out.find("Edition: Professional (2)"), std::string::npos) << plain.out;

  const auto json = VelctlJson(L"platform");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_EQ(json.json["family"], "Hollis");
  EXPECT_EQ(json.json["hollis"], true);
  EXPECT_EQ(json.json["falun"], false);
  EXPECT_EQ(json.json["grevik"], false);
  EXPECT_EQ(json.json["windows"]["os"], 10);
  EXPECT_EQ(json.json["windows"]["generation"], "Windows Vista or later");
  EXPECT_EQ(json.json["windows"]["osType"], 2);
  EXPECT_EQ(json.json["windows"]["edition"], "Professional");
  ResetProductKeys();
  // Without the SystemID value the family is null, which shows that the name above came from the
  // registry and is no default.
  EXPECT_TRUE(VelctlJson(L"platform").json["family"].is_null());
}

} // namespace
} // namespace vel::test
