// crvwmiex.exe: the stand-in firmware bridge as a program. It installs
// itself as the Windows service "crvwmiex", serves the firmware-call class
// out of process when COM starts that service, and sets or shows the reply
// table that both forms answer from (reply_table.h). See README.md.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "call_bios.h"
#include "common/owners.h"
#include "crvcallbios.h"
#include "registration.h"
#include "reply_table.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr wchar_t kDisplayName[] = L"Firmware bridge (stand-in)";

constexpr wchar_t kUsage[] =
    L"crvwmiex: the stand-in firmware bridge.\n\n"
    L"usage:\n"
    L"  crvwmiex install      install as the service \"crvwmiex\" and register the firmware-call class to it\n"
    L"  crvwmiex uninstall    stop and remove the service and that registration\n"
    L"  crvwmiex reply CMD TYPE [HEX] [--rc N] [--hr N] [--elements N]\n"
    L"                        answer query (CMD, TYPE) with the bytes HEX, return code N (default 0),\n"
    L"                        HRESULT N (default 0) and, with --elements, a reply array of N elements\n"
    L"  crvwmiex forget CMD TYPE  remove the reply of one query (it is then answered with return code 1)\n"
    L"  crvwmiex refuse on|off    refuse or offer the interface IcrvCallBios\n"
    L"  crvwmiex show         the reply table and the calls received\n"
    L"  crvwmiex clear        remove the reply table, the switch and the call records\n"
    L"  crvwmiex service      run as the service (the service control manager does this)\n\n"
    L"Numbers are decimal or 0x-prefixed; HEX is pairs of hex digits, optionally separated by\n"
    L"spaces, commas, colons or dashes (\"08e0 09e0 ffff 3101\").\n";

// Returns the exit code it is given, so a command can report and leave in one statement.
int Fail(const std::wstring& message, int code = kExitFailure) {
  std::fwprintf(stderr, L"crvwmiex: %ls\n", message.c_str());
  return code;
}

int Usage() {
  std::fputws(kUsage, stderr);
  return kExitUsage;
}

// Pads to eight digits, so S_OK prints as 0x00000000. The longest text is 10 characters plus the
// terminator.
std::wstring Hex(DWORD value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
  return text;
}

std::wstring Win32Error(DWORD error) { return L"error " + std::to_wstring(error); }

// Takes the whole text as one number from 0 to 0xFFFFFFFF and leaves value untouched on failure.
// "0x1F" gives 31, and "010" gives 10, since a leading zero does not mean octal.
bool ParseNumber(const std::wstring& text, DWORD& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  // A bare "0x" is too short to count as hex. It is then read as decimal, stops at the x and is
  // refused.
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const unsigned long long parsed = std::wcstoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // wcstoull accepts a minus sign and wraps the result, so "-18446744073709551615" would come out
  // as 1; the sign is therefore refused here. Numbers too large for 64 bits come back as the
  // maximum and fail the range test.
  if (end == nullptr || *end != L'\0' || parsed > 0xFFFFFFFFull || text[hex ? 2 : 0] == L'-') return false;
  value = static_cast<DWORD>(parsed);
  return true;
}

// Appends to bytes instead of replacing them, which lets SetReply collect one reply from several
// arguments. On failure, the bytes parsed so far stay in the vector.
bool ParseHex(const std::wstring& text, std::vector<BYTE>& bytes) {
  // Holds the first digit of a byte until the second arrives, and is -1 between bytes. In "e0", e
  // waits as 14, then 0 completes 14 * 16 + 0 = 224.
  int high = -1;
  for (wchar_t c : text) {
    if (c == L' ' || c == L',' || c == L':' || c == L'-') {
      if (high >= 0) return false;  // a separator inside a byte
      continue;
    }
    int digit = -1;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<BYTE>(high * 16 + digit));
      high = -1;
    }
  }
  // A digit still waiting means an odd number of digits, so "08e" is refused.
  return high < 0;
}

std::wstring HexBytes(const std::vector<BYTE>& bytes) {
  std::wstring text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    wchar_t pair[4];
    std::swprintf(pair, 4, L"%02x", bytes[i]);
    if (i > 0) text += L' ';
    text += pair;
  }
  return text.empty() ? L"(none)" : text;
}

// --- service -------------------------------------------------------------

SERVICE_STATUS_HANDLE g_status = nullptr;
// The event that Control sets and ServiceMain waits for. ServiceMain owns the handle; this is a
// plain copy of it.
HANDLE g_stop = nullptr;

void Report(DWORD state, DWORD exit_code = NO_ERROR) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running. ServiceMain reports that state only after
  // the event exists, so Control has an event to set when they arrive.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exit_code;
  // The hint, in milliseconds, tells the service control manager how long a pending start or stop
  // may take.
  status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 5000 : 0;
  ::SetServiceStatus(g_status, &status);
}

// Called by the service control manager while ServiceMain waits on its own thread. It only signals
// the stop; the cleanup happens in ServiceMain.
DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // Must come before the event is set: once ServiceMain wakes it may report SERVICE_STOPPED,
      // and a later pending state would overwrite that.
      Report(SERVICE_STOP_PENDING);
      ::SetEvent(g_stop);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  // Has to come before the first Report, which needs the status handle obtained here.
  g_status = ::RegisterServiceCtrlHandlerExW(bridge::kServiceName, Control, nullptr);
  if (g_status == nullptr) return;
  Report(SERVICE_START_PENDING);
  // A manual-reset event stays set, so a stop that arrives before the wait begins still ends it.
  vel::unique_handle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_stop = stop.get();
  // The service's objects live in its multithreaded apartment, so calls
  // from any client are served at once.
  HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  DWORD cookie = 0;
  IClassFactory* factory = SUCCEEDED(hr) ? bridge::NewClassFactory() : nullptr;
  if (factory != nullptr) {
    // COM holds its own reference to the factory while it is registered, so ours is released right
    // after. REGCLS_MULTIPLEUSE lets this one registration serve any number of clients.
    hr = ::CoRegisterClassObject(CLSID_crvCallBios, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
  } else if (SUCCEEDED(hr)) {
    // COM started but there is no factory, which can only mean that its allocation failed.
    hr = E_OUTOFMEMORY;
  }
  // Running is reported once the class is registered and there is an event to stop on; otherwise
  // control falls through to the stopped report.
  if (stop && SUCCEEDED(hr)) {
    Report(SERVICE_RUNNING);
    ::WaitForSingleObject(stop.get(), INFINITE);
    ::CoRevokeClassObject(cookie);
  }
  ::CoUninitialize();
  Report(SERVICE_STOPPED, SUCCEEDED(hr) && stop ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
}

int RunService() {
  // The service table takes a non-const name, hence a writable array here and not kServiceName.
  static wchar_t name[] = L"crvwmiex";
  const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped. Started from a command line, the program has no service
  // control manager to connect to and the call fails at once.
  if (!::StartServiceCtrlDispatcherW(table)) {
    return Fail(L"'service' is run by the service control manager (" + Win32Error(::GetLastError()) +
                L"); use 'crvwmiex install' instead");
  }
  return kExitOk;
}

// --- install and uninstall -------------------------------------------------

int Install() {
  const std::wstring path = bridge::ModulePath();
  // The quotes keep a path with spaces in one piece, and the word "service" after it leads wmain
  // to RunService.
  const std::wstring command = L"\"" + path + L"\" service";
  vel::unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT));
  if (!manager) return Fail(L"cannot open the service control manager (" + Win32Error(::GetLastError()) + L")");
  vel::unique_schandle service(::CreateServiceW(manager.get(), bridge::kServiceName, kDisplayName,
                                                SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                                SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                                nullptr, nullptr));
  if (!service && ::GetLastError() == ERROR_SERVICE_EXISTS) {
    // Installed before: point the service at this program.
    service.reset(::OpenServiceW(manager.get(), bridge::kServiceName, SERVICE_CHANGE_CONFIG));
    // If the change fails the handle is dropped, so that the test below treats it like a failed
    // creation.
    if (service && !::ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                           nullptr, nullptr, kDisplayName)) {
      service.reset();
    }
  }
  if (!service) return Fail(L"cannot create the service crvwmiex (" + Win32Error(::GetLastError()) + L")");
  // Comes last, so COM is pointed at the service only once it exists. After a failure here the
  // service stays installed, and a repeated install takes the branch for an existing one.
  const HRESULT hr = bridge::RegisterLocalService();
  if (FAILED(hr)) return Fail(L"cannot register the firmware-call class (" + Hex(hr) + L")");
  std::fwprintf(stdout,
                L"The service crvwmiex runs %ls.\n"
                L"COM starts it when a program creates the firmware-call class.\n",
                command.c_str());
  return kExitOk;
}

// Asks the service to stop and waits at most 100 rounds of 100 ms, about ten seconds. It returns
// nothing, so the caller goes on whether or not the service has stopped.
void StopService(SC_HANDLE service) {
  SERVICE_STATUS status = {};
  if (!::QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED) return;
  ::ControlService(service, SERVICE_CONTROL_STOP, &status);
  // A failing status query ends the wait as well.
  for (int i = 0; i < 100 && ::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED;
       ++i) {
    ::Sleep(100);
  }
}

int Uninstall() {
  vel::unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Fail(L"cannot open the service control manager (" + Win32Error(::GetLastError()) + L")");
  // Asks for just the rights used below: stopping, polling the state and deleting.
  vel::unique_schandle service(
      ::OpenServiceW(manager.get(), bridge::kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service) {
    // Windows removes a deleted service only after it has stopped and its handles are closed,
    // hence the stop first.
    StopService(service.get());
    // A service already marked for deletion counts as removed.
    if (!::DeleteService(service.get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
      return Fail(L"cannot remove the service crvwmiex (" + Win32Error(::GetLastError()) + L")");
    }
  } else if (::GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
    return Fail(L"cannot open the service crvwmiex (" + Win32Error(::GetLastError()) + L")");
  }
  // Also reached when the service does not exist, so a leftover registration is cleaned up and
  // uninstall can be repeated.
  const HRESULT hr = bridge::UnregisterLocalService();
  if (FAILED(hr)) return Fail(L"cannot remove the class registration (" + Hex(hr) + L")");
  std::fputws(L"The service crvwmiex and its class registration are removed.\n", stdout);
  return kExitOk;
}

// --- the reply table -------------------------------------------------------

int SetReply(const std::vector<std::wstring>& args) {
  DWORD cmd = 0;
  DWORD type = 0;
  if (args.size() < 2 || !ParseNumber(args[0], cmd) || !ParseNumber(args[1], type)) return Usage();
  bridge::Reply reply;
  // Options and hex runs may come in any order, and the runs are joined: "1 8 08e0 --rc 2 09e0"
  // stores the bytes 08 e0 09 e0 with return code 2. A repeated option keeps its last value.
  for (size_t i = 2; i < args.size(); ++i) {
    DWORD value = 0;
    if (args[i] == L"--rc" || args[i] == L"--hr" || args[i] == L"--elements") {
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], value)) return Usage();
      if (args[i] == L"--rc") reply.return_code = value;
      // ParseNumber refuses negative numbers, so a failure is given by its bits, as in 0x80004005,
      // and the cast makes it negative.
      if (args[i] == L"--hr") reply.result = static_cast<HRESULT>(value);
      if (args[i] == L"--elements") reply.elements = value;
      // Moves onto the option's number, so that the loop's own increment goes past it.
      ++i;
    } else if (!ParseHex(args[i], reply.bytes)) {
      return Fail(L"'" + args[i] + L"' is not a run of hex bytes", kExitUsage);
    }
  }
  // Written only after every argument has parsed, so a mistyped command leaves the previous reply
  // in place.
  const LONG rc = bridge::WriteReply(cmd, type, reply);
  if (rc != ERROR_SUCCESS) return Fail(L"cannot write the reply table (" + Win32Error(rc) + L")");
  const std::wstring text = L"Query " + bridge::QueryName(cmd, type) + L": " + std::to_wstring(reply.bytes.size()) +
                           L" bytes, return code " + std::to_wstring(reply.return_code) + L", HRESULT " +
                           Hex(static_cast<DWORD>(reply.result)) +
                           (reply.elements ? L", " + std::to_wstring(*reply.elements) + L" elements" : L"") + L".\n";
  std::fputws(text.c_str(), stdout);
  return kExitOk;
}

int Forget(const std::vector<std::wstring>& args) {
  DWORD cmd = 0;
  DWORD type = 0;
  if (args.size() != 2 || !ParseNumber(args[0], cmd) || !ParseNumber(args[1], type)) return Usage();
  // Succeeds for a query that had no reply, because RemoveReply counts an absent key as removed.
  const LONG rc = bridge::RemoveReply(cmd, type);
  if (rc != ERROR_SUCCESS) return Fail(L"cannot write the reply table (" + Win32Error(rc) + L")");
  return kExitOk;
}

int Refuse(const std::vector<std::wstring>& args) {
  if (args.size() != 1 || (args[0] != L"on" && args[0] != L"off")) return Usage();
  const LONG rc = bridge::SetRefuseInterface(args[0] == L"on");
  if (rc != ERROR_SUCCESS) return Fail(L"cannot write the switch (" + Win32Error(rc) + L")");
  return kExitOk;
}

int Show() {
  std::wstring text = L"Replies (HKLM\\" + std::wstring(bridge::kConfigKey) + L"\\Replies):\n";
  const auto replies = bridge::ListQueries(L"Replies");
  if (replies.empty()) text += L"  none: every query is answered with return code 1\n";
  for (const auto& [cmd, type] : replies) {
    const auto reply = bridge::ReadReply(cmd, type);
    // The key can disappear between the listing and this read, in which case the query is left
    // out.
    if (!reply) continue;
    text += L"  " + bridge::QueryName(cmd, type) + L": return code " + std::to_wstring(reply->return_code) +
            L", HRESULT " + Hex(static_cast<DWORD>(reply->result)) +
            (reply->elements ? L", " + std::to_wstring(*reply->elements) + L" elements" : L"") + L", bytes " +
            HexBytes(reply->bytes) + L"\n";
  }
  text += std::wstring(L"IcrvCallBios is ") + (bridge::RefusesInterface() ? L"refused" : L"offered") + L".\n";
  text += L"Calls received:\n";
  const auto calls = bridge::ListQueries(L"Calls");
  if (calls.empty()) text += L"  none\n";
  for (const auto& [cmd, type] : calls) {
    const auto call = bridge::ReadCall(cmd, type);
    if (!call) continue;
    text += L"  " + bridge::QueryName(cmd, type) + L": " + std::to_wstring(call->count) + L" call(s); last with " +
            std::to_wstring(call->size_in) + L" request bytes, " + std::to_wstring(call->size_out) +
            L" reply bytes wanted, return code " + Hex(call->return_code_in) + L" on entry\n";
  }
  std::fputws(text.c_str(), stdout);
  return kExitOk;
}

int Clear() {
  // The switch goes with the rest, and since an absent switch reads as off, the interface is
  // offered again.
  const LONG rc = bridge::ClearAll();
  if (rc != ERROR_SUCCESS) return Fail(L"cannot remove the configuration (" + Win32Error(rc) + L")");
  return kExitOk;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  // argc is at least 2 here, so the range is valid, and it is empty for a command without
  // arguments.
  const std::vector<std::wstring> args(argv + 2, argv + argc);
  if (command == L"service") return RunService();
  // Commands that take no arguments match only when none are given; with extra ones they fall
  // through to Usage. The reply, forget and refuse commands check their own.
  if (command == L"install" && args.empty()) return Install();
  if (command == L"uninstall" && args.empty()) return Uninstall();
  if (command == L"reply") return SetReply(args);
  if (command == L"forget") return Forget(args);
  if (command == L"refuse") return Refuse(args);
  if (command == L"show" && args.empty()) return Show();
  if (command == L"clear" && args.empty()) return Clear();
  if (command == L"--help" || command == L"help") {
    // Help that was asked for goes to stdout with exit code 0, whereas Usage sends the same text
    // to stderr with code 2.
    std::fputws(kUsage, stdout);
    return kExitOk;
  }
  return Usage();
}
