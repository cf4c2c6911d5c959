/* Stands for bridge_automation.idl in the header that widl makes of
 * crvcallbios.idl: the COM and Automation types come from the toolchain. */
#ifndef VEL_BRIDGE_AUTOMATION_H
#define VEL_BRIDGE_AUTOMATION_H
#include <windows.h>
#include <oaidl.h>
#endif
