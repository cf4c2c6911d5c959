// The install folder's path rules as decision functions: normalised full
// paths, the one rule that confines a full path to the folder, which
// folders are usable, which record names stay inside, and the path a press
// loads.
#include <string>

#include "host/install_path.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using host::Confined;
using host::InstalledPath;
using host::PathForm;
using host::PathRoot;

// Each row runs through NormalizeFullPath twice, once as wchar_t and once as char16_t. Accepted
// paths must come back with their root kind and canonical text. Refused ones must leave an empty
// string in the buffer, so a caller that misses the verdict still holds no path.
TEST(InstallPath, FullPathsAreNormalisedToTheirRootAndSegments) {
  struct Case {
    const wchar_t* path;
    PathForm form;
    // Compared for kOk rows alone; the kDrive in the refused rows is filler.
    PathRoot root;
    // Expected contents of the output buffer. L"" in the refused rows is a real expectation: the
    // function has to write a terminator even when it refuses.
    const wchar_t* normal;
  };
  const Case cases[] = {
      {L"C:\\Vel\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"c:/Vel/x.dll", PathForm::kOk, PathRoot::kDrive, L"c:\\Vel\\x.dll"},
      {L"C:\\Vel\\\\sub//x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\sub\\x.dll"},
      {L"C:\\Vel\\.\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"C:\\Vel\\sub\\..\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"C:\\Vel\\..\\..\\..\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\x.dll"},
      {L"C:\\Vel\\", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel"},
      {L"C:\\", PathForm::kOk, PathRoot::kDrive, L"C:\\"},
      {L"C:\\Vel\\..", PathForm::kOk, PathRoot::kDrive, L"C:\\"},
      {L"\\\\?\\C:\\Vel\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"\\\\.\\C:\\Vel\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"\\??\\C:\\Vel\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"//?/C:/Vel/x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\Vel\\x.dll"},
      {L"\\\\?\\C:", PathForm::kOk, PathRoot::kDrive, L"C:\\"},
      {L"\\\\srv\\share\\Vel\\x.dll", PathForm::kOk, PathRoot::kUnc, L"\\\\srv\\share\\Vel\\x.dll"},
      {L"//srv/share/x.dll", PathForm::kOk, PathRoot::kUnc, L"\\\\srv\\share\\x.dll"},
      {L"\\\\?\\UNC\\srv\\share\\x.dll", PathForm::kOk, PathRoot::kUnc, L"\\\\srv\\share\\x.dll"},
      {L"\\\\.\\unc\\srv\\share\\x.dll", PathForm::kOk, PathRoot::kUnc, L"\\\\srv\\share\\x.dll"},
      {L"\\\\srv\\share\\..\\other\\x.dll", PathForm::kOk, PathRoot::kUnc, L"\\\\srv\\share\\other\\x.dll"},
      {L"\\\\?\\Volume{1234}\\Vel\\x.dll", PathForm::kOk, PathRoot::kDevice, L"\\\\?\\Volume{1234}\\Vel\\x.dll"},
      {L"\\\\.\\GLOBALROOT\\Device\\x.dll", PathForm::kOk, PathRoot::kDevice, L"\\\\.\\GLOBALROOT\\Device\\x.dll"},
      {L"C:\\PROGRA~2\\Vel\\x.dll", PathForm::kOk, PathRoot::kDrive, L"C:\\PROGRA~2\\Vel\\x.dll"},
      // Not full paths.
      {L"", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"sub\\x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"\\Vel\\x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"C:x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"C:", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"\\\\srv", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"\\\\srv\\", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"\\\\\\share\\x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      {L"\\\\..\\share\\x.dll", PathForm::kNotFull, PathRoot::kDrive, L""},
      // Segments and characters that the system's path rules read differently, or refuse.
      {L"C:\\Vel\\...\\x.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\.. \\x.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\. \\x.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\x.dll:stream", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\D:\\x.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\*.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\x?.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"C:\\Vel\\x\x01.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
      {L"\\\\?\\C:x.dll", PathForm::kMalformed, PathRoot::kDrive, L""},
  };
  for (const Case& c : cases) {
    // Four characters longer than the capacity passed below, as a guard zone behind the limit.
    wchar_t out[MAX_PATH + 4];
    // The filler is not zero, so a missing terminator or a stray write shows up instead of passing
    // as an empty string.
    std::fill(std::begin(out), std::end(out), static_cast<wchar_t>(0xBDBD));
    const host::NormalPath form = host::NormalizeFullPath(c.path, out, MAX_PATH);
    EXPECT_EQ(form.form, c.form) << Narrow(c.path);
    EXPECT_EQ(std::wstring(out), c.normal) << Narrow(c.path);
    // A root kind has meaning only for an accepted path, so refused rows skip this check.
    if (form.form == PathForm::kOk) {
      EXPECT_EQ(form.root, c.root) << Narrow(c.path);
    }
    // Elements 260 to 263 lie past the stated capacity and must still hold the filler, for long
    // and short results alike.
    for (size_t i = MAX_PATH; i < MAX_PATH + 4; ++i) EXPECT_EQ(out[i], static_cast<wchar_t>(0xBDBD)) << Narrow(c.path);
    // The same rule over the other UTF-16 character type.
    const std::wstring wide = c.path;
    // Copied unit by unit, which loses nothing on Windows, where wchar_t is 16 bits wide too.
    const std::u16string native(wide.begin(), wide.end());
    char16_t native_out[MAX_PATH];
    // Just the verdict is compared here; the text was already checked through the wchar_t call.
    EXPECT_EQ(host::NormalizeFullPath(native.c_str(), native_out, MAX_PATH).form, c.form) << Narrow(c.path);
  }
}

// Capacity is counted in characters and includes the terminator. It is measured against the
// normalised result, not against the input.
TEST(InstallPath, ANormalisedPathThatDoesNotFitIsTooLong) {
  // 3 + 300 = 303 characters with nothing to collapse, so the result cannot fit in 260.
  const std::wstring long_path = L"C:\\" + std::wstring(300, L'x');
  wchar_t out[MAX_PATH];
  EXPECT_EQ(host::NormalizeFullPath(long_path.c_str(), out, MAX_PATH).form, PathForm::kTooLong);
  // A path that is too long leaves an empty string, not a truncated path that could name another
  // file.
  EXPECT_STREQ(out, L"");
  // What ".." takes away makes room: only the result must fit.
  const std::wstring fits = L"C:\\Vel\\" + std::wstring(250, L'x') + L"\\..\\x.dll";
  // The input has 7 + 250 + 9 = 266 characters, more than the buffer holds, but the long segment
  // is cancelled by ".." and 12 characters remain. An early check on the input length would break
  // this case.
  EXPECT_EQ(host::NormalizeFullPath(fits.c_str(), out, MAX_PATH).form, PathForm::kOk);
  EXPECT_STREQ(out, L"C:\\Vel\\x.dll");
  EXPECT_EQ(host::NormalizeFullPath(L"C:\\Vel", out, 6).form, PathForm::kTooLong) << "six characters and a terminator";
  // One more element than the call above: 6 characters and the terminator fill the 7 exactly.
  EXPECT_EQ(host::NormalizeFullPath(L"C:\\Vel", out, 7).form, PathForm::kOk);
}

// ConfineToFolder has to normalise both sides before comparing, and the match must end at a
// segment boundary with something left below the folder. Its output is the normalised path, so the
// text that was judged is the very text that gets loaded.
TEST(InstallPath, AFullPathIsInsideOnlyBelowTheWholeFolder) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* path;
    // Outside, no usable folder, not a full path and malformed are separate verdicts, so a caller
    // can tell a bad setup from a bad path.
    Confined verdict;
    const wchar_t* loaded;  // what is loaded: the normalised path
  };
  const wchar_t* const kVel = L"C:\\Program Files\\Corvane\\Vel";
  const Case cases[] = {
      {kVel, L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll"},
      {kVel, L"c:/program files/corvane/vel/sub/HotOps.dll", Confined::kInside,
       L"c:\\program files\\corvane\\vel\\sub\\HotOps.dll"},
      {kVel, L"\\\\?\\C:\\Program Files\\Corvane\\Vel\\HotOps.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll"},
      {kVel, L"\\\\.\\C:\\Program Files\\Corvane\\Vel\\HotOps.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll"},
      {kVel, L"\\??\\C:\\Program Files\\Corvane\\Vel\\HotOps.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll"},
      {kVel, L"C:\\Program Files\\Corvane\\Vel\\sub\\..\\HotOps.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\HotOps.dll"},
      {L"C:\\Program Files\\Corvane\\Vel\\", L"C:\\Program Files\\Corvane\\Vel\\x.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\x.dll"},
      {L"\\\\?\\C:\\Program Files\\Corvane\\Vel", L"C:\\Program Files\\Corvane\\Vel\\x.dll", Confined::kInside,
       L"C:\\Program Files\\Corvane\\Vel\\x.dll"},
      {L"C:/Vel/./", L"C:\\Vel\\x.dll", Confined::kInside, L"C:\\Vel\\x.dll"},
      {L"C:\\", L"C:\\x.dll", Confined::kInside, L"C:\\x.dll"},
      {L"\\\\srv\\share\\Vel", L"\\\\SRV\\Share\\vel\\x.dll", Confined::kInside, L"\\\\SRV\\Share\\vel\\x.dll"},
      {L"\\\\srv\\share\\Vel", L"\\\\?\\UNC\\srv\\share\\Vel\\x.dll", Confined::kInside,
       L"\\\\srv\\share\\Vel\\x.dll"},
      // Outside.
      {L"C:\\Vel", L"C:\\Vel2\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Ve\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel\\", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel\\..\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel\\..\\Vel2\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"\\\\?\\C:\\Vel\\..\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"D:\\Vel\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"\\\\srv\\share\\Vel\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"\\\\127.0.0.1\\C$\\Vel\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"\\\\?\\Volume{1234}\\Vel\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"\\\\.\\GLOBALROOT\\Device\\HarddiskVolume1\\Vel\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel.\\x.dll", Confined::kOutside, L""},
      {L"C:\\Vel", L"C:\\Vel \\x.dll", Confined::kOutside, L""},
      {L"C:\\Program Files\\Vel", L"C:\\PROGRA~1\\Vel\\x.dll", Confined::kOutside, L""},
      {L"\\\\srv\\share\\Vel", L"\\\\srv\\share2\\Vel\\x.dll", Confined::kOutside, L""},
      {L"\\\\srv\\share", L"\\\\srv\\share", Confined::kOutside, L""},
      // Letters beyond ASCII are compared exactly.
      {L"C:\\V\u00c9L", L"C:\\v\u00e9l\\x.dll", Confined::kOutside, L""},
      {L"C:\\V\u00c9L", L"C:\\v\u00c9l\\x.dll", Confined::kInside, L"C:\\v\u00c9l\\x.dll"},
      // No usable folder, or no usable path.
      {L"", L"C:\\Vel\\x.dll", Confined::kNoInstallFolder, L""},
      {L"Vel", L"C:\\Vel\\x.dll", Confined::kNoInstallFolder, L""},
      {L"\\Vel", L"C:\\Vel\\x.dll", Confined::kNoInstallFolder, L""},
      {L"\\\\?\\Volume{1234}\\Vel", L"\\\\?\\Volume{1234}\\Vel\\x.dll", Confined::kNoInstallFolder, L""},
      {L"C:\\Vel\\...", L"C:\\Vel\\x.dll", Confined::kNoInstallFolder, L""},
      {L"C:\\Vel", L"x.dll", Confined::kNotFullPath, L""},
      {L"C:\\Vel", L"\\Vel\\x.dll", Confined::kNotFullPath, L""},
      {L"C:\\Vel", L"C:Vel\\x.dll", Confined::kNotFullPath, L""},
      {L"C:\\Vel", L"C:\\Vel\\...\\x.dll", Confined::kMalformed, L""},
      {L"C:\\Vel", L"C:\\Vel\\x.dll:evil", Confined::kMalformed, L""},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH];
    // Prefilled so that the empty string expected from a refusal must have been written by the
    // call itself.
    std::fill(std::begin(out), std::end(out), static_cast<wchar_t>(0xBDBD));
    EXPECT_EQ(host::ConfineToFolder(c.folder, c.path, out, MAX_PATH), c.verdict)
        << Narrow(c.path) << " in " << Narrow(c.folder);
    // For kInside this is the normalised path in the caller's letter case, not the folder's; for
    // the other verdicts it is empty.
    EXPECT_EQ(std::wstring(out), c.loaded) << Narrow(c.path) << " in " << Narrow(c.folder);
  }
}

// Being a full path is not enough: \\?\Volume{1234}\Vel normalises without error, yet is no usable
// folder because its root is neither a drive nor a share.
TEST(InstallPath, InstallFolderMustBeAFullPathToADriveOrShare) {
  struct Case {
    const wchar_t* folder;
    bool usable;
  };
  // Forms that depend on the process's current drive or directory (\Vel, C:Vel, .\Vel) are
  // refused, as they would name different folders at different times. "1:\Vel" fails because a
  // drive must be a letter. A ".." is accepted here, since C:\Vel\..\Other still resolves to one
  // fixed folder.
  const Case cases[] = {
      {L"C:\\Program Files\\Corvane\\Vel", true},
      {L"d:\\Vel", true},
      {L"C:\\", true},
      {L"C:/Vel", true},
      {L"C:\\Vel\\", true},
      {L"\\\\server\\share", true},
      {L"\\\\server\\share\\Vel", true},
      {L"//server/share/Vel", true},
      {L"\\\\?\\C:\\Vel", true},
      {L"\\\\?\\UNC\\server\\share\\Vel", true},
      {L"C:\\Vel\\..\\Other", true},
      {L"", false},
      {L"Vel", false},
      {L"Program Files\\Vel", false},
      {L".\\Vel", false},
      {L"..\\Vel", false},
      {L"\\Vel", false},
      {L"/Vel", false},
      {L"C:", false},
      {L"C:Vel", false},
      {L"\\\\", false},
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share", false},
      {L"1:\\Vel", false},
      {L"\\\\?\\Volume{1234}\\Vel", false},
      {L"C:\\Vel\\...", false},
      {L"C:\\Vel:stream", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::IsUsableInstallFolder(c.folder), c.usable) << Narrow(c.folder);
  }
  // The cast gives the argument its character type, which a bare nullptr does not carry. A null
  // folder must answer false, not crash.
  EXPECT_FALSE(host::IsUsableInstallFolder(static_cast<const wchar_t*>(nullptr)));
}

// Names are held to a stricter rule than full paths: a ".." segment is refused outright instead of
// being resolved.
TEST(InstallPath, RecordNamesStayInsideTheInstallFolder) {
  struct Case {
    const wchar_t* name;
    bool inside;
  };
  // sub/../x.dll would end up inside, but is refused all the same. Dots within a longer segment
  // are harmless, so a..b.dll and ..x pass, while "..." and ".. " are refused as whole segments. A
  // leading slash of either kind, or a drive prefix even with a digit for its letter, makes the
  // name more than a relative one.
  const Case cases[] = {
      {L"RimOps.dll", true},
      {L"sub\\x.dll", true},
      {L"sub/x.dll", true},
      {L"a\\b\\c\\x.dll", true},
      {L".\\x.dll", true},
      {L"a..b.dll", true},
      {L"sub\\..x\\y.dll", true},
      {L"..\\x.dll", false},
      {L"../x.dll", false},
      {L"sub\\..\\..\\x.dll", false},
      {L"sub\\..", false},
      {L"..", false},
      {L"sub\\...\\x.dll", false},
      {L"sub\\.. \\x.dll", false},
      {L"sub/../x.dll", false},
      {L"\\x.dll", false},
      {L"/x.dll", false},
      {L"\\\\server\\share\\x.dll", false},
      {L"\\\\?\\C:\\x.dll", false},
      {L"//server/x.dll", false},
      {L"C:\\x.dll", false},
      {L"C:x.dll", false},
      {L"c:", false},
      {L"1:x.dll", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::IsNameInsideInstallFolder(c.name), c.inside) << Narrow(c.name);
  }
}

// ComposeInstalledLibraryPath checks the folder and the name by the rules tested above, then joins
// them with one backslash. It does not normalise the folder, whose text comes through as stored.
TEST(InstallPath, InstalledPathIsFolderBackslashNameOrNothing) {
  // Strings are held by value here because two rows are built at run time from the long folder and
  // name.
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring name;
    InstalledPath verdict;
    std::wstring path;
  };
  // Chosen to meet the limit exactly: 129 + 1 backslash + 129 = 259 characters, and the terminator
  // makes 260, which is MAX_PATH.
  const std::wstring long_folder = L"C:\\" + std::wstring(126, L'f');  // 129 characters
  const std::wstring long_name = std::wstring(125, L'n') + L".dll";   // 129 characters
  // A stored trailing backslash gives a doubled one (C:\Vel\\RimOps.dll), and the slash in C:/Vel
  // survives while that in sub/x.dll is turned. Streams, wildcards and segments of dots and spaces
  // are refused as names.
  const Case cases[] = {
      {"plain", L"C:\\Vel", L"RimOps.dll", InstalledPath::kOk, L"C:\\Vel\\RimOps.dll"},
      {"folder kept as stored", L"C:\\Vel\\", L"RimOps.dll", InstalledPath::kOk, L"C:\\Vel\\\\RimOps.dll"},
      {"subfolder, slashes of the name made backslashes", L"C:/Vel", L"sub/x.dll", InstalledPath::kOk,
       L"C:/Vel\\sub\\x.dll"},
      {"UNC share", L"\\\\srv\\share", L"x.dll", InstalledPath::kOk, L"\\\\srv\\share\\x.dll"},
      {"device form of a drive", L"\\\\?\\C:\\Vel", L"x.dll", InstalledPath::kOk, L"\\\\?\\C:\\Vel\\x.dll"},
      {"259 characters fit", long_folder, long_name, InstalledPath::kOk, long_folder + L"\\" + long_name},
      {"260 do not", long_folder, long_name + L"x", InstalledPath::kTooLong, L""},
      {"no folder", L"", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"rooted on the current drive", L"\\Vel", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"relative folder", L"Vel", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"a device folder", L"\\\\?\\Volume{1234}", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"climbing name", L"C:\\Vel", L"..\\RimOps.dll", InstalledPath::kNameRefused, L""},
      {"absolute name", L"C:\\Vel", L"D:\\RimOps.dll", InstalledPath::kNameRefused, L""},
      {"a stream of a file", L"C:\\Vel", L"RimOps.dll:evil", InstalledPath::kNameRefused, L""},
      {"a segment of dots and spaces", L"C:\\Vel", L"sub\\. \\RimOps.dll", InstalledPath::kNameRefused, L""},
      {"a wildcard", L"C:\\Vel", L"Rim*.dll", InstalledPath::kNameRefused, L""},
  };
  for (const Case& c : cases) {
    // Eight guard elements follow the capacity given to the call, so the 260-character row shows
    // whether the length check comes before the write.
    wchar_t out[MAX_PATH + 8];
    std::fill(std::begin(out), std::end(out), static_cast<wchar_t>(0xBDBD));
    EXPECT_EQ(host::ComposeInstalledLibraryPath(c.folder.c_str(), c.name.c_str(), out, MAX_PATH), c.verdict)
        << c.what;
    // Each refusal, kTooLong included, must leave an empty string and no half-joined path.
    EXPECT_EQ(std::wstring(out), c.path) << c.what;
    for (size_t i = MAX_PATH; i < MAX_PATH + 8; ++i) EXPECT_EQ(out[i], static_cast<wchar_t>(0xBDBD)) << c.what;
  }
}

} // namespace
} // namespace vel::test
