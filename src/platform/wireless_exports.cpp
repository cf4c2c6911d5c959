// The radios: crvGetWirelessStatus (the firmware's view) and
// velDetectWlanWwan (the product's machine-wide setting).
#include <windows.h>

#include "platform/client_crvwmiex.h"
#include "platform/firmware_query.h"
#include "platform/platform_rules.h"
#include "platform/radio_state.h"
#include "store/store_reads.h"
#include "velservice.h"

namespace {

using namespace vel::firmware;

// One query with a client of its own.
HRESULT Query(ULONG type, ULONG size, ULONG& ret_code, BYTE* reply) noexcept {
  ret_code = kReturnCodePreset;
  CClientcrvwmiex client;
  return client.crvExecMethodEx(kCommand, type, 0, size, &ret_code, nullptr, reply);
}

} // namespace

extern "C" HRESULT WINAPI crvGetWirelessStatus(LPDWORD wLanState, LPDWORD wWanState) noexcept {
  if (wLanState == nullptr || wWanState == nullptr) return E_INVALIDARG;
  *wLanState = 0;
  *wWanState = 0;

  // First the wireless state bytes.
  BYTE state[kWirelessStateBytes] = {};
  ULONG ret_code = kReturnCodePreset;
  HRESULT hr = Query(kTypeWirelessState, kWirelessStateBytes, ret_code, state);
  if (ret_code == kAnswered) {
    if (SUCCEEDED(hr)) {
      const vel::radio::States states = vel::radio::DecodeStateReply(state);
      *wLanState = states.lan;
      *wWanState = states.wan;
    }
    return hr;
  }

  // Not answered: the radio device table instead.
  BYTE table[kRadioTableBytes] = {};
  hr = Query(kTypeRadioTable, kRadioTableBytes, ret_code, table);
  if (ret_code == kAnswered && SUCCEEDED(hr)) {
    const vel::radio::States states = vel::radio::WalkDeviceTable(table, sizeof table);
    *wLanState = states.lan;
    *wWanState = states.wan;
  } else if (SUCCEEDED(hr)) {
    // Neither query was answered: the states are unknown, not "off".
    hr = E_FAIL;
  }
  return hr;
}

extern "C" DWORD WINAPI velDetectWlanWwan() noexcept {
  WCHAR text[MAX_PATH];
  const LONG rc = vel::store::ReadMachineProductText(PadServrGetRegistry, vel::platform::kWwanValue, text);
  return rc == ERROR_SUCCESS && vel::platform::IsYes(text, true) ? 0 : 1;
}
