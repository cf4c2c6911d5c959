// The read of one monitor model's recorded EDID values: every instance
// Windows recorded under HKLM "SYSTEM\CurrentControlSet\Enum\DISPLAY\<PnP
// id>", its "Device Parameters" value "EDID" read whole through the
// library's raw registry read and classified by the EDID rules
// (host/edid.h). Inline, so that velctl, which explains each instance, reads
// exactly as the library does: the library hands in its own
// PadServrGetRegistry, velctl the one the DLL exports.
#pragma once
#include <windows.h>

#include <initializer_list>

#include "common/owners.h"
#include "common/text.h"
#include "host/edid.h"
#include "store/registry_read.h"

namespace vel::display {

constexpr wchar_t kDisplayEnumKey[] = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";
constexpr wchar_t kDeviceParametersKey[] = L"Device Parameters";
constexpr wchar_t kEdidValueName[] = L"EDID";

// Joins parts with backslashes into a MAX_PATH buffer; false when the path
// does not fit, so that it is never opened cut short.
inline bool JoinKeyPath(WCHAR (&path)[MAX_PATH], std::initializer_list<LPCWSTR> parts) {
  path[0] = L'\0';
  bool first = true;
  for (LPCWSTR part : parts) {
    if (!first && text::Append(path, MAX_PATH, L"\\") != kOk) return false;
    if (text::Append(path, MAX_PATH, part) != kOk) return false;
    first = false;
  }
  return true;
}

// One recorded instance as read.
struct RecordedInstance {
  const wchar_t* name = nullptr;  // the instance key's name; valid during the call to on_instance only
  // The read's status: ERROR_SUCCESS, ERROR_MORE_DATA for a value longer
  // than kEdidValueLimit bytes, ERROR_FILENAME_EXCED_RANGE for a key path
  // longer than 259 characters (not read), or what the registry answered.
  LONG status = ERROR_SUCCESS;
  DWORD size = 0;   // the value's bytes, when read
  EdidFacts facts;  // how the value classifies; nothing when it was not read
};

// What the read of a model gives.
struct RecordedModel {
  bool recorded = false;    // the model's key exists and could be opened
  bool classified = false;  // some instance classified
  EdidFacts facts;          // the last classified instance in enumeration order; zeros when none
};

// Reads and classifies every recorded instance of the model pnp_id, in the
// registry's enumeration order (a 260-character name buffer, until the
// enumeration fails), each value read whole into buffer, which holds
// kEdidValueLimit bytes, and classified by ClassifyEdidValue. A value that
// cannot be read (missing, longer than the buffer, its path too long)
// classifies as nothing. on_instance(const RecordedInstance&) hears of each
// instance in order. Holds no key past the call and allocates nothing.
template <typename OnInstance>
RecordedModel ReadRecordedModel(LPCWSTR pnp_id, store::RegistryRead raw_read, BYTE* buffer, OnInstance&& on_instance) {
  RecordedModel model;
  WCHAR model_path[MAX_PATH];
  if (!JoinKeyPath(model_path, {kDisplayEnumKey, pnp_id})) return model;
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, model_path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return model;
  model.recorded = true;
  for (DWORD index = 0;; ++index) {
    WCHAR name[MAX_PATH];
    DWORD chars = MAX_PATH;
    if (::RegEnumKeyExW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;  // normally ERROR_NO_MORE_ITEMS
    }
    RecordedInstance instance;
    instance.name = name;
    WCHAR path[MAX_PATH];
    if (!JoinKeyPath(path, {kDisplayEnumKey, pnp_id, name, kDeviceParametersKey})) {
      instance.status = ERROR_FILENAME_EXCED_RANGE;
    } else {
      DWORD type = REG_NONE;
      DWORD size = static_cast<DWORD>(kEdidValueLimit);
      instance.status = raw_read(HKEY_LOCAL_MACHINE, path, kEdidValueName, &type, buffer, &size);
      // Only the bytes the read reports are classified, so what an earlier
      // instance or a failed read left in the buffer never counts.
      if (instance.status == ERROR_SUCCESS) {
        instance.size = size;
        instance.facts = ClassifyEdidValue(buffer, size);
      }
    }
    if (TakeIfClassified(instance.facts, model.facts)) model.classified = true;
    on_instance(static_cast<const RecordedInstance&>(instance));
  }
  return model;
}

} // namespace vel::display
