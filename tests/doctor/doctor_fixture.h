// The doctor's tests' installation: the sample product installed into a
// temporary install folder, and velctl run on it.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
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
