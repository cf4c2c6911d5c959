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
 * this header as well as a C++ one, in C89, C99, C11 and later and in C++98
 * and later, without a warning at -Wall -Wextra -pedantic.
 */
#ifndef VELSERVICE_H
#define VELSERVICE_H

#include <windows.h>
#include <stddef.h>

/* The layout assertions below, in every language standard the header
 * supports (C89 to C11 and later, C++98 to C++17 and later): the standard's
 * own static assertion where it has one, otherwise a file-scope typedef of
 * an array whose size is negative when the condition is false, so that a
 * compiler that lays a record out otherwise stops with an error at the
 * assertion's line. (Microsoft's compiler has static_assert from Visual
 * C++ 2010 on, whatever __cplusplus says.) */
#define VEL_ASSERT_NAME_(line) vel_layout_assertion_##line
#define VEL_ASSERT_NAME(line) VEL_ASSERT_NAME_(line)
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define VEL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VEL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define VEL_STATIC_ASSERT(cond, msg) typedef char VEL_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

/* No exception ever leaves an export. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1900))
#define VEL_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define VEL_NOEXCEPT throw()
#else
#define VEL_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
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
 * fills more than VMENU_MAX_ENTRIES entries, so a caller that allocates a
 * VMenuData as declared here is always safe, whatever the stored list holds.
 * Entry k starts at byte 8 + 2644 * k. */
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

/* The action database. dwLocalGlobal 1 selects the Local database
 * (HKEY_CURRENT_USER), any other value the Global one (HKEY_LOCAL_MACHINE;
 * callers pass 2). Each action is the key
 * "Software\Corvane\Corvane Vel\Schemes\<scheme>\<ID>" under that root, the ID
 * in signed decimal (4294967295 is "-1"); a null lpszScheme is "Default". Its
 * values are REG_SZ texts, stored without a terminator, and REG_DWORD numbers.
 * A key path longer than 259 characters gives 0x8007007A with no registry
 * access. A null value name names the key's default value. */
#define VEL_DATABASE_LOCAL 1
#define VEL_DATABASE_GLOBAL 2

/* 13: reads one text value of an action into buffer (260 characters) with a
 * read limit of 260 bytes, and terminates it after the characters read. S_OK;
 * E_FAIL when the key or value is missing or the text is longer than 130
 * characters (a 130-character text stored with its terminator is too long as
 * well), buffer then untouched; 0x8007007A; E_INVALIDARG for a null buffer. */
HRESULT WINAPI velGetActionDataString(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                      LPCWSTR lpszValueName, LPWSTR buffer) VEL_NOEXCEPT;

/* 14: reads one number value of an action into *lpdwValue (4 bytes). S_OK;
 * E_FAIL (*lpdwValue untouched); 0x8007007A; E_INVALIDARG for a null pointer. */
HRESULT WINAPI velGetActionDataDword(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                     LPCWSTR lpszValueName, LPDWORD lpdwValue) VEL_NOEXCEPT;

/* 15: stores one text value of an action (at most 260 characters, the
 * terminator not counted), creating the action's key and its parents. S_OK;
 * E_FAIL when the registry refused (its status is not passed on);
 * 0x8007007A; E_INVALIDARG for a null text. */
HRESULT WINAPI velSetActionDataString(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                      LPCWSTR lpszValueName, LPCWSTR text) VEL_NOEXCEPT;

/* 16: stores one number value of an action as REG_DWORD, creating the key.
 * S_OK; E_FAIL; 0x8007007A. */
HRESULT WINAPI velSetActionDataDword(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                     LPCWSTR lpszValueName, DWORD dwValue) VEL_NOEXCEPT;

/* The product's parameters: values of "Software\Corvane\Corvane Vel" in the
 * database of dwLocalGlobal. The result is the registry status of the last
 * registry operation (0 = success, 2 = missing, 234 = too long ...);
 * ERROR_INVALID_PARAMETER (87) for a null pointer, nothing read or written. */

/* 9: reads a number parameter into *lpdwValue (untouched when every read
 * fails). For the Local database, a parameter that only the Global database
 * holds is read from there and copied into the Local one; the result is then
 * the status of that copy, the number being in *lpdwValue either way. */
LONG WINAPI velGetParametersDword(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPDWORD lpdwValue) VEL_NOEXCEPT;

/* 10: stores a number parameter as REG_DWORD. */
LONG WINAPI velSetParametersDword(DWORD dwLocalGlobal, LPCWSTR lpszValueName, DWORD dwValue) VEL_NOEXCEPT;

/* 11: reads a text parameter into buffer (260 characters) with the read limit
 * of 260 bytes, terminated after the characters read; the Local fallback and
 * copy as for velGetParametersDword. */
LONG WINAPI velGetParametersString(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPWSTR buffer) VEL_NOEXCEPT;

/* 12: stores a text parameter (at most 260 characters, no terminator counted). */
LONG WINAPI velSetParametersString(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPCWSTR text) VEL_NOEXCEPT;

/* 5: deletes the action's key from the Local database, scheme "Default"; the
 * Global database is never changed, and the next record read copies the
 * action back from it. 0, or the registry status with its top bit set
 * (0x80000002 when the action is not in the Local database; not the
 * 0x8007xxxx form); 0x8007007A when the key path does not fit. */
HRESULT WINAPI velRemoveActionStruct(DWORD dwActionID) VEL_NOEXCEPT;

/* Whole action records. The action is lpRegButton's ulButtonOrdinal; the
 * operations read or fill the fields from offset 24 on and leave the size
 * field, bytes 4 to 15, ulButtonOrdinal and ulShiftFlags as they are. Texts
 * are read with the limit of velGetActionDataString; a value that is missing
 * or cannot be read leaves its field as the caller had it, unreported.
 * E_INVALIDARG for a null record. */

/* 17: reads the action's record from the chosen database. When the Local
 * database lacks the action, the Global record is read and written into the
 * Local database whole, so that the Local database holds all ten values from
 * then on (values the Global database lacks are written from the record's
 * fields as they stood: callers clear the record first). S_OK (also when that
 * copy could not be stored: the Local database is then left without the
 * action, and the next read copies again); the existence test's status with
 * its top bit set when the action is missing (0x80000002, record untouched,
 * nothing copied); 0x8007007A when the key path does not fit. */
HRESULT WINAPI velGetActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                      PadRegButtonData* lpRegButton) VEL_NOEXCEPT;

/* 18: writes the record's ten values, in the order "Assignment",
 * "szActionDll", "Name", "Icon", "AssignmentDisplay", "Alias", "Flags",
 * "IconId", "AltIconId", "HelpId" (both icon values receive the icon number),
 * creating the key. Every write is attempted; S_OK when all succeeded,
 * otherwise the first failure (E_FAIL, or 0x8007007A when the key path does
 * not fit). */
HRESULT WINAPI velSetActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                      const PadRegButtonData* lpRegButton) VEL_NOEXCEPT;

/* 32: as velSetActionDataStruct for the Ex form, with "IDS" written last. */
HRESULT WINAPI velSetActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                        const PadRegButtonDataEx* lpRegButton) VEL_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Action execution                                                          */
/* ------------------------------------------------------------------------ */

/* The library carries out no action itself: an action library does, a
 * separate DLL that the action's record names (its "szActionDll") or that
 * the library fixes for a few actions.
 *
 * Plug-in contract: what an action library exports and may rely on.
 *
 *   Entry points. Four exports with these exact (case-sensitive, undecorated)
 *   names, each WINAPI, each taking one 32-bit argument and returning an
 *   HRESULT; the function types below declare them:
 *     crvDoAction        carries out an action.       Required.
 *     crvInitAction      prepares an action.          Required.
 *     crvGetActionState  reports an action's state.   Only for actions that have one.
 *     crvDoActionEx      carries out a key push.      Only in KeyPush.dll, which needs nothing else.
 *   A library that lacks crvDoAction or crvInitAction is never called, for
 *   any purpose (velInitActions and velGetActionState refuse it as well).
 *
 *   Life cycle. Every call loads the library afresh, looks up its entry
 *   points, makes at most one call and releases the library before the
 *   export returns: no handle, entry address or library state is kept from
 *   one call to the next, and DllMain sees one attach and one detach per
 *   call (velInitActions loads and releases MENUOPS.DLL 20 times in a row).
 *   A library keeps whatever it must remember in its own storage. Calls may
 *   come on any thread of the calling program, also at the same time.
 *
 *   Where libraries are loaded from. A library named in a record is loaded
 *   from the install folder: crvExecAction loads install folder + "\" +
 *   name, where the name may hold a subfolder ("sub\x.dll") but must not
 *   leave the folder (no leading "\" or "/", no drive, no "..": such a name
 *   is treated as a library that cannot be used, and so is a missing or
 *   relative install folder). velGetActionState loads the record's name as
 *   stored: a full path from that path, a bare file name by the safe search
 *   (next paragraph); any other name is refused. velInitActions and
 *   crvExecActionEx load bare file names by the safe search. The safe
 *   search looks in the calling program's folder and then in the system
 *   folders, never in the current directory or PATH. A library loaded by
 *   full path finds its own dependencies in its own folder, the program's
 *   folder and the system folders.
 *
 *   Arguments and ownership. Every pointer handed to an entry point points
 *   at the caller's memory and is valid only during the call; a library
 *   keeps no pointer and frees nothing.
 *     crvDoAction(record): a 2640-byte PadRegButtonData, dwSize 2640, bytes
 *       4 to 15 zero. Normally the action's record as read from the user's
 *       database (or its alias's record, whose ulShiftFlags is then 22); on
 *       the media-button path and for an action without a record but with a
 *       fixed library, a cleared record carrying only dwSize,
 *       ulButtonOrdinal and ulShiftFlags (the caller's whole flag word).
 *       What the library writes into it is not read afterwards.
 *     crvInitAction(dwActionID): the action ID.
 *     crvGetActionState(lppadButtonData): the caller of velGetActionState's
 *       own PadButtonData, whose ulButtonOrdinal holds the action ID. The
 *       library reports the state by writing into it; what it writes is
 *       agreed between the library and that caller.
 *     crvDoActionEx(record): a 2644-byte PadRegButtonDataEx, dwSize 2644,
 *       ulButtonOrdinal the action ID, ulShiftFlags 0, padData.dwHelpId the
 *       caller's dwParam and dwIDS its RemoteHandle, every other byte zero.
 *
 *   How errors come back. The entry point's HRESULT is the export's result,
 *   passed back unchanged (crvInitAction's becomes velInitActions' result
 *   when it is the last row's call; a negative one is recorded in the
 *   Global parameter "VelInitActionsFailed"). A library must let no
 *   exception out of an entry point. When the library cannot be used (not
 *   found, refused, an entry point missing) the export answers E_FAIL and,
 *   with logging on, writes an error-log entry; for velInitActions the
 *   failure is recorded in "VelInitActionsFailed".
 */

/* The entry points' names, for GetProcAddress. */
#define CRV_DO_ACTION_NAME "crvDoAction"
#define CRV_INIT_ACTION_NAME "crvInitAction"
#define CRV_GET_ACTION_STATE_NAME "crvGetActionState"
#define CRV_DO_ACTION_EX_NAME "crvDoActionEx"

/* The entry points' types. A library declares its own with them, for
 * example: extern "C" CRV_DO_ACTION crvDoAction; */
typedef HRESULT WINAPI CRV_DO_ACTION(PadRegButtonData* lpRegButton);
typedef HRESULT WINAPI CRV_INIT_ACTION(DWORD dwActionID);
typedef HRESULT WINAPI CRV_GET_ACTION_STATE(PadButtonData* lppadButtonData);
typedef HRESULT WINAPI CRV_DO_ACTION_EX(PadRegButtonDataEx* lpRegButton);
typedef CRV_DO_ACTION* PFN_CRV_DO_ACTION;
typedef CRV_INIT_ACTION* PFN_CRV_INIT_ACTION;
typedef CRV_GET_ACTION_STATE* PFN_CRV_GET_ACTION_STATE;
typedef CRV_DO_ACTION_EX* PFN_CRV_DO_ACTION_EX;

/* The press code is the low 16 bits of a button event's flag word. Codes 1
 * and 3 make crvExecAction use the action's own record; any other code
 * follows the record's alias, whose record is read with the flag word 22. */
#define VEL_PRESS_CODE_MASK 0xFFFFu
#define VEL_ALIAS_SHIFT_FLAGS 22

/* The Global parameter in which velInitActions records its last failure. */
#define VEL_INIT_ACTIONS_FAILED L"VelInitActionsFailed"

/* 6: carries out the action padButtonData.ulButtonOrdinal for a button event
 * with the flag word padButtonData.ulShiftFlags.
 *   The media-button actions 8420, 8421, 8422, 8424, 8513 and 8514 go to
 *   RimOps.dll in the install folder with a cleared record, without a
 *   database read. Every other action's record is read from the Local
 *   database, scheme "Default" (copied from the Global one on first use);
 *   unless the press code is 1 or 3, a non-zero alias is followed one level:
 *   the alias's record is read instead, with the flag word 22. Actions
 *   1000 to 1002 always run HotOps.dll, 8550, 8596 and 8617 RimOps.dll,
 *   whatever their record names and also without a record. The library is
 *   install folder + "\" + the name and is called with the record.
 * Result: crvDoAction's result, unchanged, when the library was called.
 * Otherwise: E_FAIL when the record read (the last one: the alias's when one
 * was followed) succeeded, or on the media-button path; that read's own
 * status when it failed (0x80000002 for an action in neither database).
 * With logging on, a record without a library writes "crvExecAction: Action
 * <ID> does not have an Action DLL" to the error log, and a library that
 * cannot be used "... does not have DLL that exports crvDoAction funciton";
 * on the media-button path the logging switches are read again first. */
HRESULT WINAPI crvExecAction(PadButtonData padButtonData) VEL_NOEXCEPT;

/* 33: carries out a key push through crvDoActionEx of KeyPush.dll, loaded by
 * bare name with the safe search (not from the install folder), without a
 * database read. RemoteHandle and dwParam are passed through untouched, in
 * the record's dwIDS and padData.dwHelpId. crvDoActionEx's result; E_FAIL
 * when KeyPush.dll is missing or lacks crvDoActionEx (logged, with logging
 * on, as "crvExecActionEx: Action <ID> does not have DLL that exports
 * crvDoAction funciton"). */
HRESULT WINAPI crvExecActionEx(DWORD dwActionID, HANDLE RemoteHandle, DWORD dwParam) VEL_NOEXCEPT;

/* 27: asks the library of action lppadButtonData->ulButtonOrdinal for the
 * action's state: reads the action's record (Local, "Default"; no alias, no
 * fixed library), loads its szActionDll as stored (a bare name by the safe
 * search, a full path from there; any other name is refused) and calls
 * crvGetActionState with the caller's own pointer, into which the library
 * writes. crvGetActionState's result; the failed read's status (nothing
 * logged); E_FAIL when the record names no library (logged, with logging
 * on, as "velGetActionState: Action <ID> does not have an Action DLL"), the
 * library cannot be used or lacks crvGetActionState; E_INVALIDARG for a null
 * pointer. */
HRESULT WINAPI velGetActionState(PadButtonData* lppadButtonData) VEL_NOEXCEPT;

/* 19: gives the libraries of a built-in table of 87 actions the chance to
 * prepare them: for each row, in order, loads the row's library by bare name
 * with the safe search, calls its crvInitAction with the row's action ID and
 * releases it again. The result of the last crvInitAction call made; E_FAIL
 * when no row's library could be used. Each failure is stored, overwriting
 * the previous one, in the Global parameter "VelInitActionsFailed" (the
 * status of that write is ignored; a walk without failures leaves an earlier
 * text in place), each text ending in a line feed:
 *   "velInitActions: Initializing '<library>' Failed. dwActionID: <ID>."
 *     when crvInitAction answered a negative HRESULT;
 *   "velInitActions: Get Proc Address of this DLL '<library>' Failed. dwActionID: <ID>."
 *     when the library is missing or lacks crvDoAction or crvInitAction.
 * Nothing is written to the error log. */
HRESULT WINAPI velInitActions(void) VEL_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Quick menu                                                                */
/* ------------------------------------------------------------------------ */

/* 36, 37, 38: whether this machine's board belongs to the Falun, Grevik or
 * Hollis platform family. Each compares the per-machine value SystemID of
 * "Software\Corvane\Corvane Vel" (read from the "Software\Wow6432Node\..."
 * copy of the key only when that read fails; at most 260 bytes) with the
 * family's board identifier, "251F", "10D3" or "34BE", without regard to
 * letter case (lstrcmpiW). 1 when they are equal; 0 otherwise, also when no
 * SystemID is recorded, it is longer than 260 bytes, or it has blanks or more
 * text around the identifier. Nothing is written. */
BOOL WINAPI IsFalun(void) VEL_NOEXCEPT;
BOOL WINAPI IsGrevik(void) VEL_NOEXCEPT;
BOOL WINAPI IsHollis(void) VEL_NOEXCEPT;

/* The quick menu ("V Menu") of the current user is an ordered list of action
 * IDs, stored as the REG_BINARY value "VMenuActionIDList" of HKEY_CURRENT_USER
 * "Software\Corvane\Corvane Vel" (consecutive 32-bit IDs, no header; a 0
 * entry is a blanked default entry). Each entry is shown as the action's
 * record from the Local database, scheme "Default".
 *
 * ReadVMenuData queries the firmware through COM (the hot-key list, and the
 * bezel-button list when it builds the default list): the calling thread
 * must have called CoInitializeEx. The library never initialises COM. */

/* 3: fills *pVMenuData with the user's menu: one Ex record per shown entry,
 * in list order, then dwNumEntries, and dwLastUserActionID = 9000 (the
 * stored "LastUserActionID" is not read back). Each filled entry is cleared
 * before its read except its size field and bytes 4 to 15, which are left
 * as the caller had them; a read may also use the entry just after the last
 * filled one (never past entry VMENU_MAX_ENTRIES - 1).
 * Entry rules: 8549 is never shown where it stands, but appended once at
 * the end when the firmware's hot-key list contains "425"; 8543 and 8544 are
 * left out on a Hollis board that is not on mains power (AC-line flag not
 * 1); 8610 is shown only on a Falun board where "TouchSet\TouchSetCPL.exe"
 * exists in the 64-bit program-files folder; an entry whose action has no
 * record in either database is left out. At most VMENU_MAX_ENTRIES entries
 * are filled: later IDs, and the appended 8549 when the menu is full, are
 * dropped.
 * A user without a stored list gets the default list first, built by brand
 * number and platform (crvGetSystemBrand). A stored list that gives no entry
 * because it is empty or its entries cannot be read is replaced by the
 * default list; a list with one readable entry is kept, and so is a list
 * whose every entry the rules leave out.
 * S_OK when the menu holds an entry, or the kept list had every entry left
 * out; E_FAIL when no list is stored and none can be built (the structure
 * then untouched), or when the default list gives no entry either; the
 * failing read's status when the stored list gave nothing and could not be
 * replaced; E_INVALIDARG for a null pointer. */
HRESULT WINAPI ReadVMenuData(VMenuData* pVMenuData) VEL_NOEXCEPT;

/* 4: stores *pVMenuData as the user's menu: each entry's record in the
 * Local database, scheme "Default", in the 2640-byte form ("IDS" is not
 * written); the entries' IDs, in order, as "VMenuActionIDList"
 * (dwNumEntries * 4 bytes); and dwLastUserActionID as the Global parameter
 * "LastUserActionID" (which needs the right to write HKEY_LOCAL_MACHINE).
 * Every step is attempted. 0 when all were stored; otherwise the first
 * failure in that order: a record write's HRESULT (E_FAIL ...), or the
 * registry status of the list or the parameter write.
 * ERROR_INVALID_PARAMETER (87), with nothing written, for a null pointer or
 * more than VMENU_MAX_ENTRIES entries. */
LONG WINAPI WriteVMenuData(const VMenuData* pVMenuData) VEL_NOEXCEPT;

/* 24: the machine's brand number, the Global parameter "SystemBrand"
 * (written by the installer), into *pdwBrand; it chooses the default quick
 * menu: brands 5, 6, 7, 101 and 201 get the general list (the Falun list on a
 * Falun board), 3, 4, 8 and 100 the short list, any other none. The registry
 * status of the read (2 when it is missing, *pdwBrand then untouched);
 * ERROR_INVALID_PARAMETER (87) for a null pointer. */
LONG WINAPI crvGetSystemBrand(LPDWORD pdwBrand) VEL_NOEXCEPT;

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

/* The installer's records under HKEY_LOCAL_MACHINE. Each source is read with a
 * limit of 260 bytes (129 characters and the terminator); a value longer than
 * that, or one that fills the 260 bytes without a terminator, fails at its
 * source with ERROR_MORE_DATA (234) and the next source is tried. A value is
 * returned as stored, whatever its type: no backslash is added or removed and
 * a REG_EXPAND_SZ value comes back unexpanded. */

/* 21: the install folder, into szTargetDir (at least 260 bytes), from the
 * first of these that answers:
 *   1. "Software\Corvane\Corvane Vel", InstalledLocation (an empty value does not count);
 *   2. "Software\Wow6432Node\Corvane\Corvane Vel", InstalledLocation;
 *   3. "Software\Microsoft\Windows\CurrentVersion\Uninstall\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}",
 *      InstallLocation;
 *   4. the same uninstall key under "Software\Wow6432Node", InstallLocation.
 * 0 when a source answered (sources 2 to 4 also with an empty value, which
 * gives the empty text); otherwise the registry status of source 4 (2 when it
 * is absent) with szTargetDir left as it was, so a caller that goes on
 * regardless clears its buffer first. ERROR_INVALID_PARAMETER (87) for a null
 * szTargetDir, with nothing read. */
LONG WINAPI velGetTargetDir(LPWSTR szTargetDir) VEL_NOEXCEPT;

/* 25: the installed version text, into szDisplayVersion (at least 260 bytes):
 * DisplayVersion of the uninstall key (an empty value does not count), else of
 * its Wow6432Node copy. 0 when found; otherwise the status of the second read
 * with szDisplayVersion left as it was. ERROR_INVALID_PARAMETER (87) for a null
 * szDisplayVersion, with nothing read. */
LONG WINAPI velGetVELVersion(LPWSTR szDisplayVersion) VEL_NOEXCEPT;

/* 26: 1 when the on-screen program, "VelOv.exe" in the install folder, exists
 * and can be opened (for no access: neither read nor write, no sharing, only
 * an existing file); 0 otherwise, also when no install folder is recorded. */
BOOL WINAPI velIsUIApplicationSupported(void) VEL_NOEXCEPT;

/* 29: whether the built-in panel is of the wide-screen type. The panel is
 * the first monitor (adapters and their monitors in the system's order,
 * mirroring-driver adapters, inactive monitors and "Default_Monitor" passed
 * over) whose model's EDID, as Windows recorded it under HKLM
 * "SYSTEM\CurrentControlSet\Enum\DISPLAY", classifies as a digital LCD; the
 * last classified of the model's recorded instances counts. *lpdwWide
 * receives 1 when that EDID has version 1 or higher, revision 2 or higher and
 * a first detailed timing wider than 4:3, else 0 (also when no panel is
 * found). S_OK whenever it answered; E_FAIL for a null lpdwWide, with nothing
 * examined; E_OUTOFMEMORY, with nothing written, when memory runs out. */
HRESULT WINAPI crvIsWideScreenType(LPDWORD lpdwWide) VEL_NOEXCEPT;

/* 20: 1 when the Administrators group (S-1-5-32-544) is in force in the
 * calling process's access token: present, enabled and not deny-only, as
 * CheckTokenMembership sees it. 0 otherwise, and on every failure: an
 * administrator running with a filtered token (the group deny-only) gets 0.
 * The process's token is asked, not a thread's impersonation token. Nothing
 * is cached between calls. */
BOOL WINAPI crvIsAdministrator(void) VEL_NOEXCEPT;

/* ------------------------------------------------------------------------ */
/* Tray control                                                              */
/* ------------------------------------------------------------------------ */

/* The tray program's window, which hiding the icon asks to quit, and the
 * event that another product program creates and waits on in order to show
 * the icon again. The library only finds the window and pulses the event. */
#define VEL_SYSTRAY_WINDOW_CLASS L"Ardent Vel SysTray Class"
#define VEL_SYSTRAY_WINDOW_TITLE L"Ardent Vel SysTray Window"
#define VEL_SYSTRAY_SHOW_EVENT L"Corvane VELCTRL SysTray"
/* The user's choice, a number parameter of the per-user database. */
#define VEL_SYSTRAY_PARAMETER L"ShowIconOnSystemTray"

/* CtrlSystray commands. */
#define CTRLSYSTRAY_SET 1 /* *lpdwState on entry: 0 hides the icon, 1 shows it */
#define CTRLSYSTRAY_GET 2 /* *lpdwState receives the stored choice */

/* 28: hides, shows or reports the tray icon.
 *   CTRLSYSTRAY_SET, *lpdwState 0: posts WM_QUIT to the tray program's window
 *       when it runs (not awaited), then stores 0; the store's status.
 *   CTRLSYSTRAY_SET, *lpdwState 1: stores 1, then pulses the show event;
 *       E_FAIL when the event could not be pulsed (its owner is not running),
 *       otherwise the store's status (0 when the choice was kept).
 *   CTRLSYSTRAY_GET: reads the choice into *lpdwState (per-user, taken from
 *       the per-machine value and kept per-user when only that exists); the
 *       read's status, *lpdwState untouched when nothing could be read.
 * The choice is the per-user parameter "ShowIconOnSystemTray" (see
 * velSetParametersDword). A positive result is a registry error code, a
 * negative one an HRESULT. E_INVALIDARG, with nothing posted, pulsed or
 * stored, for a null lpdwState, another command, or a state other than 0
 * and 1 with CTRLSYSTRAY_SET. */
HRESULT WINAPI CtrlSystray(DWORD dwCmd, LPDWORD lpdwState) VEL_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELSERVICE_H */
