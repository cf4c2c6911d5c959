// Test support for action execution: the fake action libraries and their
// journal, install folders, records in the action database, and a program
// folder of its own for a child process that calls the library.
#pragma once
#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../store/store_test.h"
#include "velservice.h"
#include "vel_test.h"

namespace vel::test {

inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

// The fake libraries as built, by variant name (fake_action, fake_action_no_init,
// fake_action_no_do, fake_action_no_state, fake_keypush).
inline std::wstring FakePath(const std::wstring& variant) { return ExeDir() + L"\\fakes\\" + variant + L".dll"; }

// Copies a fake into folder under name; false when the copy failed.
inline bool PlaceFake(const std::wstring& folder, const std::wstring& name,
                      const std::wstring& variant = L"fake_action") {
  return ::CopyFileW(FakePath(variant).c_str(), (folder + L"\\" + name).c_str(), FALSE) != FALSE;
}

// A variable of this process's environment, set for the object's lifetime
// (and inherited by its child processes); the old value comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(name, old, MAX_PATH);
    if (n > 0 && n < MAX_PATH) old_ = std::wstring(old, n);
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// The text in upper case (ASCII letters: file names as the journal gives them).
inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One event of the fakes' journal.
struct Call {
  std::string event;   // attach, detach, crvDoAction, crvInitAction, crvGetActionState, crvDoActionEx
  std::string module;  // the file the fake was loaded from
  std::string argument;
  std::string bytes;   // the record handed in, raw

  DWORD Number(size_t offset) const {
    DWORD v = 0xFFFFFFFF;
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  std::wstring Text(size_t offset) const {
    std::wstring text;
    for (size_t i = offset; i + 1 < bytes.size() && i < offset + 520; i += 2) {
      const wchar_t c = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (c == L'\0') break;
      text.push_back(c);
    }
    return text;
  }
  // The file name of the module, upper-cased, without its folder.
  std::string ModuleName() const { return Upper(module.substr(module.find_last_of("\\/") + 1)); }
};

inline std::vector<Call> ParseJournal(const std::string& text) {
  std::vector<Call> calls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Call call;
    std::istringstream fields(line);
    std::string hex;
    std::getline(fields, call.event, '\t');
    std::getline(fields, call.module, '\t');
    std::getline(fields, call.argument, '\t');
    std::getline(fields, hex, '\t');
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      call.bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    calls.push_back(call);
  }
  return calls;
}

// The entry-point calls only, without the loads and releases.
inline std::vector<Call> EntryCalls(const std::vector<Call>& calls) {
  std::vector<Call> entries;
  for (const Call& c : calls) {
    if (c.event != "attach" && c.event != "detach") entries.push_back(c);
  }
  return entries;
}

// The initialisation table as the product documents it: runs of rows that
// share a library, in order.
struct InitRun {
  const char* library;
  std::vector<DWORD> ids;
};
inline const std::vector<InitRun>& DocumentedInitRuns() {
  static const std::vector<InitRun> runs = {
      {"AUXOPS.DLL", {8526}},
      {"MENUOPS.DLL", {8530, 8531, 8532, 8533, 8534, 8535, 8536, 8537, 8538, 8541, 8542, 8543, 8544, 8546, 8547, 8529,
                       621, 8545, 8518, 8610}},
      {"HOTOPS.DLL", {414, 305, 430, 438, 439, 425, 411, 511, 611, 612, 413, 613, 614, 615, 616, 618, 619, 620, 8548,
                      8549, 1000, 1001, 1002}},
      {"RIMOPS.DLL", {8617, 8301, 8550, 8507, 8420, 8421, 8596, 8601, 8604, 623, 8605, 8422, 8423,
                      8424, 8513, 8514, 8554, 8553, 8559, 8555, 8556, 8557, 8558, 8589, 8590, 8591,
                      8592, 8593, 8594, 8595, 8587, 8577, 8597, 8598, 8599, 8600, 8600}},
      {"hidops.dll", {7577, 7587, 7430}},
      {"CRVOPS.DLL", {8527}},
      {"RIMOPS.DLL", {8602, 8603}},
  };
  return runs;
}

struct InitRowExpected {
  std::string library;
  DWORD id;
};
inline std::vector<InitRowExpected> DocumentedInitRows() {
  std::vector<InitRowExpected> rows;
  for (const InitRun& run : DocumentedInitRuns()) {
    for (DWORD id : run.ids) rows.push_back({run.library, id});
  }
  return rows;
}

// The six files the table names (RIMOPS.DLL twice over), as it spells them.
inline const std::vector<std::wstring> kInitLibraries = {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL",
                                                         L"hidops.dll", L"CRVOPS.DLL"};

// Resets the product's keys, gives the fakes an empty journal of their own
// and clears what a test told them to answer.
class ActionTest : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    work_ = std::make_unique<TempDir>();
    journal_path_ = work_->path() + L"\\journal.txt";
    journal_env_ = std::make_unique<ScopedEnv>(L"VEL_FAKE_JOURNAL", journal_path_);
  }
  void TearDown() override {
    ClearAnswers();
    journal_env_.reset();
    work_.reset();
    ProductKeysTest::TearDown();
  }

  const std::wstring& WorkDir() const { return work_->path(); }
  std::vector<Call> Journal() const { return ParseJournal(ReadFileBytes(journal_path_).value_or("")); }
  void ClearJournal() const { ::DeleteFileW(journal_path_.c_str()); }

  // What the fakes answer: for every action, or for one.
  void Answer(HRESULT hr) { results_.push_back(std::make_unique<ScopedEnv>(L"VEL_FAKE_RESULT", Hex(hr))); }
  void Answer(DWORD id, HRESULT hr) {
    results_.push_back(std::make_unique<ScopedEnv>((L"VEL_FAKE_RESULT_" + std::to_wstring(id)).c_str(), Hex(hr)));
  }
  // Takes back what the fakes were told to answer, the latest first, so that
  // a variable told twice ends as it was before either.
  void ClearAnswers() {
    while (!results_.empty()) results_.pop_back();
  }

  // Records the folder as the install folder, where the installer puts it.
  static void RegisterInstallFolder(const std::wstring& folder) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", folder), ERROR_SUCCESS);
  }

  // Stores a record in the Global database (the Local one is filled from it).
  static void StoreAction(DWORD id, const std::wstring& dll, DWORD alias = 0, HKEY root = HKEY_LOCAL_MACHINE) {
    ASSERT_EQ(WriteString(root, ActionKey(id), L"szActionDll", dll), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(root, ActionKey(id), L"Name", L"Action " + std::to_wstring(id)), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(root, ActionKey(id), L"Alias", alias), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(root, ActionKey(id), L"HelpId", id + 1), ERROR_SUCCESS);
  }

  static std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
  }

 private:
  std::unique_ptr<TempDir> work_;
  std::wstring journal_path_;
  std::unique_ptr<ScopedEnv> journal_env_;
  std::vector<std::unique_ptr<ScopedEnv>> results_;
};

// A folder that holds a calling program of its own: action_host.exe and
// VELSERVICE.dll, copied from the build, and whatever libraries a test puts
// beside them. The program's folder is where the safe search looks first.
class ProgramFolder {
 public:
  ProgramFolder() {
    ok_ = ::CopyFileW((ExeDir() + L"\\action_host.exe").c_str(), Host().c_str(), FALSE) &&
          ::CopyFileW((ExeDir() + L"\\VELSERVICE.dll").c_str(), (dir_.path() + L"\\VELSERVICE.dll").c_str(), FALSE);
  }
  bool ok() const { return ok_; }
  const std::wstring& path() const { return dir_.path(); }
  std::wstring Host() const { return dir_.path() + L"\\action_host.exe"; }

  // Runs the host with the arguments (see action_host.cpp) and gives its
  // output lines, one per call.
  std::vector<std::string> Run(const std::wstring& arguments) const {
    std::vector<std::string> lines;
    const auto result = RunCapture(Host(), arguments);
    EXPECT_TRUE(result.has_value()) << "action_host did not run: " << Narrow(arguments);
    if (!result) return lines;
    EXPECT_EQ(result->exit_code, 0u) << result->err;
    std::istringstream out(result->out);
    std::string line;
    while (std::getline(out, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

 private:
  TempDir dir_;
  bool ok_ = false;
};

} // namespace vel::test
