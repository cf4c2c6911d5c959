#include "host/display.h"

#include <array>
#include <initializer_list>
#include <new>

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

using EdidBlock = std::array<BYTE, vel::display::kEdidReadLimit>;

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
EdidBlock ReadInstanceBlock(LPCWSTR pnp_id, LPCWSTR instance) {
  EdidBlock block{};
  WCHAR path[MAX_PATH];
  if (!JoinKeyPath(path, {kDisplayEnum, pnp_id, instance, kDeviceParameters})) return block;
  DWORD type = REG_NONE;
  DWORD size = static_cast<DWORD>(block.size());
  CcrvReg reg;
  if (reg.crvGetRegistry(HKEY_LOCAL_MACHINE, path, kEdidValue, &type, block.data(), &size) != ERROR_SUCCESS) {
    block.fill(0);
  }
  return block;
}

} // namespace

void GetEDIDData(LPCWSTR pnpIDStr, LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight,
                 LPDWORD lpdwType) {
  WCHAR model_path[MAX_PATH];
  if (!JoinKeyPath(model_path, {kDisplayEnum, pnpIDStr})) return;
  vel::unique_hkey model;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, model_path, 0, KEY_READ, model.put()) != ERROR_SUCCESS) return;

  std::vector<EdidBlock> blocks;
  for (DWORD index = 0;; ++index) {
    WCHAR instance[MAX_PATH];
    DWORD chars = MAX_PATH;
    if (::RegEnumKeyExW(model.get(), index, instance, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;  // normally ERROR_NO_MORE_ITEMS
    }
    blocks.push_back(ReadInstanceBlock(pnpIDStr, instance));
  }

  EdidFacts facts;
  if (!vel::display::LastClassified(blocks, facts)) return;
  *lpdwType = facts.type;
  *lpdwVersion = facts.version;
  *lpdwRevision = facts.revision;
  *lpdwWidth = facts.width;
  *lpdwHeight = facts.height;
}

void GetInternalEDIDVersion(LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight) {
  const auto search = vel::display::FindBuiltInPanel(vel::display::GatherDisplayDevices(), vel::display::ReadModel);
  if (!search.found) return;
  *lpdwVersion = search.panel.version;
  *lpdwRevision = search.panel.revision;
  *lpdwWidth = search.panel.width;
  *lpdwHeight = search.panel.height;
}

namespace vel::display {

EdidFacts ReadModel(const std::wstring& pnp_id) {
  DWORD version = 0, revision = 0, width = 0, height = 0, type = 0;
  GetEDIDData(pnp_id.c_str(), &version, &revision, &width, &height, &type);
  return EdidFacts{type, version, revision, width, height};
}

} // namespace vel::display

extern "C" HRESULT WINAPI crvIsWideScreenType(LPDWORD lpdwWide) noexcept {
  if (lpdwWide == nullptr) return E_FAIL;
  DWORD version = 0, revision = 0, width = 0, height = 0;
  try {
    GetInternalEDIDVersion(&version, &revision, &width, &height);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *lpdwWide = vel::display::IsWidePanel(version, revision, width, height) ? 1 : 0;
  return S_OK;
}
