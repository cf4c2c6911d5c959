/*
 * InitInstance ignores what its steps return, so a logging failure cannot stop the module from
 * loading.
 */
#include "frame/app.h"

#include "frame/error_log.h"

HINSTANCE g_hInstance = nullptr;

CModuleApp::~CModuleApp() = default;
BOOL CModuleApp::InitInstance() noexcept { return TRUE; }
int CModuleApp::ExitInstance() noexcept { return 0; }

CVELSERVICEApp::~CVELSERVICEApp() = default;

BOOL CVELSERVICEApp::RegisterClassFactories() noexcept { return TRUE; }

BOOL CVELSERVICEApp::InitInstance() noexcept {
  CModuleApp::InitInstance();
  RegisterClassFactories();
  crvUpdateGlobals();
  // Needs the switches crvUpdateGlobals just read: Settings 2 sets AlwaysLog alone, which suffices
  // here.
  if (g_bLogOnFail || AlwaysLog) CreateLogFile(kLogFileName);
  return TRUE;
}
