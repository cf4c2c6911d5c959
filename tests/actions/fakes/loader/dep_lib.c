/* A library that action libraries depend on, for the tests of the loader's
 * view. It exports one function, DEP_VALUE (its name chosen when it is
 * built), which answers a number; built with DEP_NEEDS it gets part of that
 * number from DEP_NEEDS, a function of a library it depends on in turn. */
#include <windows.h>

#ifdef DEP_NEEDS
__declspec(dllimport) int DEP_NEEDS(void);
#endif

int DEP_VALUE(void) {
#ifdef DEP_NEEDS
  return DEP_NEEDS() + 1;
#else
  return 42;
#endif
}
