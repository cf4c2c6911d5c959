// The stand-in's firmware-call object: IcrvCallBios answered from the reply
// table (reply_table.h), and its class factory. The same object serves in
// process (crvbridge.dll) and out of process (crvwmiex.exe, as the service
// "crvwmiex"). It holds no state of its own: every call reads the table.
#pragma once
#include <windows.h>
#include <unknwn.h>

namespace bridge {

// A new class factory of the firmware-call class, with one reference.
IClassFactory* NewClassFactory() noexcept;

// True when no object of the module and no factory lock is alive.
bool CanUnload() noexcept;

} // namespace bridge
