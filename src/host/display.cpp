#include "host/display.h"

#include "common/owners.h"
#include "host/display_read.h"
#include "host/edid.h"
#include "velservice.h"

namespace {

using vel::display::EdidFacts;

// The buffer every recorded value of one call is read into holds the
// largest EDID (32 KiB): on the heap rather than on the caller's stack,
// which may be small.
using EdidReadBuffer = vel::heap_array<BYTE>;

bool Allocate(EdidReadBuffer& buffer) { return buffer.allocate(vel::display::kEdidValueLimit); }

// The model's recorded instances, read into buffer through the library's raw
// registry read.
vel::display::RecordedModel ReadModel(LPCWSTR pnp_id, const EdidReadBuffer& buffer) {
  return vel::display::ReadRecordedModel(pnp_id, &PadServrGetRegistry, buffer.data(),
                                         [](const vel::display::RecordedInstance&) {});
}

// The system's display devices as the walk asks for them, enumerated as it
// goes: nothing is stored beyond the adapter whose monitors are being walked.
class SystemDisplays {
 public:
  bool Adapter(size_t a, std::uint32_t& flags) {
    adapter_ = {};
    adapter_.cb = sizeof adapter_;
    if (!::EnumDisplayDevicesW(nullptr, static_cast<DWORD>(a), &adapter_, 0)) return false;
    flags = adapter_.StateFlags;
    return true;
  }
  bool Monitor(size_t /*a: the adapter last given*/, size_t m, std::uint32_t& flags, const wchar_t*& device_id) {
    monitor_ = {};
    monitor_.cb = sizeof monitor_;
    if (!::EnumDisplayDevicesW(adapter_.DeviceName, static_cast<DWORD>(m), &monitor_, 0)) return false;
    flags = monitor_.StateFlags;
    device_id = monitor_.DeviceID;
    return true;
  }

 private:
  DISPLAY_DEVICEW adapter_ = {};
  DISPLAY_DEVICEW monitor_ = {};
};

} // namespace

void GetEDIDData(LPCWSTR pnpIDStr, LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight,
                 LPDWORD lpdwType) {
  EdidReadBuffer buffer;
  if (!Allocate(buffer)) return;
  const vel::display::RecordedModel model = ReadModel(pnpIDStr, buffer);
  if (!model.classified) return;
  *lpdwType = model.facts.type;
  *lpdwVersion = model.facts.version;
  *lpdwRevision = model.facts.revision;
  *lpdwWidth = model.facts.width;
  *lpdwHeight = model.facts.height;
}

HRESULT GetInternalEDIDVersion(LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight) {
  // One buffer for every model the walk reads.
  EdidReadBuffer buffer;
  if (!Allocate(buffer)) return E_OUTOFMEMORY;
  SystemDisplays displays;
  EdidFacts panel;
  const bool found = vel::display::WalkForPanel<wchar_t>(
      displays, [&buffer](const wchar_t* pnp_id) { return ReadModel(pnp_id, buffer).facts; },
      [](const vel::display::WalkStepView<wchar_t>&) {}, panel);
  if (!found) return S_OK;
  *lpdwVersion = panel.version;
  *lpdwRevision = panel.revision;
  *lpdwWidth = panel.width;
  *lpdwHeight = panel.height;
  return S_OK;
}

extern "C" HRESULT WINAPI crvIsWideScreenType(LPDWORD lpdwWide) noexcept {
  if (lpdwWide == nullptr) return E_FAIL;
  DWORD version = 0, revision = 0, width = 0, height = 0;
  const HRESULT hr = GetInternalEDIDVersion(&version, &revision, &width, &height);
  if (FAILED(hr)) return hr;
  *lpdwWide = vel::display::IsWidePanel(version, revision, width, height) ? 1 : 0;
  return S_OK;
}
