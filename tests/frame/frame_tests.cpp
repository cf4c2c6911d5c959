// VELSERVICE.dll as a file and a module: format, exports, resources, COM
// self-registration and start-up. The DLL is loaded and unloaded by the
// cases themselves, so that each load runs the start-up steps afresh.
#include <windows.h>
#include <olectl.h>
#include <oleauto.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "../store/store_test.h"
#include "exports.h"
#include "pe/pe_file.h"
#include "vel_test.h"

namespace vel::test {
namespace {

// Checks the library at DllPath() in two ways: its bytes are parsed as a PE file, and a scoped
// Loaded object maps it so that its exports and resources can be used. The expected ordinals,
// names and string ids sit in tables, and several cases compare them in both directions, so an
// addition to the DLL fails as a removal does. The registration and start-up cases also share
// machine state: the classes root, the Software\crvLog settings and the common log folder.
// Start-up runs inside LoadLibraryW, so a case must put that state in place before it constructs
// Loaded. The fixtures clear it around each case.
std::wstring DllPath() { return ExeDir() + L"\\VELSERVICE.dll"; }

// The DLL's file as the one library-file reader sees it.
velctl::pe::PeFile DllFile() { return velctl::pe::ReadPeFile(ReadFileBytes(DllPath()).value_or("")); }

// One load of the DLL, released at the end of the scope.
class Loaded {
 public:
  // A failed load is not reported here: module_ stays null, so a case has to check get() before it
  // relies on the module.
  Loaded() : module_(::LoadLibraryW(DllPath().c_str())) {}
  ~Loaded() {
    if (module_) ::FreeLibrary(module_);
  }
  // Each object owns one reference to the module. A copy would release the same reference a second
  // time and could unmap the DLL while another object still uses it.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  HMODULE get() const { return module_; }
  template <typename F>
  F Get(const char* name) const {
    // Gives null when the export is absent. Nothing checks F against the real function, so the
    // caller must spell the calling convention and parameters correctly. The pointer is valid only
    // while this load lasts. The step through void* avoids a warning about casting between unlike
    // function types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// ---------------------------------------------------------------------------
// The file

TEST(Image, IsPe32ForI386AndImportsOnlySystemDlls) {
  const velctl::pe::PeFile image = DllFile();
  ASSERT_EQ(image.layout, velctl::pe::Layout::kPe32);
  EXPECT_EQ(image.machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_TRUE(image.characteristics & IMAGE_FILE_DLL);
  EXPECT_FALSE(image.cut);
  ASSERT_EQ(image.import_table, velctl::pe::Table::kRead);

  wchar_t system_dir[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system_dir, MAX_PATH), 0u);
  ASSERT_FALSE(image.imports.empty());
  for (const auto& import : image.imports) {
    const std::string& name = import.library;
    std::string lower = name;
    // Lower-casing makes the prefix test below ignore case. The lambda takes unsigned char because
    // tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // rfind with start 0 can match only at the beginning: "libstdc++-6.dll" gives 0 and fails,
    // while "kernel32.dll" gives npos and passes.
    EXPECT_NE(lower.rfind("lib", 0), 0u) << name << " is a toolchain runtime, not a system DLL";
    const std::wstring path = std::wstring(system_dir) + L"\\" + std::wstring(name.begin(), name.end());
    EXPECT_TRUE(FileExists(path)) << name << " is not in the system folder";
  }
}

TEST(Exports, EveryExportHasItsFixedOrdinal) {
  const velctl::pe::PeFile image = DllFile();
  ASSERT_EQ(image.export_table, velctl::pe::Table::kRead);
  std::map<std::string, unsigned> fixed;
  // kExportTable may hold names that the DLL does not export, so this map only answers which
  // ordinal a name must have. Whether the right names are present is settled by the set comparison
  // at the end.
  for (const auto& e : kExportTable) fixed[e.name] = e.ordinal;
  for (const auto& e : image.exports) {
    ASSERT_FALSE(e.name.empty()) << "ordinal " << e.ordinal << " is exported without a name";
    const auto it = fixed.find(e.name);
    ASSERT_NE(it, fixed.end()) << e.name << " is not in the export table";
    EXPECT_EQ(e.ordinal, it->second) << e.name;
  }
  // Exactly the exports that VELSERVICE.def lists.
  std::set<std::string> present;
  for (const auto& e : image.exports) present.insert(e.name);
  // Comparing whole sets catches both a listed name that is missing from the DLL and an exported
  // name that is not listed.
  EXPECT_EQ(present, std::set<std::string>(std::begin(kDefExports), std::end(kDefExports)));
}

TEST(Exports, OrdinalAndNameGiveTheSameFunction) {
  Loaded dll;
  ASSERT_NE(dll.get(), nullptr);
  int resolved = 0;
  for (const auto& e : kExportTable) {
    FARPROC by_name = ::GetProcAddress(dll.get(), e.name);
    // MAKEINTRESOURCEA puts the ordinal in the low word of a pointer whose high word is zero,
    // which is how GetProcAddress tells an ordinal from a name.
    FARPROC by_ordinal = ::GetProcAddress(dll.get(), MAKEINTRESOURCEA(e.ordinal));
    EXPECT_EQ(by_name, by_ordinal) << e.name << " @" << e.ordinal;
    if (by_name != nullptr) ++resolved;
  }
  // A table entry that is not exported gives null both ways and passes the comparison above. This
  // count keeps the case from passing when lookups fail: as many names must resolve as kDefExports
  // lists.
  EXPECT_EQ(resolved, static_cast<int>(std::size(kDefExports)));
}

// A program may load and unload the library as often as it likes: nothing of
// its start-up (its own or its runtime's) stays behind.
class Module : public ProductKeysTest {};

TEST_F(Module, LoadingAndUnloadingLeavesNoHandleBehind) {
  { Loaded first; }  // brings in the system DLLs it imports once
  // The baseline is taken after one complete load and unload, so handles that the system DLLs keep
  // from their first use are not counted against the library.
  const size_t before = CountOwnHandles();
  // Repeating the load makes a leak add up: one handle lost per load would end at before + 5.
  for (int i = 0; i < 5; ++i) {
    Loaded dll;
    ASSERT_NE(dll.get(), nullptr);
  }
  EXPECT_EQ(CountOwnHandles(), before);
}

// A press takes a thread slot for its nesting count; unloading gives it
// back, so that loading and unloading the library again and again uses up
// none of the process's slots.
TEST_F(Module, UnloadingGivesBackThePressesThreadSlot) {
  // The case relies on TlsAlloc handing out the lowest free index. If that is 7, the press takes
  // 7, the probe inside the loop gets a higher one, and after the last unload the probe must get 7
  // again.
  const DWORD free_slot = ::TlsAlloc();
  ASSERT_NE(free_slot, TLS_OUT_OF_INDEXES);
  ::TlsFree(free_slot);  // the lowest free slot: the next one taken
  for (int i = 0; i < 3; ++i) {
    Loaded dll;
    ASSERT_NE(dll.get(), nullptr);
    // decltype takes only the type from the declaration, so the call goes to the loaded DLL and
    // not to a copy linked into the test program.
    const auto exec = dll.Get<decltype(&crvExecAction)>("crvExecAction");
    ASSERT_NE(exec, nullptr);
    exec(PadButtonData{999, 0});  // an action without a record: nothing is loaded
    // The probe's own slot is freed at once, otherwise the probe itself would shift the indexes of
    // the following rounds.
    const DWORD taken = ::TlsAlloc();
    EXPECT_NE(taken, free_slot) << "the press holds the slot while the library is loaded";
    ::TlsFree(taken);
  }
  // This is the check that finds a lost slot. Had any round kept index 7, the later rounds would
  // still see a different index and pass, but 7 would not be free here.
  const DWORD after = ::TlsAlloc();
  EXPECT_EQ(after, free_slot);
  ::TlsFree(after);
}

// ---------------------------------------------------------------------------
// The string table

constexpr unsigned kStringIds[] = {2, 3, 4, 5, 7, 100, 101, 685, 686, 687, 692, 693, 4016, 5027, 5028};
// Used in both directions: each of these languages must have the strings, and no other language
// may appear in their blocks. A language added to the resources must be added here too.
constexpr LANGID kLanguages[] = {1025, 1028, 1029, 1030, 1031, 1032, 1033, 1035, 1036, 1037,
                                 1038, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1049, 1051,
                                 1053, 1055, 1060, 2052, 2058, 2070, 3082, 5121};
constexpr LANGID kEnglish = 1033;
constexpr LANGID kItalian = 1040;

// String id of one language, read from the resource itself; nullopt when absent.
std::optional<std::wstring> ResourceString(HMODULE module, unsigned id, LANGID language) {
  // String resources are stored in blocks of 16, numbered from 1. Id 687 is in block 687 / 16 + 1
  // = 43 at place 687 % 16 = 15; id 100 is in block 7 at place 4.
  HRSRC found = ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  if (found == nullptr) return std::nullopt;
  const auto* p = static_cast<const WCHAR*>(::LockResource(::LoadResource(module, found)));
  if (p == nullptr) return std::nullopt;
  // Each place holds a length word followed by that many characters, with no terminator. Skipping
  // a place therefore means moving by one plus its length, and an empty place moves by one.
  for (unsigned i = 0; i < id % 16; ++i) p += 1 + *p;
  // An unused place has length 0, so a string missing from an existing block is reported like a
  // missing block.
  if (*p == 0) return std::nullopt;
  return std::wstring(p + 1, *p);
}

TEST(StringTable, EveryLanguageHasEveryStringExceptItalianMedia) {
  Loaded dll;
  ASSERT_NE(dll.get(), nullptr);
  for (LANGID language : kLanguages) {
    for (unsigned id : kStringIds) {
      const bool italian_gap = language == kItalian && (id == 692 || id == 693);
      const auto text = ResourceString(dll.get(), id, language);
      // The equality works both ways: the two Italian strings must be absent, so supplying them
      // fails this case until italian_gap is changed.
      EXPECT_EQ(text.has_value(), !italian_gap) << "language " << language << " string " << id;
    }
  }
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  // param carries the address of the caller's set. Returning TRUE keeps the enumeration going;
  // FALSE would stop it after the first language.
  reinterpret_cast<std::set<LANGID>*>(param)->insert(language);
  return TRUE;
}

TEST(StringTable, HasNoOtherLanguage) {
  Loaded dll;
  ASSERT_NE(dll.get(), nullptr);
  std::set<LANGID> found;
  // Ids 2 to 7 share block 1, so some blocks are enumerated more than once; the set absorbs the
  // repeats. It is also a union over the blocks, so Italian is found even if it has no block for
  // 692 and 693.
  for (unsigned id : kStringIds) {
    ::EnumResourceLanguagesW(dll.get(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&found));
  }
  EXPECT_EQ(found, std::set<LANGID>(std::begin(kLanguages), std::end(kLanguages)));
}

TEST(StringTable, EnglishTexts) {
  Loaded dll;
  const std::pair<unsigned, const wchar_t*> cases[] = {
      {2, L"Adjust Corvane Vel Properties"},
      {3, L"Hide Icon"},
      {4, L"On"},
      {5, L"Off"},
      {7, L"Vel fails to get current settings for %s"},
      {100, L"VELCTRL"},
      {101, L"Corvane Vel"},
      {685, L"Turn Presentation On"},
      {686, L"Turn Presentation Off"},
      {687, L"Launch %s"},
      {692, L"Turn Media On"},
      {693, L"Turn Media Off"},
      {4016, L"Desktop Zoom"},
      {5027, L"Turn Ambient Light Sensor On"},
      {5028, L"Turn Ambient Light Sensor Off"},
  };
  for (const auto& [id, text] : cases) {
    EXPECT_EQ(ResourceString(dll.get(), id, kEnglish).value_or(L"<none>"), text) << id;
  }
}

TEST(StringTable, OtherLanguagesAreTranslatedAndKeepTheirPlaceholders) {
  Loaded dll;
  for (LANGID language : kLanguages) {
    if (language == kEnglish) continue;
    for (unsigned id : kStringIds) {
      const auto text = ResourceString(dll.get(), id, language);
      // Gaps are judged by EveryLanguageHasEveryStringExceptItalianMedia, so an absent text is
      // passed over here.
      if (!text) continue;
      const std::wstring english = *ResourceString(dll.get(), id, kEnglish);
      if (id == 100 || id == 101) {
        EXPECT_EQ(*text, english) << "names stay as they are: language " << language << " string " << id;
        continue;
      }
      if (id != 4 && id != 5 && id != 4016 && id != 692 && id != 693) {
        // On, Off, Desktop Zoom and Media can coincide with English in a few languages.
        EXPECT_NE(*text, english) << "language " << language << " string " << id << " is not translated";
      }
      const bool placeholder = id == 7 || id == 687;
      const size_t first = text->find(L"%s");
      // The left side is true only for exactly one "%s": one must be found, and the search that
      // starts just after it must find none.
      EXPECT_EQ(first != std::wstring::npos && text->find(L"%s", first + 1) == std::wstring::npos, placeholder)
          << "language " << language << " string " << id;
      // Texts without a placeholder may not contain a percent sign of any kind, so a stray "%d"
      // fails as well.
      EXPECT_EQ(text->find(L'%') == std::wstring::npos, !placeholder) << "language " << language << " string " << id;
    }
  }
}

TEST(StringTable, SampleTranslations) {
  Loaded dll;
  EXPECT_EQ(ResourceString(dll.get(), 3, 1029).value_or(L""), L"Skr\u00fdt ikonu");  // Czech
  EXPECT_EQ(ResourceString(dll.get(), 3, 1041).value_or(L""), L"\u30a2\u30a4\u30b3\u30f3\u3092\u96a0\u3059");
  // The placeholder comes first here and last in the English "Launch %s": a translation may move
  // it but not drop it.
  EXPECT_EQ(ResourceString(dll.get(), 687, 1031).value_or(L""), L"%s starten");  // German
}

TEST(VUtilGetString, LoadsTheInterfaceLanguagesText) {
  Loaded dll;
  auto get = dll.Get<int(WINAPI*)(UINT, LPWSTR)>("VUtilGetString");
  ASSERT_NE(get, nullptr);
  // Wine's interface language here is English (United States).
  ASSERT_EQ(::GetUserDefaultUILanguage(), kEnglish);
  wchar_t buffer[MAX_PATH];
  // The result counts characters without the terminating null: "Corvane Vel" is 7 + 1 + 3 = 11.
  // The export takes no buffer length, so the caller has to provide enough room.
  EXPECT_EQ(get(101, buffer), 11);
  EXPECT_STREQ(buffer, L"Corvane Vel");
  // The text comes back unformatted, so "%s" counts as two of the 40 characters.
  EXPECT_EQ(get(7, buffer), 40);
  EXPECT_STREQ(buffer, L"Vel fails to get current settings for %s");
}

TEST(VUtilGetString, UnknownIdAndNullBufferGiveZero) {
  Loaded dll;
  auto get = dll.Get<int(WINAPI*)(UINT, LPWSTR)>("VUtilGetString");
  wchar_t buffer[MAX_PATH];
  // Id 6 lies in block 1 between the existing ids 5 and 7, so this covers an empty place in a
  // present block. 0xFFFF belongs to block 4096, far beyond the ids listed above.
  EXPECT_EQ(get(6, buffer), 0);
  EXPECT_EQ(get(0xFFFF, buffer), 0);
  EXPECT_EQ(get(101, nullptr), 0);
}

// ---------------------------------------------------------------------------
// crvTest

TEST(CrvTest, WritesTheLivenessTextWithinEightyCharacters) {
  Loaded dll;
  auto test = dll.Get<BOOL(WINAPI*)(LPWSTR)>("crvTest");
  ASSERT_NE(test, nullptr);
  wchar_t buffer[100];
  // The filler makes a write visible. The text takes 38 characters and a terminator; places 39 to
  // 79 are not checked, but a changed value from 80 on means that the function passed its limit.
  std::fill(std::begin(buffer), std::end(buffer), static_cast<wchar_t>(0xBDBD));
  EXPECT_EQ(test(buffer), 1);
  EXPECT_STREQ(buffer, L"A call to VELSERVICE.DLL is successful");
  for (size_t i = 80; i < 100; ++i) EXPECT_EQ(buffer[i], 0xBDBD) << i;
  EXPECT_EQ(test(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Version block, manifest, type library

std::wstring VersionText(const std::vector<BYTE>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  // The block name joins the language and the code page in hexadecimal: 0409 is English (United
  // States) and 04E4 is 1252. It has to agree with the Translation entry, which the version case
  // checks at its end.
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) return L"<none>";
  // The value points into block, so it is copied into the returned string and does not depend on
  // the block's lifetime.
  return static_cast<const wchar_t*>(value);
}

TEST(VersionBlock, NamesTheModuleAndWritesVersionsWithCommaAndSpace) {
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(DllPath().c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(DllPath().c_str(), 0, size, block.data()));
  EXPECT_EQ(VersionText(block, L"FileDescription"), L"VEL Database Handler");
  EXPECT_EQ(VersionText(block, L"InternalName"), L"VELSERVICE.dll");
  EXPECT_EQ(VersionText(block, L"OriginalFilename"), L"VELSERVICE.dll");
  EXPECT_EQ(VersionText(block, L"ProductName"), L"VEL");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  wchar_t expected[64];
  // The expected text is built from the binary version, so a new version number needs no change
  // here. High and low words of 0x00010002 and 0x00030004 would give "1, 2, 3, 4". Both text
  // versions must equal the binary file version.
  swprintf(expected, 64, L"%u, %u, %u, %u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(VersionText(block, L"FileVersion"), expected);
  EXPECT_EQ(VersionText(block, L"ProductVersion"), expected);

  struct Translation {
    WORD language;
    WORD code_page;
  }* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
  EXPECT_EQ(translation->language, 0x0409);
  EXPECT_EQ(translation->code_page, 1252);
}

TEST(Manifest, AsksForAsInvokerWithoutInterfaceAccess) {
  Loaded dll;
  // Type 24 is RT_MANIFEST, and id 2 is the one that Windows uses for a DLL's own manifest.
  HRSRC found = ::FindResourceW(dll.get(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const char* text = static_cast<const char*>(::LockResource(::LoadResource(dll.get(), found)));
  // Resource data carries no terminating null, so the length must come from SizeofResource.
  const std::string manifest(text, ::SizeofResource(dll.get(), found));
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
}

constexpr GUID kLibId = {0xB5438A6A, 0x5EDD, 0x4A21, {0xB6, 0x57, 0x5A, 0xE5, 0xD8, 0x96, 0xE9, 0x71}};
// This is kLibId in text form; the two must change together, or the registration cases would look
// at and delete another key.
constexpr wchar_t kTypeLibKey[] = L"TypeLib\\{B5438A6A-5EDD-4A21-B657-5AE5D896E971}";

TEST(TypeLibrary, IsAnEmptyLibraryBlockNamedVelservice) {
  Loaded dll;
  EXPECT_NE(::FindResourceExW(dll.get(), L"TYPELIB", MAKEINTRESOURCEW(1), kEnglish), nullptr);
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library without registering it, so this case leaves the registry as it
  // was.
  ASSERT_EQ(::LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, &library), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, kLibId));
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  // The attributes belong to the library object and must go back through it before its release at
  // the end.
  library->ReleaseTLibAttr(attr);
  EXPECT_EQ(library->GetTypeInfoCount(), 0u);
  BSTR name = nullptr;
  // Index -1 asks for the name of the library itself instead of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"VELSERVICE");
  ::SysFreeString(name);
  library->Release();
}

class Registration : public ::testing::Test {
 protected:
  // Deleting first keeps a registration left by an earlier run from making the register case pass;
  // deleting afterwards leaves none behind.
  void SetUp() override { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kTypeLibKey); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kTypeLibKey); }
};

TEST_F(Registration, RegisterRecordsTheTypeLibraryAndUnregisterRemovesIt) {
  Loaded dll;
  auto reg = dll.Get<HRESULT(WINAPI*)()>("DllRegisterServer");
  auto unreg = dll.Get<HRESULT(WINAPI*)()>("DllUnregisterServer");
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  // The path is stored under version 1.0, language 0 and platform win32; the version matches the 1
  // and 0 checked in the type library case.
  const auto path = ReadString(HKEY_CLASSES_ROOT, std::wstring(kTypeLibKey) + L"\\1.0\\0\\win32", nullptr);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(_wcsicmp(path->c_str(), DllPath().c_str()), 0) << Narrow(*path);
  EXPECT_EQ(unreg(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
  // Nothing left to remove.
  EXPECT_EQ(unreg(), SELFREG_E_TYPELIB);
}

TEST_F(Registration, RegisterWhereTheRegistrationCannotBeWrittenGivesTypelibError) {
  Loaded dll;
  auto reg = dll.Get<HRESULT(WINAPI*)()>("DllRegisterServer");
  // Classes rooted in a volatile key: the registration's non-volatile keys cannot be created there.
  FailingRoot classes(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(classes.ok());
  const HRESULT hr = reg();
  // The result is kept and the real classes root put back before anything is checked, so that
  // KeyExists looks at the real root and a failed check cannot leave the replacement in place.
  classes.Restore();
  EXPECT_EQ(hr, SELFREG_E_TYPELIB);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));
}

TEST(ComServer, HasNoClassObjectsAndCanAlwaysUnload) {
  Loaded dll;
  auto get = dll.Get<HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject");
  auto can_unload = dll.Get<HRESULT(WINAPI*)()>("DllCanUnloadNow");
  ASSERT_NE(get, nullptr);
  ASSERT_NE(can_unload, nullptr);
  const CLSID any = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // A non-null start value shows that the function itself clears the pointer when it refuses a
  // class.
  void* object = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(get(any, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(0xdeadbeef);
  // The type library's id is no class id, so it is refused like an unknown one.
  EXPECT_EQ(get(kLibId, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(get(any, IID_IClassFactory, nullptr), E_INVALIDARG);
  EXPECT_EQ(can_unload(), S_OK);
}

// ---------------------------------------------------------------------------
// Start-up: the logging switches and the log file

std::wstring LogFolder() {
  wchar_t common[MAX_PATH];
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  return std::wstring(common) + L"\\crvLog";
}

class StartUp : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    // This is the machine's real common folder, not a temporary one: running these cases deletes a
    // crvLog folder that is already there.
    DeleteTree(LogFolder());
  }
  void TearDown() override {
    DeleteTree(LogFolder());
    ProductKeysTest::TearDown();
  }
};

struct SwitchCase {
  const char* what;
  // When false, no value is written and type and data are ignored.
  bool present;
  DWORD type;
  std::vector<BYTE> data;
  bool prepares_file;
};

TEST_F(StartUp, LogFileIsPreparedExactlyWhenASwitchIsOn) {
  auto dword = [](DWORD v) {
    // The bytes go lowest first, as the registry stores a REG_DWORD: 1 becomes 01 00 00 00, and
    // 0xFFFFFFFC becomes FC FF FF FF, whose two lowest bits are clear.
    return std::vector<BYTE>{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  };
  const SwitchCase cases[] = {
      {"Settings 1 (log on failure)", true, REG_DWORD, dword(1), true},
      {"Settings 2 (always prepare)", true, REG_DWORD, dword(2), true},
      {"Settings 3", true, REG_DWORD, dword(3), true},
      {"Settings 0", true, REG_DWORD, dword(0), false},
      {"Settings absent", false, REG_DWORD, {}, false},
      {"other bits only", true, REG_DWORD, dword(0xFFFFFFFC), false},
      {"4-byte binary value 1", true, REG_BINARY, dword(1), true},
      {"value larger than 4 bytes", true, REG_BINARY, std::vector<BYTE>(8, 0xFF), false},
  };
  for (const auto& c : cases) {
    // Folder and keys are cleared for each row, so that a file prepared by the row before cannot
    // count for this one.
    DeleteTree(LogFolder());
    ResetProductKeys();
    if (c.present) {
      ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", c.type, c.data.data(),
                           static_cast<DWORD>(c.data.size())),
                ERROR_SUCCESS);
    }
    {
      Loaded dll;
      ASSERT_NE(dll.get(), nullptr) << c.what;
      // The load has returned, so start-up is finished. In the 8-byte row every bit is set and
      // still no file may appear: the size of the value decides before its bits do.
      EXPECT_EQ(FileExists(LogFolder() + L"\\VELSERVICE.log"), c.prepares_file) << c.what;
      // With both switches off, not even the folder may be created.
      EXPECT_EQ(FileExists(LogFolder()), c.prepares_file) << c.what;
    }
  }
}

TEST_F(StartUp, AnExistingLogIsEmptiedInItsExistingFolder) {
  ASSERT_TRUE(::CreateDirectoryW(LogFolder().c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(LogFolder() + L"\\VELSERVICE.log", "an earlier run's entries\r\n"));
  // The switch has to be written before the load, because start-up reads it while LoadLibraryW
  // runs.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), ERROR_SUCCESS);
  Loaded dll;
  ASSERT_NE(dll.get(), nullptr);
  // The fallback text tells a deleted log from an emptied one.
  EXPECT_EQ(ReadFileBytes(LogFolder() + L"\\VELSERVICE.log").value_or("<missing>"), "");
}

// The library judges the folder it finds (frame_internal_tests shows every
// owner and entry); here, that its start-up leaves a folder others may
// change alone, as Wine can make one for real.
TEST_F(StartUp, AFolderOthersMayChangeIsNeitherUsedNorEmptied) {
  ASSERT_TRUE(::CreateDirectoryW(LogFolder().c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(LogFolder() + L"\\VELSERVICE.log", "kept\r\n"));
  // The list gives SYSTEM and Administrators full access and Everyone generic write; the last
  // entry is what makes the folder unacceptable. It is set after the log is written, so the setup
  // itself is not affected by it.
  ASSERT_TRUE(SetFolderAccessList(LogFolder(), L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;GW;;;WD)"));
  // Logging is switched on here, so an untouched file shows that the folder was refused and not
  // merely that logging was off.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), ERROR_SUCCESS);
  {
    Loaded dll;
    ASSERT_NE(dll.get(), nullptr);
  }
  EXPECT_EQ(ReadFileBytes(LogFolder() + L"\\VELSERVICE.log").value_or("<missing>"), "kept\r\n");
  // The entry for Everyone is taken away again before the fixture deletes the folder.
  ASSERT_TRUE(SetFolderAccessList(LogFolder(), L"D:(A;;FA;;;SY)(A;;FA;;;BA)"));
}

TEST_F(StartUp, WithLoggingOffAnExistingLogIsLeftAlone) {
  ASSERT_TRUE(::CreateDirectoryW(LogFolder().c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(LogFolder() + L"\\VELSERVICE.log", "kept\r\n"));
  // No Settings value is written before this load; apart from that and the log's text, the setup
  // is that of AnExistingLogIsEmptiedInItsExistingFolder, so the switch explains the different
  // outcome.
  Loaded dll;
  ASSERT_NE(dll.get(), nullptr);
  EXPECT_EQ(ReadFileBytes(LogFolder() + L"\\VELSERVICE.log").value_or("<missing>"), "kept\r\n");
}

} // namespace
} // namespace vel::test
