// The fixed export table of VELSERVICE.dll: every name and its ordinal.
#pragma once

namespace vel::test {

// Pins the DLL's binary interface in two lists that the export tests compare with the built file.
// The table gives each known name the ordinal it must keep, and the included list gives the names
// that one build is expected to export. The second may be shorter: an export must have a row in
// the table, but a row may go unexported.
struct ExportEntry {
  unsigned ordinal;
  const char* name;
};

// Ordinals run from 1 to 42 without gaps. Renumbering a row would send a program that links by
// ordinal to a different function.
inline constexpr ExportEntry kExportTable[] = {
    {1, "crvTest"},
    {2, "VUtilGetString"},
    {3, "ReadVMenuData"},
    {4, "WriteVMenuData"},
    {5, "velRemoveActionStruct"},
    {6, "crvExecAction"},
    {7, "PadServrGetRegistry"},
    {8, "PadServrSetRegistry"},
    {9, "velGetParametersDword"},
    {10, "velSetParametersDword"},
    {11, "velGetParametersString"},
    {12, "velSetParametersString"},
    {13, "velGetActionDataString"},
    {14, "velGetActionDataDword"},
    {15, "velSetActionDataString"},
    {16, "velSetActionDataDword"},
    {17, "velGetActionDataStruct"},
    {18, "velSetActionDataStruct"},
    {19, "velInitActions"},
    {20, "crvIsAdministrator"},
    {21, "velGetTargetDir"},
    {22, "crvGetBezlButtons"},
    {23, "crvGetHotKeys"},
    {24, "crvGetSystemBrand"},
    {25, "velGetVELVersion"},
    {26, "velIsUIApplicationSupported"},
    {27, "velGetActionState"},
    {28, "CtrlSystray"},
    {29, "crvIsWideScreenType"},
    {30, "crvIsReveseLang"},
    {31, "crvIsATIUnit"},
    {32, "velSetActionDataStructEx"},
    {33, "crvExecActionEx"},
    {34, "crvGetWirelessStatus"},
    {35, "velDetectWlanWwan"},
    {36, "IsFalun"},
    {37, "IsGrevik"},
    {38, "IsHollis"},
    {39, "DllCanUnloadNow"},
    {40, "DllGetClassObject"},
    {41, "DllRegisterServer"},
    {42, "DllUnregisterServer"},
};

// The exports that VELSERVICE.def lists, read from it when the build is configured.
inline constexpr const char* kDefExports[] = {
#include "def_exports.inc"
};

} // namespace vel::test
