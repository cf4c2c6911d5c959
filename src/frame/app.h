// The module object and its start-up.
//
// Loading the module builds the one CVELSERVICEApp (a static object); the DLL
// entry then runs its InitInstance, which does, in this order: the base
// step, the registration of the module's class factories with COM (it has
// none), the error log's start-up step (read the logging switches; when
// either is on, prepare the log file), and returns TRUE. Start-up never fails
// on the module's account. Unloading destroys the object; nothing is written
// at shutdown.
#pragma once
#include <windows.h>

// The module's instance handle, set by the DLL entry before InitInstance runs.
extern HINSTANCE g_hInstance;

// The application base: what the module asks of an application framework.
class CModuleApp {
 public:
  CModuleApp() noexcept = default;
  CModuleApp(const CModuleApp&) = delete;
  CModuleApp& operator=(const CModuleApp&) = delete;
  virtual ~CModuleApp();
  virtual BOOL InitInstance() noexcept;
  virtual int ExitInstance() noexcept;
};

class CVELSERVICEApp : public CModuleApp {
 public:
  CVELSERVICEApp() noexcept = default;
  ~CVELSERVICEApp() override;
  BOOL InitInstance() noexcept override;

 private:
  // The module defines no class factories, so there is nothing to register.
  static BOOL RegisterClassFactories() noexcept;
};
