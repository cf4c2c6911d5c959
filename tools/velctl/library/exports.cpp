#include "library/exports.h"

namespace velctl {

const char* ExportName(Export which) {
  static constexpr const char* kNames[] = {
#define VELCTL_EXPORT_NAME(name) #name,
      VELCTL_EXPORTS(VELCTL_EXPORT_NAME)
#undef VELCTL_EXPORT_NAME
  };
  return kNames[static_cast<std::size_t>(which)];
}

Exports Exports::Of(HMODULE module) {
  Exports x;
  if (module == nullptr) return x;
#define VELCTL_EXPORT_LOAD(name) \
  x.name = reinterpret_cast<decltype(x.name)>(reinterpret_cast<void*>(::GetProcAddress(module, #name)));
  VELCTL_EXPORTS(VELCTL_EXPORT_LOAD)
#undef VELCTL_EXPORT_LOAD
  return x;
}

bool Exports::Has(Export which) const {
  switch (which) {
#define VELCTL_EXPORT_HAS(name) \
  case Export::name:            \
    return name != nullptr;
    VELCTL_EXPORTS(VELCTL_EXPORT_HAS)
#undef VELCTL_EXPORT_HAS
  }
  return false;
}

std::vector<std::string> Exports::Lacking(const std::vector<Export>& needed) const {
  std::vector<std::string> names;
  for (Export which : needed) {
    if (!Has(which)) names.push_back(ExportName(which));
  }
  return names;
}

} // namespace velctl
