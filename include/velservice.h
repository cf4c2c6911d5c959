/*
 * velservice.h: the binary interface of VELSERVICE.dll, the VEL Database Handler.
 *
 * The Vel programs load VELSERVICE.dll in-process (it is 32-bit code, on 32-bit
 * and 64-bit Windows) and call its exports to keep the action database, carry
 * out button actions through action libraries, keep each user's quick menu,
 * ask the firmware about hot keys and radios, answer questions about the
 * machine and show or hide the tray icon.
 *
 * Every export is WINAPI (stdcall) with an undecorated name and a fixed
 * ordinal (VELSERVICE.def). Texts are UTF-16. BOOL results are 1 or 0; LONG
 * results are Windows registry status codes (0 = success); HRESULT results are
 * negative on failure. Buffers belong to the caller; the library hands out no
 * memory and holds no handle, key, library or COM object between calls.
 * A null pointer that an export must read or write gives E_INVALIDARG from an
 * HRESULT export, ERROR_INVALID_PARAMETER (87) from a LONG export and 0 from a
 * BOOL or int export, with nothing written; the exceptions are stated at the
 * export.
 *
 * Plain C declarations: a C caller or an action library in C compiles against
 * this header as well as a C++ one.
 */
#ifndef VELSERVICE_H
#define VELSERVICE_H

#include <windows.h>
#include <stddef.h>

#ifdef __cplusplus
#define VEL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
/* No exception ever leaves an export. */
#define VEL_NOEXCEPT noexcept
extern "C" {
#else
#define VEL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#define VEL_NOEXCEPT
#endif

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */

/* Text fields and the library's text buffers hold MAX_PATH (260) characters,
 * terminator included. */
#define VEL_TEXT_CHARS 260

/* The button identity: the action ID and the button event's flag word. */
typedef struct PadButton {
    ULONG ulButtonOrdinal; /* action ID */
    ULONG ulShiftFlags;    /* flag word; its low 16 bits are the press code */
} PadButton;

/* The button event a calling program passes: the same two words. */
typedef struct PadButtonData {
    ULONG ulButtonOrdinal;
    ULONG ulShiftFlags;
} PadButtonData;

/* The action's identity and its values in the action database. The database
 * value of each field is named beside it. */
typedef struct PadData {
    PadButton padButton;                       /* the action's key name; flag word not stored */
    DWORD dwAlias;                             /* "Alias": action that stands in for this one, 0 = none */
    WCHAR szIcon[VEL_TEXT_CHARS];              /* "Icon" */
    DWORD dwIconId;                            /* "IconId", replaced by "AltIconId" when present */
    DWORD dwFlags;                             /* "Flags" */
    DWORD dwHelpId;                            /* "HelpId" */
    WCHAR szName[VEL_TEXT_CHARS];              /* "Name": display name */
    WCHAR szAssignment[VEL_TEXT_CHARS];        /* "Assignment" */
    WCHAR szAssignmentDisplay[VEL_TEXT_CHARS]; /* "AssignmentDisplay" */
    WCHAR szActionDll[VEL_TEXT_CHARS];         /* "szActionDll": the action library's file name, empty = none */
} PadData;

/* An action record: 2640 bytes. The size field is set by whoever hands the
 * record to an action library; the store neither reads nor writes it, nor
 * bytes 4 to 15. */
#define PAD_REG_BUTTON_DATA_SIZE 2640
typedef struct PadRegButtonData {
    DWORD dwSize;
    BYTE reserved[12];
    PadData padData;
} PadRegButtonData;

/* The Ex form: 2644 bytes, with "IDS" (the action's resource number) at the end. */
#define PAD_REG_BUTTON_DATA_EX_SIZE 2644
typedef struct PadRegButtonDataEx {
    DWORD dwSize;
    BYTE reserved[12];
    PadData padData;
    DWORD dwIDS;
} PadRegButtonDataEx;

/* The user's quick menu. The caller allocates and owns it. The library never
 * fills more than VMENU_MAX_ENTRIES entries, so a VMenuData as declared here
 * is always large enough. Entry k starts at byte 8 + 2644 * k. */
#define VMENU_MAX_ENTRIES 64
typedef struct VMenuData {
    DWORD dwNumEntries;       /* entries filled in actionData */
    DWORD dwLastUserActionID; /* set to 9000 on read; stored as "LastUserActionID" on write */
    PadRegButtonDataEx actionData[VMENU_MAX_ENTRIES];
} VMenuData;

VEL_STATIC_ASSERT(sizeof(PadButton) == 8, "PadButton is 8 bytes");
VEL_STATIC_ASSERT(sizeof(PadButtonData) == 8, "PadButtonData is 8 bytes");
VEL_STATIC_ASSERT(sizeof(PadRegButtonData) == PAD_REG_BUTTON_DATA_SIZE, "PadRegButtonData is 2640 bytes");
VEL_STATIC_ASSERT(sizeof(PadRegButtonDataEx) == PAD_REG_BUTTON_DATA_EX_SIZE, "PadRegButtonDataEx is 2644 bytes");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, dwSize) == 0, "size field at 0");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, reserved) == 4, "bytes 4 to 15");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.padButton.ulButtonOrdinal) == 16, "ulButtonOrdinal at 16");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.padButton.ulShiftFlags) == 20, "ulShiftFlags at 20");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.dwAlias) == 24, "Alias at 24");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.szIcon) == 28, "Icon at 28");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.dwIconId) == 548, "IconId at 548");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.dwFlags) == 552, "Flags at 552");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.dwHelpId) == 556, "HelpId at 556");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.szName) == 560, "Name at 560");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.szAssignment) == 1080, "Assignment at 1080");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.szAssignmentDisplay) == 1600, "AssignmentDisplay at 1600");
VEL_STATIC_ASSERT(offsetof(PadRegButtonData, padData.szActionDll) == 2120, "szActionDll at 2120");
VEL_STATIC_ASSERT(offsetof(PadRegButtonDataEx, padData) == offsetof(PadRegButtonData, padData), "same layout");
VEL_STATIC_ASSERT(offsetof(PadRegButtonDataEx, dwIDS) == 2640, "IDS at 2640");
VEL_STATIC_ASSERT(offsetof(VMenuData, dwNumEntries) == 0, "dwNumEntries at 0");
VEL_STATIC_ASSERT(offsetof(VMenuData, dwLastUserActionID) == 4, "dwLastUserActionID at 4");
VEL_STATIC_ASSERT(offsetof(VMenuData, actionData) == 8, "entry 0 at 8");
VEL_STATIC_ASSERT(sizeof(VMenuData) == 8 + PAD_REG_BUTTON_DATA_EX_SIZE * VMENU_MAX_ENTRIES, "entry k at 8 + 2644 k");

/* ------------------------------------------------------------------------ */
/* Library frame                                                             */
/* ------------------------------------------------------------------------ */

/* 1: copies "A call to VELSERVICE.DLL is successful" into buffer (at least 80
 * characters). 1 when copied whole; 0 for a null buffer. */
BOOL WINAPI crvTest(LPWSTR buffer) VEL_NOEXCEPT;

/* 2: loads string id of the module's string table, in the thread's
 * interface language as the system picks it, into buffer (260 characters,
 * cut at 259). The number of characters copied; 0 when the table has no such
 * string or buffer is null. */
int WINAPI VUtilGetString(UINT id, LPWSTR buffer) VEL_NOEXCEPT;

/* 39 to 42, COM server entry points (declared by <objbase.h>):
 *   DllCanUnloadNow      S_OK (the module has no class objects).
 *   DllGetClassObject    CLASS_E_CLASSNOTAVAILABLE with *ppv null; E_INVALIDARG for a null ppv.
 *   DllRegisterServer    registers the embedded type library; SELFREG_E_TYPELIB when it cannot.
 *   DllUnregisterServer  unregisters it (LIBID, 1.0, locale 0); SELFREG_E_TYPELIB when it cannot. */

/* ------------------------------------------------------------------------ */
/* Settings store                                                            */
/* ------------------------------------------------------------------------ */

/* 7: opens lpszSubKey under hRootKey for reading, queries lpszValueName into
 * data (size in bytes in/out; data may be null to ask for the size), closes
 * the key. The registry status, unchanged: no check, default or terminator is
 * added, so a text arrives as the registry holds it. */
LONG WINAPI PadServrGetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, LPDWORD lpdwType,
                                LPBYTE lpData, LPDWORD lpcbData) VEL_NOEXCEPT;

/* 8: creates or opens lpszSubKey under hRootKey (every missing parent is
 * created), sets lpszValueName to cbData bytes of type dwType, closes the key.
 * The registry status, unchanged. */
LONG WINAPI PadServrSetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, DWORD dwType,
                                const BYTE* lpData, DWORD cbData) VEL_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Action execution                                                          */
/* ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------ */
/* Quick menu                                                                */
/* ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------ */
/* Firmware and hardware queries                                             */
/* ------------------------------------------------------------------------ */

/* The firmware is asked through the maker's firmware bridge service
 * (crvwmiex, a COM server): every call of crvGetBezlButtons, crvGetHotKeys and
 * crvGetWirelessStatus creates the bridge object in the calling thread's
 * apartment, makes one or two firmware calls and releases it. The library
 * never initialises COM: the calling thread must have called CoInitializeEx
 * (otherwise these return CO_E_NOTINITIALIZED). Nothing is cached; when the
 * bridge is missing, its creation failure (REGDB_E_CLASSNOTREG ...) is
 * returned. */

/* Hot keys and bezel buttons: lists of decimal codes, each followed by a
 * comma ("57352,57353,"), of at most 259 characters (cut there, possibly
 * inside a number). The firmware's key table holds the hot-key codes, the
 * separator 65535 and the bezel-button codes. */
#define VEL_KEY_LIST_CHARS 260

/* 22: the bezel-button codes into szBezlKeys (260 characters, always
 * rewritten: the list, or the empty text when none was read). The firmware
 * call's HRESULT; E_FAIL when the firmware did not answer (the list is then
 * empty) or memory is short; E_INVALIDARG for a null buffer (no call made). */
HRESULT WINAPI crvGetBezlButtons(LPWSTR szBezlKeys) VEL_NOEXCEPT;

/* 23: the hot-key codes into szHotKeys, as crvGetBezlButtons does. */
HRESULT WINAPI crvGetHotKeys(LPWSTR szHotKeys) VEL_NOEXCEPT;

/* 34: whether the wireless LAN and the wireless WAN radios transmit: 1 or 0
 * into each, both 0 unless the firmware said otherwise. Asks for the
 * wireless state bytes and, when the firmware does not answer that, for the
 * radio device table. The last firmware call's HRESULT; E_FAIL when neither
 * was answered; E_INVALIDARG when either pointer is null (nothing written,
 * no call made). */
HRESULT WINAPI crvGetWirelessStatus(LPDWORD wLanState, LPDWORD wWanState) VEL_NOEXCEPT;

/* 35: 0 when the machine has a wireless WAN radio, that is when the text
 * value "Wwan" under HKLM "Software\Corvane\Corvane Vel" (or, when that read
 * fails, under "Software\Wow6432Node\Corvane\Corvane Vel") is "Yes" in any
 * case; 1 otherwise, failed reads included. A value of more than 260 bytes
 * does not fit the read and gives 1; the value's type is not checked. */
DWORD WINAPI velDetectWlanWwan(void) VEL_NOEXCEPT;

/* 30: *bReverseLang = 1 when the system's default interface language
 * (GetSystemDefaultUILanguage, not the user's) is written right to left: its
 * primary language (identifier AND 0x3FF) is Arabic (0x01) or Hebrew (0x0D);
 * 0 otherwise. S_OK; E_INVALIDARG for a null pointer. (The name is spelled
 * so.) */
HRESULT WINAPI crvIsReveseLang(LPDWORD bReverseLang) VEL_NOEXCEPT;

/* 31: *lpdwResult = 1 when the text value "ATIUnit" under HKCU
 * "Software\Corvane\Corvane Vel" is exactly "Yes" (case counted), 0
 * otherwise; the per-machine keys are not read. S_OK; E_INVALIDARG for a
 * null pointer. */
HRESULT WINAPI crvIsATIUnit(LPDWORD lpdwResult) VEL_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Host environment                                                          */
/* ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------ */
/* Tray control                                                              */
/* ------------------------------------------------------------------------ */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELSERVICE_H */
