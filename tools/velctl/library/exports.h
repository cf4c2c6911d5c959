// The exports of VELSERVICE.dll that velctl calls, as one typed table: each
// member has the type of its declaration in velservice.h and is looked up
// once, when the library is loaded. A command names the exports it needs,
// and it does not run when one of them is missing: the run then fails once,
// naming every missing export.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "velservice.h"

namespace velctl {

// X(name) for every export velctl calls.
#define VELCTL_EXPORTS(X)                                                                                          \
  X(crvTest) X(VUtilGetString) X(PadServrGetRegistry) X(PadServrSetRegistry) X(velGetActionDataString)            \
  X(velGetActionDataDword) X(velSetActionDataString) X(velSetActionDataDword) X(velGetParametersDword)             \
  X(velSetParametersDword) X(velGetParametersString) X(velSetParametersString) X(velRemoveActionStruct)            \
  X(velGetActionDataStruct) X(velSetActionDataStruct) X(velSetActionDataStructEx) X(crvExecAction)                \
  X(crvExecActionEx) X(velGetActionState) X(velInitActions) X(IsFalun) X(IsGrevik) X(IsHollis) X(ReadVMenuData)   \
  X(WriteVMenuData) X(crvGetSystemBrand) X(crvGetBezlButtons) X(crvGetHotKeys) X(crvGetWirelessStatus)            \
  X(velDetectWlanWwan) X(crvIsReveseLang) X(crvIsATIUnit) X(velGetTargetDir) X(velGetVELVersion)                  \
  X(velIsUIApplicationSupported) X(crvIsWideScreenType) X(crvIsAdministrator) X(CtrlSystray)

// Which export: Export::crvTest ...
enum class Export : std::size_t {
#define VELCTL_EXPORT_ID(name) name,
  VELCTL_EXPORTS(VELCTL_EXPORT_ID)
#undef VELCTL_EXPORT_ID
};

struct Exports {
#define VELCTL_EXPORT_MEMBER(name) decltype(&::name) name = nullptr;
  VELCTL_EXPORTS(VELCTL_EXPORT_MEMBER)
#undef VELCTL_EXPORT_MEMBER

  // Each export of the module, by name; those it lacks stay null. A null
  // module gives an empty table.
  static Exports Of(HMODULE module);
  // Whether the export is there.
  bool Has(Export which) const;
  // The names of those of needed that are missing, in that order.
  std::vector<std::string> Lacking(const std::vector<Export>& needed) const;
};

// The export's name, as the .def file gives it.
const char* ExportName(Export which);

} // namespace velctl
