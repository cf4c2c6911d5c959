// The doctor's judgement of a library file, by a table of faults.
#include "doctor/library_file.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

TEST(DoctorRules, LibraryFaults) {
  struct Case {
    const char* name;
    void (*change)(LibraryFile&);
    Role role;
    const wchar_t* fault;  // empty: usable
  };
  const Case cases[] = {
      {"usable", [](LibraryFile&) {}, Role::kActionLibrary, L""},
      {"missing", [](LibraryFile& f) { f.exists = false; }, Role::kActionLibrary, L"is missing"},
      {"a folder", [](LibraryFile& f) { f.exists = false, f.folder = true; }, Role::kActionLibrary, L"is a folder"},
      {"unreadable", [](LibraryFile& f) { f.readable = false; }, Role::kActionLibrary, L"cannot be read"},
      {"no PE image", [](LibraryFile& f) { f.pe.layout = pe::Layout::kNotPe; }, Role::kActionLibrary,
       L"is not a Windows library"},
      {"64-bit", [](LibraryFile& f) { f.pe.layout = pe::Layout::kPe32Plus, f.pe.machine = pe::kMachineAmd64; },
       Role::kActionLibrary, L"another processor than 32-bit x86"},
      {"another machine in a 32-bit image", [](LibraryFile& f) { f.pe.machine = 0x01C4; }, Role::kActionLibrary,
       L"another processor"},
      {"a program", [](LibraryFile& f) { f.pe.dll = false; }, Role::kActionLibrary, L"is a program, not a DLL"},
      {"export table unreadable", [](LibraryFile& f) { f.pe.exports_readable = false; }, Role::kActionLibrary,
       L"export table that cannot be read"},
      {"no crvInitAction",
       [](LibraryFile& f) {
         f.pe.exports = {"crvDoAction", "crvGetActionState"};
       },
       Role::kActionLibrary, L"does not export crvInitAction (a library needs both"},
      {"no crvDoAction", [](LibraryFile& f) { f.pe.exports = {"crvInitAction"}; }, Role::kActionLibrary,
       L"does not export crvDoAction ("},
      {"neither",
       [](LibraryFile& f) {
         f.pe.exports = {"CrvDoAction", "crvinitaction"};
       },
       Role::kActionLibrary, L"does not export crvDoAction and crvInitAction"},
      {"key push", [](LibraryFile& f) { f.pe.exports = {"crvDoActionEx"}; }, Role::kKeyPush, L""},
      {"key push without crvDoActionEx", [](LibraryFile&) {}, Role::kKeyPush, L"does not export crvDoActionEx"},
  };
  for (const Case& c : cases) {
    LibraryFile file = Usable(L"C:\\Vel\\X.dll");
    c.change(file);
    const std::wstring fault = LibraryFault(file, c.role);
    if (c.fault[0] == L'\0') {
      EXPECT_EQ(Narrow(fault), "") << c.name;
    } else {
      EXPECT_NE(fault.find(c.fault), std::wstring::npos) << c.name << ": " << Narrow(fault);
    }
  }
}

}  // namespace
}  // namespace vel::test
