// export_vs_reg, import_vs_reg, import_over_vs_reg, list_vs_reg: velctl's
// export, import and action list of 2,000 Local actions against the
// system's own reg.exe doing the same work with the same key, each side a
// whole process (its start, its libraries' load, its registry calls, its
// file or output), measured side by side:
//   export_vs_reg       velctl export FILE     / reg export "HKCU\...\Corvane Vel" FILE /y
//   import_vs_reg       velctl import FILE     / reg import FILE, each into a user without
//                       settings (as after velctl reset --user --yes)
//   import_over_vs_reg  the same, each over the user's 2,000 actions holding other values
//   list_vs_reg         velctl action list     / reg query "HKCU\...\Schemes\Default" /s
// Each action has the record's eleven fields (the store's table), five texts
// and six numbers; FILE is the same registry file for both sides. A figure
// is the median of the rounds' paired ratios; each round runs both sides
// once, the side that goes first alternating, each after the same untimed
// preparation. Output goes to a file, as when it is redirected.
//
// The velctl measured is the one the package ships (build/installer/sdk/bin,
// stripped of its debug information, beside the stripped library), as the
// reg.exe it is set against is a release build: the build's own velctl.exe
// carries some 60 MB of debug information, which Wine's loader reads at
// every start.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "common/owners.h"
#include "store/action_keys.h"
#include "store/record_fields.h"
#include "vel_test.h"

#ifndef VELBENCH_SHIPPED_VELCTL
#error "VELBENCH_SHIPPED_VELCTL: the shipped velctl.exe, relative to velbench's folder"
#endif

namespace {

constexpr DWORD kActions = 2000;
const std::wstring kUserKey = std::wstring(L"HKEY_CURRENT_USER\\") + vel::store::kProductKeyW;
const std::wstring kDefaultSchemeKey =
    std::wstring(L"HKEY_CURRENT_USER\\") + vel::store::kSchemesKeyW + L"\\" + vel::store::kDefaultSchemeW;

// A registry file of the user's product key with actions 1 to kActions in
// the Default scheme, every field set: the texts say what they are and end
// in tag, the numbers are number.
std::string SettingsFile(const std::wstring& tag, DWORD number) {
  wchar_t dword[16];
  std::swprintf(dword, 16, L"dword:%08x", number);
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n[" + kUserKey + L"]\r\n";
  for (DWORD id = 1; id <= kActions; ++id) {
    const std::wstring n = std::to_wstring(id);
    text += L"\r\n[" + kDefaultSchemeKey + L"\\" + n + L"]\r\n";
    for (const vel::store::RecordField& field : vel::store::kRecordFields) {
      const std::wstring name = field.name;
      text += L"\"" + name + L"\"=" +
              (field.kind == vel::store::FieldKind::kText ? L"\"" + name + L" of action " + n + tag + L"\""
                                                          : std::wstring(dword)) +
              L"\r\n";
    }
  }
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

class Sides {
 public:
  Sides()
      : velctl_(vel::test::ExeDir() + L"\\" + VELBENCH_SHIPPED_VELCTL), output_(folder_.path() + L"\\output.txt") {
    wchar_t system[MAX_PATH] = L"";
    ::GetSystemDirectoryW(system, MAX_PATH);
    reg_ = std::wstring(system) + L"\\reg.exe";
  }
  const std::wstring& folder() const { return folder_.path(); }

  // One run of velctl or of reg.exe with these arguments, its output into
  // a file of its own; the time from its start to its end, in counter
  // ticks. A run that fails is reported on standard error.
  double Velctl(const std::wstring& arguments) const { return Run(velctl_, arguments); }
  double Reg(const std::wstring& arguments) const { return Run(reg_, arguments); }

 private:
  double Run(const std::wstring& program, const std::wstring& arguments) const {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const vel::unique_hfile out(::CreateFileW(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    std::wstring command_line = L"\"" + program + L"\" " + arguments;
    DWORD code = 0xFFFFFFFF;
    const double ticks = velbench::Ticks(1, [&] {
      PROCESS_INFORMATION pi = {};
      if (!::CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                            &pi)) {
        return;
      }
      const vel::unique_handle process(pi.hProcess);
      const vel::unique_handle thread(pi.hThread);
      ::WaitForSingleObject(process.get(), INFINITE);
      ::GetExitCodeProcess(process.get(), &code);
    });
    if (code != 0) std::fprintf(stderr, "velbench: %ls %ls failed (%lu)\n", program.c_str(), arguments.c_str(), code);
    return ticks;
  }

  vel::test::TempDir folder_;
  std::wstring velctl_;
  std::wstring reg_;
  std::wstring output_;
};

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The user's settings removed, as velctl reset --user --yes removes them.
void RemoveUserSettings() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane"); }

// The median of the runs after the first, the warm-up the round loop does not count.
double MedianCounted(std::vector<double> values) {
  if (values.size() < 2) return 0;
  values.erase(values.begin());
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Rounds of ours and bare as whole processes, prepare run untimed before
// each: the median of the paired ratios. Prints each side's median time and
// the ratio of the two medians as well ("NAME: velctl N ms, reg N ms ...").
double SideBySide(const char* name, const velbench::Options& options, const std::function<void()>& prepare,
                  const std::function<double()>& ours, const std::function<double()>& bare) {
  std::vector<double> ours_ticks;
  std::vector<double> bare_ticks;
  const double ratio = velbench::MedianRatioPrepared(
      options, 1, prepare, [&] { ours_ticks.push_back(ours()); }, [&] { bare_ticks.push_back(bare()); });
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const double ms = 1000.0 / static_cast<double>(frequency.QuadPart);
  const double a = MedianCounted(ours_ticks);
  const double b = MedianCounted(bare_ticks);
  std::printf("%s: velctl %.0f ms, reg %.0f ms (medians of %zu runs each); ratio of the medians %.2f\n", name,
              a * ms, b * ms, ours_ticks.empty() ? 0 : ours_ticks.size() - 1, b > 0 ? a / b : 0.0);
  return ratio;
}

// The figures share one store of settings and one file.
struct Store {
  Sides sides;
  std::wstring file = sides.folder() + L"\\settings.reg";
  std::wstring earlier = sides.folder() + L"\\earlier.reg";
  Store() {
    vel::test::WriteFileBytes(file, SettingsFile(L"", 7));
    vel::test::WriteFileBytes(earlier, SettingsFile(L" (earlier)", 8));
  }
  // The user's settings as the file has them.
  void Stored() {
    RemoveUserSettings();
    sides.Reg(L"import " + Quoted(file));
  }
};

double ExportVsReg(const velbench::Options& options) {
  Store store;
  store.Stored();
  const std::wstring ours = Quoted(store.sides.folder() + L"\\velctl.reg");
  const std::wstring bare = Quoted(store.sides.folder() + L"\\reg.reg");
  const double ratio = SideBySide(
      "export_vs_reg", options, [] {}, [&] { return store.sides.Velctl(L"export " + ours); },
      [&] { return store.sides.Reg(L"export " + Quoted(kUserKey) + L" " + bare + L" /y"); });
  RemoveUserSettings();
  return ratio;
}

double ImportVsReg(const velbench::Options& options) {
  Store store;
  const std::wstring file = Quoted(store.file);
  const double ratio = SideBySide(
      "import_vs_reg", options, RemoveUserSettings, [&] { return store.sides.Velctl(L"import " + file); },
      [&] { return store.sides.Reg(L"import " + file); });
  RemoveUserSettings();
  return ratio;
}

double ImportOverVsReg(const velbench::Options& options) {
  Store store;
  const std::wstring file = Quoted(store.file);
  const std::wstring earlier = Quoted(store.earlier);
  const double ratio = SideBySide(
      "import_over_vs_reg", options, [&] { store.sides.Reg(L"import " + earlier); },
      [&] { return store.sides.Velctl(L"import " + file); }, [&] { return store.sides.Reg(L"import " + file); });
  RemoveUserSettings();
  return ratio;
}

double ListVsReg(const velbench::Options& options) {
  Store store;
  store.Stored();
  const double ratio = SideBySide(
      "list_vs_reg", options, [] {}, [&] { return store.sides.Velctl(L"action list"); },
      [&] { return store.sides.Reg(L"query " + Quoted(kDefaultSchemeKey) + L" /s"); });
  RemoveUserSettings();
  return ratio;
}

} // namespace

VELBENCH_FIGURE("export_vs_reg", ExportVsReg);
VELBENCH_FIGURE("import_vs_reg", ImportVsReg);
VELBENCH_FIGURE("import_over_vs_reg", ImportOverVsReg);
VELBENCH_FIGURE("list_vs_reg", ListVsReg);
