// The doctor's tests' installation: the sample product installed into a
// temporary install folder, and velctl run on it.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge_fixture.h"
#include "vel_test.h"

namespace vel::test {

inline const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";
inline const std::wstring kUninstall =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
inline const std::vector<std::wstring> kProductLibraries = {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL",
                                                            L"RIMOPS.DLL", L"hidops.dll",  L"CRVOPS.DLL"};

inline std::wstring ActionKey(DWORD id) { return kProduct + L"\\Schemes\\Default\\" + std::to_wstring(id); }

// A library built by the test tree whose load fails one way
// (tests/actions/fakes/loader).
inline std::wstring Loader(const wchar_t* name) { return L"fakes\\loader\\" + std::wstring(name); }

// A library placed in the install folder with what it needs beside it, and
// the doctor's words for its fault after the library's path.
struct LoadFailure {
  std::vector<std::pair<std::wstring, std::wstring>> files;  // built file, name in the install folder
  const wchar_t* library;
  std::string words;  // after the library's path
};

// The fault of one of the loader's libraries (ChainOps.dll, WideOps.dll,
// NameOps.dll, OrdinalOps.dll, ForwardOps.dll, PosixOps.dll) in the install
// folder folder.
inline LoadFailure LoadFailureOf(const std::wstring& library, const std::string& folder) {
  const LoadFailure failures[] = {
      {{{Loader(L"ChainOps.dll"), L"ChainOps.dll"}, {Loader(L"MidLib.dll"), L"MidLib.dll"}},
       L"ChainOps.dll",
       "needs LeafLib.dll (ChainOps.dll -> MidLib.dll -> LeafLib.dll), which the loader finds neither beside it, "
       "beside the program nor in the system folder: the load fails"},
      {{{Loader(L"WideOps.dll"), L"WideOps.dll"}, {Loader(L"x64\\WideLib.dll"), L"WideLib.dll"}},
       L"WideOps.dll",
       "needs WideLib.dll, and the WideLib.dll the loader finds, " + folder +
           "\\WideLib.dll, is a 64-bit library (built for x64), not a 32-bit one"},
      {{{Loader(L"NameOps.dll"), L"NameOps.dll"}, {Loader(L"ThinLib.dll"), L"ThinLib.dll"}},
       L"NameOps.dll",
       "imports ThinTwo from ThinLib.dll (" + folder +
           "\\ThinLib.dll), which does not export it: Windows refuses the load (error 127)"},
      {{{Loader(L"OrdinalOps.dll"), L"OrdinalOps.dll"}, {Loader(L"ThinLib.dll"), L"ThinLib.dll"}},
       L"OrdinalOps.dll",
       "imports ordinal 3 from ThinLib.dll (" + folder + "\\ThinLib.dll), which does not export it"},
      {{{Loader(L"ForwardOps.dll"), L"ForwardOps.dll"}},
       L"ForwardOps.dll",
       "exports crvDoAction forwarded to GoneLib.crvDoAction, and GoneLib.dll is found neither beside it, beside the "
       "program nor in the system folder: the library's crvDoAction is never found"},
      {{{Loader(L"PosixOps.dll"), L"PosixOps.dll"}},
       L"PosixOps.dll",
       "needs libwinpthread-1.dll, which the loader finds neither beside it, beside the program nor in the system "
       "folder: the load fails"},
  };
  for (const LoadFailure& failure : failures) {
    if (library == failure.library) return failure;
  }
  ADD_FAILURE() << "no load failure of " << Narrow(library);
  return {};
}

// The sample product installed into a temporary install folder: the
// product's registry file imported as an installer would, the install
// folder recorded where it is, the sample libraries under the product's
// names, the stand-in bridge answering as the sample machine.
class Doctor : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    install_ = std::make_unique<TempDir>();
    const std::wstring reg = ExeDir() + L"\\product\\sample-product.reg";
    const auto imported = RunChild(SystemFolder() + L"\\reg.exe", L"import \"" + reg + L"\" /reg:32");
    ASSERT_TRUE(imported.has_value());
    ASSERT_EQ(*imported, 0u) << "reg import " << Narrow(reg);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", Folder()), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kUninstall, L"InstallLocation", Folder()), ERROR_SUCCESS);
    for (const std::wstring& name : kProductLibraries) Place(L"samples\\SampleOps.dll", name);
    Place(L"samples\\KeyPush.dll", L"KeyPush.dll");
    Place(L"VelOv.exe", L"VelOv.exe");
    SetReply(kKeyTable, Bytes("a901 08e0 ffff 6d20 3101 00"));
  }
  void TearDown() override {
    install_.reset();
    BridgeTest::TearDown();
  }

 public:
  const std::wstring& Folder() const { return install_->path(); }
  std::wstring InFolder(const std::wstring& name) const { return Folder() + L"\\" + name; }
  void Place(const std::wstring& built, const std::wstring& name) const {
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\" + built).c_str(), InFolder(name).c_str(), FALSE)) << Narrow(name);
  }

  static ChildResult Run(const std::wstring& arguments) { return Velctl(arguments); }

 private:
  std::unique_ptr<TempDir> install_;
};

}  // namespace vel::test
