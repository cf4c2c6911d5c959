// CcrvReg and the two registry exports: real registry operations under Wine.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_patch.h"
#include "store/crv_reg.h"
#include "velservice.h"
#include "vel_test.h"

namespace vel::test {
namespace {

const std::wstring kKey = L"Software\\Corvane\\Corvane Vel\\RegistryTest";

class Registry : public ProductKeysTest {};

// Windows leaves the caller's buffer undefined when a value does not fit
// (ERROR_MORE_DATA), and may have written part of it; Wine writes nothing.
// So that the typed readers' promise (a failed read leaves the buffer as it
// was) is tested here too, the program's import of RegQueryValueExW (CcrvReg
// is built into this program) is pointed at a query that scribbles over the
// whole buffer before it reports ERROR_MORE_DATA.
decltype(&::RegQueryValueExW) g_real_query = nullptr;
LONG WINAPI ScribblingQuery(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  const DWORD capacity = size != nullptr ? *size : 0;
  const LONG status = g_real_query(key, name, reserved, type, data, size);
  if (status == ERROR_MORE_DATA && data != nullptr) std::fill(data, data + capacity, BYTE{0x55});
  return status;
}

class WindowsLikeQuery {
 public:
  WindowsLikeQuery()
      : real_(g_real_query = &::RegQueryValueExW),
        patch_(::GetModuleHandleW(nullptr), "RegQueryValueExW", reinterpret_cast<void*>(&ScribblingQuery)) {}
  bool ok() const { return patch_.ok(); }

 private:
  decltype(&::RegQueryValueExW) real_;
  ImportPatch patch_;
};

TEST_F(Registry, MissingKeyOrValueGivesFileNotFoundAndLeavesNoHandleOpen) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, L"Present", 1), ERROR_SUCCESS);
  const size_t handles = CountOwnHandles();
  DWORD value = 0xdeadbeef;
  CcrvReg missing_value(HKEY_CURRENT_USER, kKey.c_str(), L"Absent");
  EXPECT_EQ(missing_value.crvGet(&value), ERROR_FILE_NOT_FOUND);
  CcrvReg missing_key(HKEY_CURRENT_USER, (kKey + L"\\Nothing").c_str(), L"Present");
  EXPECT_EQ(missing_key.crvGet(&value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value, 0xdeadbeefu) << "a failed read leaves the caller's value as it was";
  CcrvReg present(HKEY_CURRENT_USER, kKey.c_str(), L"Present");
  EXPECT_EQ(present.crvGet(&value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(CountOwnHandles(), handles);
}

TEST_F(Registry, TextLargerThanTheBufferGivesMoreDataAndLeavesTheBufferAsItWas) {
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kKey, L"Text", REG_SZ, L"abcde", 10), ERROR_SUCCESS);
  BYTE buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 0xBD);
  DWORD size = 4;
  const WindowsLikeQuery query;
  ASSERT_TRUE(query.ok());
  CcrvReg reg(HKEY_CURRENT_USER, kKey.c_str(), L"Text");
  EXPECT_EQ(reg.crvGet(&size, buffer), ERROR_MORE_DATA);
  EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](BYTE b) { return b == 0xBD; }));
}

TEST_F(Registry, TextIsStoredWithoutTerminatorAndCutAt260Characters) {
  // 300 characters: the first 260 are stored, as 520 bytes with no terminator.
  const std::wstring long_text(300, L'q');
  CcrvReg reg(HKEY_CURRENT_USER, kKey.c_str(), L"Text");
  ASSERT_EQ(reg.crvSet(long_text.c_str()), ERROR_SUCCESS);
  const auto stored = ReadValue(HKEY_CURRENT_USER, kKey, L"Text");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  ASSERT_EQ(stored->data.size(), 520u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(stored->data.data()), 260), long_text.substr(0, 260));

  // Shorter texts keep every character. (The size passed counts no
  // terminator; when the caller's terminator follows the data, the registry
  // itself stores it too, as Windows NT does.)
  for (size_t length : {259u, 20u, 1u}) {
    const std::wstring text(length, L'r');
    ASSERT_EQ(reg.crvSet(text.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kKey, L"Text"), text) << length;
  }
  ASSERT_EQ(reg.crvSet(L""), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"Text")->data.size(), 0u);
}

TEST_F(Registry, NumberFormTakesAFourByteValueOfAnyType) {
  const DWORD binary = 0x01020304;
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kKey, L"Binary4", REG_BINARY, &binary, 4), ERROR_SUCCESS);
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kKey, L"Binary8", REG_BINARY, "12345678", 8), ERROR_SUCCESS);
  DWORD value = 0;
  CcrvReg four(HKEY_CURRENT_USER, kKey.c_str(), L"Binary4");
  EXPECT_EQ(four.crvGet(&value), ERROR_SUCCESS);
  EXPECT_EQ(value, binary);
  value = 0xdeadbeef;
  {
    const WindowsLikeQuery query;
    ASSERT_TRUE(query.ok());
    CcrvReg eight(HKEY_CURRENT_USER, kKey.c_str(), L"Binary8");
    EXPECT_EQ(eight.crvGet(&value), ERROR_MORE_DATA);
    EXPECT_EQ(value, 0xdeadbeefu);
  }

  CcrvReg number(HKEY_CURRENT_USER, kKey.c_str(), L"Number");
  ASSERT_EQ(number.crvSet(DWORD{42}), ERROR_SUCCESS);
  const auto stored = ReadValue(HKEY_CURRENT_USER, kKey, L"Number");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKey, L"Number"), 42u);
}

TEST_F(Registry, BinaryForms) {
  std::vector<BYTE> forty(40);
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<BYTE>(i + 1);
  CcrvReg reg(HKEY_CURRENT_USER, kKey.c_str(), L"Blob");
  ASSERT_EQ(reg.crvSetBinaryData(forty.data(), 40), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"Blob")->type, static_cast<DWORD>(REG_BINARY));

  DWORD size = 0;
  EXPECT_EQ(reg.crvGetBinaryDataSize(&size), ERROR_SUCCESS);
  EXPECT_EQ(size, 40u);

  // A null buffer reads nothing and reports success.
  EXPECT_EQ(reg.crvGetBinaryData(nullptr, 40), ERROR_SUCCESS);

  std::vector<BYTE> back(44, 0xBD);
  EXPECT_EQ(reg.crvGetBinaryData(back.data(), 44), ERROR_SUCCESS);
  EXPECT_TRUE(std::equal(forty.begin(), forty.end(), back.begin()));
  EXPECT_EQ(back[40], 0xBD);

  std::vector<BYTE> small(8, 0xBD);
  {
    const WindowsLikeQuery query;
    ASSERT_TRUE(query.ok());
    EXPECT_EQ(reg.crvGetBinaryData(small.data(), 8), ERROR_MORE_DATA);
  }
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](BYTE b) { return b == 0xBD; }));

  CcrvReg missing(HKEY_CURRENT_USER, kKey.c_str(), L"NoBlob");
  size = 77;
  EXPECT_EQ(missing.crvGetBinaryDataSize(&size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(size, 77u);
}

TEST_F(Registry, NullValueNameNamesTheDefaultValue) {
  CcrvReg reg(HKEY_CURRENT_USER, kKey.c_str(), nullptr);
  ASSERT_EQ(reg.crvSet(L"default text"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kKey, nullptr), L"default text");
}

TEST_F(Registry, SetRootKeyKeepsPathAndValueName) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, L"Shared", 7), ERROR_SUCCESS);
  CcrvReg reg(HKEY_LOCAL_MACHINE, kKey.c_str(), L"Shared");
  DWORD value = 0;
  ASSERT_EQ(reg.crvGet(&value), ERROR_SUCCESS);
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_EQ(reg.crvSet(value), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKey, L"Shared"), 7u);
}

TEST_F(Registry, KeyPathLongerThan259CharactersIsCut) {
  std::wstring path = L"Software\\Corvane\\Corvane Vel";
  while (path.size() < 300) path += L"\\abcdefghij";
  CcrvReg reg(HKEY_CURRENT_USER, path.c_str(), L"Deep");
  ASSERT_EQ(reg.crvSet(DWORD{5}), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, path.substr(0, 259), L"Deep"), 5u);
}

// The exports, called in the DLL itself.

TEST_F(Registry, SetRegistryExportCreatesEveryMissingParent) {
  auto set = VelExport<decltype(&PadServrSetRegistry)>("PadServrSetRegistry");
  ASSERT_NE(set, nullptr);
  const std::wstring deep = kKey + L"\\a\\b\\c\\d";
  const DWORD value = 9;
  ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey));
  EXPECT_EQ(set(HKEY_CURRENT_USER, deep.c_str(), L"V", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, deep, L"V"), 9u);
}

TEST_F(Registry, GetRegistryExportHandsTheValueOverAsStored) {
  auto get = VelExport<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  ASSERT_NE(get, nullptr);
  // A text stored without its terminator arrives without one. (The data is
  // followed by another character, so the registry adds no terminator.)
  ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kKey, L"Bare", REG_SZ, L"abcX", 6), ERROR_SUCCESS);
  BYTE buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), 0xBD);
  DWORD type = 0;
  // Room for exactly the stored bytes. (Given more room, the registry itself
  // terminates a text that lacks a terminator, as Windows NT does.)
  DWORD size = 6;
  EXPECT_EQ(get(HKEY_CURRENT_USER, kKey.c_str(), L"Bare", &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer), 3), L"abc");
  EXPECT_EQ(buffer[6], 0xBD);
  EXPECT_EQ(buffer[7], 0xBD);

  // Asking for the size only.
  size = 0;
  EXPECT_EQ(get(HKEY_CURRENT_USER, kKey.c_str(), L"Bare", nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);

  size = 4;
  EXPECT_EQ(get(HKEY_CURRENT_USER, kKey.c_str(), L"Bare", nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);

  const size_t handles = CountOwnHandles();
  size = sizeof buffer;
  EXPECT_EQ(get(HKEY_CURRENT_USER, kKey.c_str(), L"Absent", nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(get(HKEY_CURRENT_USER, (kKey + L"\\None").c_str(), L"Bare", nullptr, buffer, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CountOwnHandles(), handles);
}

} // namespace
} // namespace vel::test
