/*
 * Turns the gathered facts about the firmware bridge into findings. CheckBridge goes from the most
 * basic failure to the least: class not registered, registration that cannot be started, query
 * that failed, query that answered. It collects the server forms the class names and what is wrong
 * with each, and uses those faults when the query failed or was not made. ExplainFirmwareFailure
 * puts a failure code into words.
 */
#include "doctor/bridge.h"

#include <vector>

#include "doctor/wording.h"
#include "text/words.h"

namespace velctl::doctor {

// The bridge is the machine maker's, not this product's: whatever is wrong
// with it is told as a part of another package, with that package's mend.
Findings CheckBridge(const BridgeFacts& facts) {
  constexpr char kCheck[] = "bridge";
  const std::wstring provider = kBridgePackage;
  const std::wstring install_mend = L"install " + provider +
                                    L" for this machine (it registers the firmware-call class and the service "
                                    L"crvwmiex), or repair it if it is installed";
  // Answered first, as the server facts examined below belong to a registered class.
  if (!facts.class_registered) {
    return {MakeExternal(kCheck, L"",
                         L"The firmware bridge is not registered: COM knows no firmware-call class "
                         L"{6EAE98F0-C452-4189-8139-E7823B61AF5A} under HKLM\\Software\\Classes, so the hot keys, "
                         L"bezel buttons and radios cannot be asked (the queries answer REGDB_E_CLASSNOTREG) and the "
                         L"quick menu misses what they decide.",
                         provider, install_mend)};
  }
  // A class may name several servers at once, so each form is tested on its own, and form_faults
  // gathers one sentence, with a leading space, for each that is missing.
  std::vector<std::wstring> forms;
  std::wstring form_faults;
  if (!facts.inproc_server.empty()) {
    forms.push_back(L"in process, " + facts.inproc_server);
    if (!facts.inproc_server_exists) form_faults += L" Its in-process server " + facts.inproc_server + L" is missing.";
  }
  if (!facts.local_service.empty()) {
    forms.push_back(L"as the service " + facts.local_service);
    if (!facts.local_service_installed) {
      form_faults += L" The service " + facts.local_service + L" it names is not installed.";
    }
  }
  if (!facts.local_server.empty()) {
    forms.push_back(L"as the program " + facts.local_server);
    if (!facts.local_server_exists) form_faults += L" Its program " + facts.local_server + L" is missing.";
  }
  std::wstring form_text;
  for (const std::wstring& form : forms) form_text += (form_text.empty() ? L"" : L"; ") + form;
  // Naming no server counts as a fault like a missing one, so the class is not passed as startable
  // when no query is made.
  if (forms.empty()) {
    form_faults += L" The class names no server (no InprocServer32, LocalServer32 or AppID with LocalService).";
  }
  const std::wstring registered =
      L"The firmware bridge is registered (" + (form_text.empty() ? std::wstring(L"no server") : form_text) + L")";
  const std::wstring reinstall_mend = L"repair or reinstall " + provider;

  // Has to come before query is looked at, which says nothing if no call was made. A clean
  // registration gives only a note here, not kOk, because no answer was seen.
  if (!facts.asked) {
    // Without the library there is no query to make; the registration is all that is checked.
    if (!form_faults.empty()) {
      return {MakeExternal(kCheck, L"", registered + L", but it cannot be started." + form_faults, provider,
                           reinstall_mend)};
    }
    return {Make(kCheck, Verdict::kNote, L"", registered + L"; it was not asked, as that takes the library.")};
  }
  // Any success code will do. An answer outweighs the registration: faults found in another server
  // form are not reported once the bridge has answered.
  if (facts.query >= 0) {
    Findings found = {Make(kCheck, Verdict::kOk, L"",
                           registered + L" and answers: crvGetHotKeys gave " + Quoted(facts.hot_keys) + L".")};
    // A note beside the success, since the query has just worked without that service.
    if (!facts.service_installed) {
      found.push_back(Make(kCheck, Verdict::kNote, L"crvwmiex",
                           L"The service crvwmiex is not installed; the library calls the firmware-call class "
                           L"anyway."));
    }
    return found;
  }
  // Starting the service is advised only when a service is named and no form is at fault; a
  // missing server needs the repair itself.
  std::wstring mend = reinstall_mend;
  if (form_faults.empty() && !facts.local_service.empty()) {
    mend = L"start its service (sc start " + facts.local_service + L") and ask again (velctl hotkeys); if it still "
           L"fails, " + reinstall_mend;
  }
  return {MakeExternal(kCheck, L"",
                       registered + L", but crvGetHotKeys answered " + Hex(static_cast<std::uint32_t>(facts.query)) +
                           L": " + facts.query_explained + L"." + form_faults,
                       provider, mend)};
}

// Takes the code as unsigned so that the cases can be written as their usual hex values; an
// HRESULT, which is negative on failure, has to be cast by the caller. Codes not listed get a
// general sentence, so the text is never empty.
std::wstring ExplainFirmwareFailure(std::uint32_t hr) {
  switch (hr) {
    case 0x80040154u:  // REGDB_E_CLASSNOTREG
      return L"the firmware bridge is not installed (its class is not registered)";
    case 0x80080005u:  // CO_E_SERVER_EXEC_FAILURE
      return L"the firmware bridge could not be started";
    case 0x800401F0u:  // CO_E_NOTINITIALIZED
      return L"COM is not initialised on the calling thread";
    case 0x80004005u:  // E_FAIL
      return L"the firmware did not answer, or the bridge does not offer IcrvCallBios";
    default:
      return L"the firmware bridge reported a failure";
  }
}

}  // namespace velctl::doctor
