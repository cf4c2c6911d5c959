// velctl check-library FILE on real files: the libraries built by the test
// tree whose loads fail one way each (tests/actions/fakes/loader), a cut
// copy, a library exporting decorated names, libraries whose entry points
// are not WINAPI, and usable ones, each in the sample product's install
// folder, a subfolder of it, or outside it. The diagnosis is the doctor's,
// word for word; the exit code is 0 exactly when the library is usable.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "doctor_fixture.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

class CheckLibrary : public Doctor {};

// Each row of the faults an author meets, checked where it stands in the
// install folder: the words after the library's path, and the kind of
// fault in JSON.
TEST_F(CheckLibrary, EachLoadFailureGetsTheDoctorsExactDiagnosis) {
  const std::string folder = Narrow(Folder());
  const std::string sample = ReadFileBytes(ExeDir() + L"\\samples\\SampleOps.dll").value_or("");
  ASSERT_GT(sample.size(), 4096u);
  struct Case {
    const char* name;
    LoadFailure failure;
    const char* fault;
  };
  const Case cases[] = {
      {"A -> B -> C, C missing", LoadFailureOf(L"ChainOps.dll", folder), "missingImport"},
      {"a 64-bit dependency", LoadFailureOf(L"WideOps.dll", folder), "importUnusable"},
      {"a function the dependency lacks", LoadFailureOf(L"NameOps.dll", folder), "importLacks"},
      {"an ordinal the dependency lacks", LoadFailureOf(L"OrdinalOps.dll", folder), "importLacks"},
      {"entry points forwarded to a missing library", LoadFailureOf(L"ForwardOps.dll", folder), "forwardedAway"},
      {"a C++ library importing libwinpthread-1.dll", LoadFailureOf(L"PosixOps.dll", folder), "missingImport"},
      {"decorated names",
       {{{L"fakes\\fake_action_decorated.dll", L"Decorated.dll"}},
        L"Decorated.dll",
        "exports crvDoAction@4 instead of crvDoAction and crvInitAction@4 instead of crvInitAction: the names are "
        "decorated, and the library looks up the plain names"},
       "decorated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [built, name] : c.failure.files) Place(built, name);
    const std::wstring path = InFolder(c.failure.library);
    const auto text = Run(L"check-library \"" + path + L"\"");
    EXPECT_EQ(text.exit_code, 1u) << text.out << text.err;
    EXPECT_TRUE(Has(text.out, Narrow(path) + " is not usable as an action library.\r\n  PROBLEM  " + Narrow(path) +
                                  " " + c.failure.words))
        << text.out;
    EXPECT_TRUE(Has(text.out, "To mend: ")) << text.out;
    const auto json = ParseJsonOutput(Velctl(L"--json check-library \"" + path + L"\""));
    EXPECT_EQ(json.exit_code, 1u);
    EXPECT_EQ(json.json["usable"], false);
    ASSERT_TRUE(json.json["problems"].is_array() && !json.json["problems"].empty()) << json.out;
    EXPECT_EQ(json.json["problems"][0]["fault"], c.fault);
    EXPECT_TRUE(Has(json.json["problems"][0]["text"].get<std::string>(), c.failure.words)) << json.out;
    EXPECT_TRUE(Has(json.json["error"]["message"].get<std::string>(), c.failure.words)) << json.out;
    for (const auto& [built, name] : c.failure.files) ::DeleteFileW(InFolder(name).c_str());
  }
}

// A copy cut short, as an interrupted copy leaves it: outside the install
// folder too, the file alone says it.
TEST_F(CheckLibrary, ACutCopyIsRefusedWhereverItStands) {
  TempDir elsewhere;
  const std::string sample = ReadFileBytes(ExeDir() + L"\\samples\\SampleOps.dll").value_or("");
  const std::wstring path = elsewhere.path() + L"\\SampleOps.dll";
  ASSERT_TRUE(WriteFileBytes(path, sample.substr(0, 4096)));
  const auto text = Run(L"check-library " + path);
  EXPECT_EQ(text.exit_code, 1u);
  EXPECT_TRUE(Has(text.out, Narrow(path) + " is cut short: its sections run past the end of the file (an incomplete "
                                           "copy), and Windows does not load it"))
      << text.out;
  EXPECT_TRUE(Has(text.out, "Libraries it needs: not walked, as the file itself cannot be used.")) << text.out;
  const auto json = ParseJsonOutput(Velctl(L"--json check-library " + path));
  EXPECT_EQ(json.json["problems"][0]["fault"], "cut");
  EXPECT_EQ(json.json["image"]["cut"], true);
}

// Entry points that are not WINAPI: the product calls them all the same
// (it puts the stack pointer back), but the library is at fault, and every
// one of them is named from its code.
TEST_F(CheckLibrary, EntryPointsThatAreNotWinapiAreNamedFromTheirCode) {
  Place(L"fakes\\fake_action_cdecl.dll", L"Cdecl.dll");
  Place(L"fakes\\fake_action_two_words.dll", L"Two.dll");
  struct Case {
    const wchar_t* library;
    const char* returns;  // the entry points' first return
    std::string words;
  };
  const Case cases[] = {
      {L"Cdecl.dll", "ret",
       "its code returns with ret, leaving its argument on the caller's stack as a __cdecl function does"},
      {L"Two.dll", "ret 8",
       "its code returns with ret 8, taking 2 arguments off the stack as a WINAPI function of 2 arguments does"},
  };
  for (const Case& c : cases) {
    const std::string path = Narrow(InFolder(c.library));
    SCOPED_TRACE(path);
    const auto text = Run(L"check-library " + InFolder(c.library));
    EXPECT_EQ(text.exit_code, 1u);
    for (const char* entry : {"crvDoAction", "crvInitAction", "crvGetActionState"}) {
      EXPECT_TRUE(Has(text.out, std::string("PROBLEM  ") + entry + " of " + path +
                                    " does not use the WINAPI calling convention: " + c.words))
          << text.out;
      EXPECT_TRUE(Has(text.out, std::string(entry) + ": exported, returns with " + c.returns + " (not WINAPI)"))
          << text.out;
    }
    const auto json = ParseJsonOutput(Velctl(L"--json check-library " + InFolder(c.library)));
    EXPECT_EQ(json.json["problems"].size(), 3u) << json.out;
    EXPECT_EQ(json.json["problems"][0]["subject"], "crvDoAction");
    EXPECT_EQ(json.json["problems"][0]["fault"], "convention");
    EXPECT_EQ(json.json["entryPoints"][0]["convention"], "mismatch");
    EXPECT_EQ(json.json["entryPoints"][0]["returnPops"], c.returns == std::string("ret") ? 0 : 8);
  }
}

// Usable libraries, and where the product loads them from: the install
// folder (a press and a state by the bare name, the table's walk by its
// name), a subfolder (a press takes it, a state only by its full path),
// outside (neither; usable all the same), KeyPush.dll.
TEST_F(CheckLibrary, AUsableLibraryAndWhereTheProductLoadsItFrom) {
  ASSERT_TRUE(::CreateDirectoryW(InFolder(L"sub").c_str(), nullptr));
  Place(L"fakes\\fake_action.dll", L"sub\\Fine.dll");
  for (const wchar_t* name : {L"ChainOps.dll", L"MidLib.dll", L"LeafLib.dll"}) Place(Loader(name), name);
  TempDir elsewhere;
  ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\fakes\\fake_action.dll").c_str(), (elsewhere.path() + L"\\Fine.dll").c_str(),
                          FALSE));
  struct Case {
    std::wstring path;
    const char* role;
    const char* press;
    const char* state;
    const char* walk;
    const char* key_push;
    std::string words;  // one of the lines
  };
  const std::string folder = Narrow(Folder());
  const Case cases[] = {
      {InFolder(L"ChainOps.dll"), "actionLibrary", "loads", "never", "never", "never",
       "press: yes, a record that names \"ChainOps.dll\" (szActionDll) loads it"},
      {InFolder(L"RIMOPS.DLL"), "actionLibrary", "loads", "loads", "loads", "never",
       "initialisation walk: yes, the walk loads it by the bare name RIMOPS.DLL for its 39 rows"},
      {InFolder(L"sub\\Fine.dll"), "actionLibrary", "loads", "loads", "never", "never",
       "state: yes, velGetActionState refuses the name \"sub\\Fine.dll\" that a press takes"},
      {elsewhere.path() + L"\\Fine.dll", "actionLibrary", "notFromHere", "notFromHere", "never", "never",
       "press: no, it lies outside the install folder " + folder},
      {InFolder(L"KeyPush.dll"), "keyPush", "never", "never", "never", "loads",
       "KeyPush.dll: yes, crvExecActionEx loads it by the bare name KeyPush.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    const auto text = Run(L"check-library \"" + c.path + L"\"");
    EXPECT_EQ(text.exit_code, 0u) << text.out;
    EXPECT_TRUE(Has(text.out, Narrow(c.path) + " is usable as ")) << text.out;
    EXPECT_TRUE(Has(text.out, c.words)) << text.out;
    EXPECT_FALSE(Has(text.out, "PROBLEM")) << text.out;
    const auto json = ParseJsonOutput(Velctl(L"--json check-library \"" + c.path + L"\""));
    EXPECT_EQ(json.exit_code, 0u);
    EXPECT_EQ(json.json["usable"], true);
    EXPECT_EQ(json.json["role"], c.role);
    EXPECT_EQ(json.json["installFolder"], folder);
    EXPECT_EQ(json.json["loads"]["press"]["reach"], c.press);
    EXPECT_EQ(json.json["loads"]["state"]["reach"], c.state);
    EXPECT_EQ(json.json["loads"]["initWalk"]["reach"], c.walk);
    EXPECT_EQ(json.json["loads"]["keyPush"]["reach"], c.key_push);
  }

  // The whole tree, each library once with where it was found.
  const auto chain = ParseJsonOutput(Velctl(L"--json check-library " + InFolder(L"ChainOps.dll")));
  std::vector<std::string> names;
  for (const auto& library : chain.json["libraries"]) names.push_back(library["name"].get<std::string>());
  for (const char* name : {"ChainOps.dll", "MidLib.dll", "LeafLib.dll"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << ": " << chain.out;
  }
  EXPECT_EQ(chain.json["libraries"][0]["origin"], "library");
  EXPECT_TRUE(chain.json["version"].is_null());
  EXPECT_EQ(chain.json["image"]["layout"], "PE32");
  EXPECT_EQ(chain.json["image"]["machine"], 0x14C);
  // The library itself has a version block, and is no action library.
  const auto library = ParseJsonOutput(Velctl(L"--json check-library " + ExeDir() + L"\\VELSERVICE.dll"));
  EXPECT_EQ(library.exit_code, 1u);
  EXPECT_EQ(library.json["version"]["fileVersion"], library.json["version"]["productVersion"]) << library.out;
  EXPECT_EQ(library.json["version"]["strings"]["OriginalFilename"], "VELSERVICE.dll") << library.out;
  EXPECT_EQ(library.json["problems"][0]["fault"], "lacksEntryPoints");
}

// A key-push library under another name is judged as one when asked, a
// state when asked for, and KeyPush.dll as an action library when asked; a file that is not there, a folder and a wrong
// command line get their own answers.
TEST_F(CheckLibrary, WhatItIsAskedToJudge) {
  Place(L"fakes\\fake_keypush.dll", L"MyPush.dll");
  Place(L"fakes\\fake_action_no_state.dll", L"NoState.dll");
  struct Case {
    std::wstring arguments;
    DWORD exit_code;
    std::string words;
  };
  const std::string folder = Narrow(Folder());
  const Case cases[] = {
      {L"check-library --role keypush " + InFolder(L"MyPush.dll"), 0, " is usable as the key-push library."},
      {L"check-library " + InFolder(L"MyPush.dll"), 1,
       "MyPush.dll does not export crvDoAction and crvInitAction (a library needs both, or it is never called)"},
      {L"check-library " + InFolder(L"NoState.dll"), 0, " is usable as an action library."},
      {L"check-library --role state " + InFolder(L"NoState.dll"), 1,
       "NoState.dll does not export crvGetActionState (a state needs all three, or the library is never asked)"},
      {L"check-library " + InFolder(L"Nothing.dll"), 1, folder + "\\Nothing.dll is missing"},
      {L"check-library " + InFolder(L"Nothing"), 1, folder + "\\Nothing.dll is missing"},
      {L"check-library " + Folder(), 1, " is a folder, not a library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    const auto text = Run(c.arguments);
    EXPECT_EQ(text.exit_code, c.exit_code) << text.out;
    EXPECT_TRUE(Has(text.out, c.words)) << text.out;
  }
  // KeyPush.dll asked for as an action library is judged as one.
  const auto as_action = Run(L"check-library --role action " + InFolder(L"KeyPush.dll"));
  EXPECT_EQ(as_action.exit_code, 1u) << as_action.out;
  EXPECT_TRUE(Has(as_action.out, "KeyPush.dll does not export crvDoAction and crvInitAction")) << as_action.out;
  for (const wchar_t* wrong : {L"check-library", L"check-library a b", L"check-library --global x.dll",
                               L"check-library --role press x.dll", L"check-library --role"}) {
    EXPECT_EQ(Run(wrong).exit_code, 2u) << Narrow(wrong);
  }
}

}  // namespace
}  // namespace vel::test
