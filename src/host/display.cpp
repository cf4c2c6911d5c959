#include "host/display.h"

#include <initializer_list>

#include "common/owners.h"
#include "common/text.h"
#include "host/edid.h"
#include "store/crv_reg.h"
#include "velservice.h"

namespace {

using vel::display::EdidFacts;

constexpr wchar_t kDisplayEnum[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";
constexpr wchar_t kDeviceParameters[] = L"Device Parameters";
constexpr wchar_t kEdidValue[] = L"EDID";


// Joins parts with backslashes into a MAX_PATH buffer; false when the path
// does not fit, so that it is never opened cut short.
bool JoinKeyPath(WCHAR (&path)[MAX_PATH], std::initializer_list<LPCWSTR> parts) {
  path[0] = L'\0';
  bool first = true;
  for (LPCWSTR part : parts) {
    if (!first && vel::text::Append(path, MAX_PATH, L"\\") != vel::kOk) return false;
    if (vel::text::Append(path, MAX_PATH, part) != vel::kOk) return false;
    first = false;
  }
  return true;
}

// One instance's block, in a buffer cleared before the read. A failed read
// (the value missing, or longer than the limit) leaves it clear, which
// classifies as nothing: the registry leaves the buffer's content undefined
// when the value does not fit, so it is cleared again.
void ReadInstanceBlock(LPCWSTR pnp_id, LPCWSTR instance, BYTE (&block)[vel::display::kEdidReadLimit]) {
  ZeroMemory(block, sizeof block);
  WCHAR path[MAX_PATH];
  if (!JoinKeyPath(path, {kDisplayEnum, pnp_id, instance, kDeviceParameters})) return;
  DWORD type = REG_NONE;
  DWORD size = sizeof block;
  CcrvReg reg;
  if (reg.crvGetRegistry(HKEY_LOCAL_MACHINE, path, kEdidValue, &type, block, &size) != ERROR_SUCCESS) {
    ZeroMemory(block, sizeof block);
  }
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
  WCHAR model_path[MAX_PATH];
  if (!JoinKeyPath(model_path, {kDisplayEnum, pnpIDStr})) return;
  vel::unique_hkey model;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, model_path, 0, KEY_READ, model.put()) != ERROR_SUCCESS) return;

  // Every recorded instance, in enumeration order; the last classified one wins.
  for (DWORD index = 0;; ++index) {
    WCHAR instance[MAX_PATH];
    DWORD chars = MAX_PATH;
    if (::RegEnumKeyExW(model.get(), index, instance, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;  // normally ERROR_NO_MORE_ITEMS
    }
    BYTE block[vel::display::kEdidReadLimit];
    ReadInstanceBlock(pnpIDStr, instance, block);
    const EdidFacts facts = vel::display::ClassifyEdid(block, sizeof block);
    if (facts.type == vel::display::kNotClassified) continue;
    *lpdwType = facts.type;
    *lpdwVersion = facts.version;
    *lpdwRevision = facts.revision;
    *lpdwWidth = facts.width;
    *lpdwHeight = facts.height;
  }
}

void GetInternalEDIDVersion(LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight) {
  SystemDisplays displays;
  EdidFacts panel;
  if (!vel::display::WalkForPanel<wchar_t>(displays, vel::display::ReadModel,
                                           [](const vel::display::WalkStepView<wchar_t>&) {}, panel)) {
    return;
  }
  *lpdwVersion = panel.version;
  *lpdwRevision = panel.revision;
  *lpdwWidth = panel.width;
  *lpdwHeight = panel.height;
}

namespace vel::display {

EdidFacts ReadModel(const wchar_t* pnp_id) {
  DWORD version = 0, revision = 0, width = 0, height = 0, type = 0;
  GetEDIDData(pnp_id, &version, &revision, &width, &height, &type);
  return EdidFacts{type, version, revision, width, height};
}

} // namespace vel::display

extern "C" HRESULT WINAPI crvIsWideScreenType(LPDWORD lpdwWide) noexcept {
  if (lpdwWide == nullptr) return E_FAIL;
  DWORD version = 0, revision = 0, width = 0, height = 0;
  GetInternalEDIDVersion(&version, &revision, &width, &height);
  *lpdwWide = vel::display::IsWidePanel(version, revision, width, height) ? 1 : 0;
  return S_OK;
}
