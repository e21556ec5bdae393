/*
 * rfc.h - the RFC runtime's C interface, client side.
 *
 * Connections to a partner system, remote calls (send, poll, receive, cancel), structure
 * installation, internal tables, string allocation, the per-thread error record and the
 * connection's attributes, code pages and tickets.
 *
 * Conventions:
 * - Every operation that can fail fills the calling thread's error record (read it with
 *   RfcLastErrorEx) and calls the error handler installed with RfcEnvironment, passing the
 *   operation's name ("RfcOpenEx", "ItCreate", ...).
 * - Texts are zero-terminated byte strings. Fixed-size text fields of records are
 *   zero-terminated inside their arrays.
 * - Handles are 32-bit, 0 is never a valid handle, and a connection handle is never reused
 *   within one process.
 * - One connection carries one call at a time; different connections may be used from
 *   different threads at once. Internal tables and their rows belong to one thread at a time.
 */
#ifndef VXRFC_RFC_H
#define VXRFC_RFC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VXRFC_BUILDING)
#define RFC_API __declspec(dllexport)
#else
#define RFC_API __declspec(dllimport)
#endif
#else
#define RFC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------- */
/* Basic types                                                                               */
/* ---------------------------------------------------------------------------------------- */

typedef uint32_t RFC_HANDLE;     /* connection handle; 0 is no connection */
typedef uint32_t RFC_TYPEHANDLE; /* a type code below, or the handle of an installed structure */
typedef struct vx_itab* ITAB_H;  /* internal table; NULL is no table */

#define RFC_HANDLE_NULL ((RFC_HANDLE)0)

/* Return codes. */
typedef enum {
  RFC_OK = 0,
  RFC_FAILURE = 1,
  RFC_EXCEPTION = 2,     /* the function module raised an ABAP exception */
  RFC_SYS_EXCEPTION = 3, /* the partner reported a system failure */
  RFC_CALL = 4,          /* the partner sent a call back instead of a reply */
  RFC_CLOSED = 6,        /* the connection is gone */
  RFC_RETRY = 7,         /* the reply has not begun to arrive yet */
  RFC_NOT_INITIALIZED = 16,
  RFC_INVALID_HANDLE = 18,
  RFC_INVALID_PARAMETER = 19,
  RFC_CANCELED = 20
} RFC_RC;

/* Field and parameter type codes (the ABAP field types). Installed structures have handles
 * of their own, always above RFCTYPE_LAST_CODE. */
enum {
  RFCTYPE_CHAR = 0,    /* blank-padded characters */
  RFCTYPE_DATE = 1,    /* 8 characters YYYYMMDD */
  RFCTYPE_BCD = 2,     /* packed decimal */
  RFCTYPE_TIME = 3,    /* 6 characters HHMMSS */
  RFCTYPE_BYTE = 4,    /* raw bytes */
  RFCTYPE_ITAB = 5,    /* internal table; no value of its own */
  RFCTYPE_NUM = 6,     /* numeric text, right-aligned digits */
  RFCTYPE_FLOAT = 7,   /* 8-byte IEEE double, machine byte order */
  RFCTYPE_INT = 8,     /* 4-byte signed integer, machine byte order */
  RFCTYPE_INT2 = 9,    /* 2-byte signed integer, machine byte order */
  RFCTYPE_INT1 = 10,   /* 1-byte unsigned integer */
  RFCTYPE_STRING = 29, /* variable-length string allocated with RfcAllocString */
  RFCTYPE_LAST_CODE = 255
};

/* Cancel kinds for RfcCancel. */
typedef enum {
  RFC_CANCEL_HARD = 0, /* drop the connection */
  RFC_CANCEL_SOFT = 1  /* ask the partner to abort the running function; the connection stays */
} RFC_CANCEL_TYPE;

/* ---------------------------------------------------------------------------------------- */
/* Records                                                                                   */
/* ---------------------------------------------------------------------------------------- */

/* One scalar or structure parameter of a call. Lists end with a record whose name is NULL.
 * - type: a type code, or an installed structure's handle (then leng is the record length
 *   and addr points to the record in the caller's layout).
 * - For RFCTYPE_STRING, addr points to a char* slot and leng is 0: an exporting string is
 *   read from the slot (zero-terminated, NULL is the empty string); an importing string is
 *   allocated with RfcAllocString and its pointer stored in the slot; the caller releases it
 *   with RfcFreeString. A slot that already holds a string when a reply arrives is not
 *   released by the runtime. */
typedef struct {
  const char* name;
  unsigned nlen; /* name length in bytes */
  RFC_TYPEHANDLE type;
  unsigned leng; /* value length in bytes */
  void* addr;
} RFC_PARAMETER;

/* How a table travels. */
typedef enum {
  RFC_ITMODE_BYREFERENCE = 0, /* sent with the call and taken back with the reply */
  RFC_ITMODE_BYVALUE = 1      /* sent only */
} RFC_ITMODE;

/* One table of a call. Lists end with a record whose name is NULL.
 * - type: RFCTYPE_CHAR (rows are opaque bytes, copied unchanged) or an installed
 *   structure's handle (rows are converted between the partner's layout and this one).
 * - ithandle: the caller's table, or NULL. When the reply arrives the table's rows are
 *   replaced by the returned rows; a NULL ithandle gets a new table (ItCreate with the
 *   record's name and leng) which the caller then owns and frees with ItDelete. */
typedef struct {
  const char* name;
  unsigned nlen;
  RFC_TYPEHANDLE type;
  unsigned leng; /* row length in bytes */
  ITAB_H ithandle;
  RFC_ITMODE itmode;
} RFC_TABLE;

/* One field of a structure to install. The offset is not given: RfcInstallStructure lays the
 * fields out in order by natural alignment (INT2 on 2, INT on 4, FLOAT on 8, everything else
 * on 1 byte), each taking the length it is given, and rounds the record length up to the
 * largest alignment used. */
typedef struct {
  const char* name;    /* field name, at most RFC_FIELD_NAME_MAX bytes */
  RFC_TYPEHANDLE type; /* RFCTYPE_CHAR .. RFCTYPE_INT1 */
  unsigned length;     /* bytes; INT, INT2, INT1, FLOAT, DATE, TIME at least their fixed length:
                          the value keeps that length and any more is room after it */
  unsigned decimals;   /* BCD: at most 2 * length - 1 */
} RFC_TYPE_ELEMENT;

#define RFC_FIELD_NAME_MAX 30
#define RFC_STRUCTURE_NAME_MAX 30
#define RFC_STRUCTURE_FIELDS_MAX 4096

/* The calling thread's last failure. group is an RFC_ERROR_GROUP; key names the failure
 * (a fixed identifier such as "RFC_INVALID_HANDLE"); message says what went wrong. */
typedef struct {
  int group;
  char key[33];
  char message[513];
} RFC_ERROR_INFO_EX;

/* Error groups. */
typedef enum {
  RFC_ERROR_NONE = 0,
  RFC_ERROR_PROGRAM = 1,       /* wrong use of the interface: handle, parameter, state */
  RFC_ERROR_CONNECT = 2,       /* connect string, destination, partner unreachable */
  RFC_ERROR_LOGON = 3,         /* logon refused, ticket or password problems */
  RFC_ERROR_COMMUNICATION = 4, /* connection lost or broken mid-call, timeouts */
  RFC_ERROR_PROTOCOL = 5,      /* a malformed or oversized message from the partner */
  RFC_ERROR_SYSTEM = 6,        /* the partner reported a system failure, or the runtime failed */
  RFC_ERROR_APPLICATION = 7,   /* the function module raised an ABAP exception */
  RFC_ERROR_RESOURCE = 8,      /* out of memory or a limit reached */
  RFC_ERROR_CANCELED = 9,      /* the call was cancelled */
  RFC_ERROR_UNSUPPORTED = 10   /* a feature that is not available */
} RFC_ERROR_GROUP;

/* Called after a failure with the failing operation's name; it may call RfcLastErrorEx. It is
 * called on the failing thread and must not call back into the failing connection. */
typedef void (*RFC_ERROR_HANDLER)(const char* operation);

/* String allocator with realloc semantics: (NULL, n) allocates, (p, 0) frees. */
typedef void* (*RFC_ALLOCATOR)(void* ptr, size_t size);

/* The environment record of RfcEnvironment. */
typedef struct {
  RFC_ERROR_HANDLER errorhandler; /* NULL: no handler */
  RFC_ALLOCATOR allocate;         /* NULL: the C library's allocator */
} RFC_ENV;

/* The connection's attributes, 554 bytes, every field a zero-terminated text in a fixed array
 * (empty when unknown). Layout (byte offsets):
 *     0 destination[65]       DEST of the connect string
 *    65 own_host[101]         this host's name
 *   166 partner_host[101]     the partner's host name
 *   267 system_number[3]      two digits
 *   270 system_id[9]
 *   279 client[4]
 *   283 user[13]
 *   296 language[3]           logon language as given
 *   299 trace[2]              "1" when the runtime's trace is on, else "0"
 *   301 own_codepage[5]       SAP code page of this side
 *   306 partner_codepage[5]   SAP code page of the partner
 *   311 role[2]               "C" client, "S" server
 *   313 own_release[5]        release of this runtime
 *   318 partner_release[5]    the partner system's release, 4 characters
 *   323 kernel_release[5]     the partner's kernel release, 4 characters
 *   328 partner_type[2]       "3" application server
 *   330 own_bytes_per_char[2] "1" or "2"
 *   332 partner_bytes_per_char[2] "1", or "2" for a Unicode partner
 *   334 program[41]           this program's name
 *   375 session_id[33]        the connection's session id, hexadecimal
 *   408 compression[2]        "1" when large payloads are compressed
 *   410 reserved[144]         zero bytes
 */
typedef struct {
  char destination[65];
  char own_host[101];
  char partner_host[101];
  char system_number[3];
  char system_id[9];
  char client[4];
  char user[13];
  char language[3];
  char trace[2];
  char own_codepage[5];
  char partner_codepage[5];
  char role[2];
  char own_release[5];
  char partner_release[5];
  char kernel_release[5];
  char partner_type[2];
  char own_bytes_per_char[2];
  char partner_bytes_per_char[2];
  char program[41];
  char session_id[33];
  char compression[2];
  char reserved[144];
} RFC_ATTRIBUTES;

#define RFC_ATTRIBUTES_SIZE 554

/* An SSO ticket is opaque text of at most RFC_TICKET_MAX_LENGTH bytes; a ticket buffer holds
 * RFC_TICKET_BUFFER_SIZE bytes (the text and its terminator). */
#define RFC_TICKET_MAX_LENGTH 4096
#define RFC_TICKET_BUFFER_SIZE (RFC_TICKET_MAX_LENGTH + 1)

/* A code page text of RfcGetCodePagesInfo and RfcSetCodePage: 4 digits and a terminator. */
#define RFC_CODEPAGE_SIZE 5

/* Why the partner asks for a new password at logon. */
typedef enum {
  SAP_PASS_INITIAL = 1, /* the password is an initial one and must be changed */
  SAP_PASS_EXPIRED = 2  /* the password has expired */
} SAP_PASS_RC;

/* Called during RfcOpenEx when the partner reports an initial or expired password. It writes
 * the new password, zero-terminated, into new_password (size bytes) and returns RFC_OK; any
 * other result fails the open. */
typedef RFC_RC (*RFC_PASSWORD_CHANGER)(SAP_PASS_RC reason, char* new_password, int size);

#define RFC_PASSWORD_MAX_LENGTH 40

/* ---------------------------------------------------------------------------------------- */
/* Environment, errors, version                                                              */
/* ---------------------------------------------------------------------------------------- */

/* Installs the error handler and string allocator; the record is copied. NULL restores the
 * defaults. Returns RFC_OK. */
RFC_API RFC_RC RfcEnvironment(const RFC_ENV* env);

/* Copies the calling thread's last failure into *info. Returns 0 when a failure is recorded,
 * 1 when this thread has none (*info is then cleared), RFC_INVALID_PARAMETER for NULL.
 * Successful operations leave the record as it is. */
RFC_API int RfcLastErrorEx(RFC_ERROR_INFO_EX* info);

/* The runtime's version. Any output may be NULL. Returns RFC_OK. */
RFC_API RFC_RC RfcGetPatchLevel(int* major, int* minor, int* patch);

/* ---------------------------------------------------------------------------------------- */
/* Connections                                                                               */
/* ---------------------------------------------------------------------------------------- */

/* Opens a connection described by a connect string: blank-separated KEY=value pairs, keys
 * not case-sensitive, a value in double quotes when it holds blanks (a quote inside doubled).
 * Returns the new handle, or 0 with the failure in *error (when not NULL) and in the
 * thread's error record. A message never contains a password or ticket. */
RFC_API RFC_HANDLE RfcOpenEx(const char* connect_string, RFC_ERROR_INFO_EX* error);

/* 0 when the handle names an open, usable connection; otherwise RFC_INVALID_HANDLE or
 * RFC_CLOSED with the failure in *error (when not NULL). */
RFC_API int RfcIsValidHandle(RFC_HANDLE handle, RFC_ERROR_INFO_EX* error);

/* Closes the connection and frees its handle; an unknown handle is ignored. */
RFC_API void RfcClose(RFC_HANDLE handle);

/* Ends the partner's user context (its session state); the connection stays open.
 * RFC_OK, RFC_CLOSED, or another code with the error record filled. */
RFC_API RFC_RC RfcCleanupContext(RFC_HANDLE handle);

/* Registers the process-wide password changer (NULL removes it). Returns RFC_OK. */
RFC_API RFC_RC RfcRegisterPasswordChanger(RFC_PASSWORD_CHANGER changer);

/* Copies the SSO ticket the partner issued at logon (the connection was opened with
 * GETSSO2=1) into ticket, which holds RFC_TICKET_BUFFER_SIZE bytes. RFC_OK, or RFC_FAILURE
 * when no ticket was issued, RFC_INVALID_HANDLE, RFC_INVALID_PARAMETER. */
RFC_API RFC_RC RfcGetTicket(RFC_HANDLE handle, char* ticket);

/* Fills *attributes (RFC_ATTRIBUTES_SIZE bytes). RFC_OK or a failure code. */
RFC_API RFC_RC RfcGetAttributes(RFC_HANDLE handle, RFC_ATTRIBUTES* attributes);

/* The code pages of a connection. Each text output holds RFC_CODEPAGE_SIZE bytes except
 * conversion, which holds 2:
 *   partner_codepage  the partner's SAP code page
 *   own_codepage      this side's SAP code page (set by RfcSetCodePage or CODEPAGE=)
 *   wire_codepage     the code page character data travels in
 *   conversion        "1" when character data is converted, else "0"
 *   own_bytes_per_char, partner_bytes_per_char: 1, or 2 for a Unicode side.
 * Every output must be non-NULL. RFC_OK or a failure code. */
RFC_API RFC_RC RfcGetCodePagesInfo(RFC_HANDLE handle, char* partner_codepage, char* own_codepage, char* wire_codepage,
                                   char* conversion, int* own_bytes_per_char, int* partner_bytes_per_char);

/* Sets this side's SAP code page (4 digits, one the runtime can convert); character fields
 * of later calls are converted between it and the partner's. RFC_OK or a failure code. */
RFC_API RFC_RC RfcSetCodePage(RFC_HANDLE handle, const char* codepage);

/* ---------------------------------------------------------------------------------------- */
/* Calls                                                                                     */
/* ---------------------------------------------------------------------------------------- */

/* Sends a call of function with its exporting parameters and tables (either list may be
 * NULL). The records and the values they point to are read before RfcCall returns; the
 * tables list and its tables must stay valid until RfcReceive. RFC_OK or a failure code. */
RFC_API RFC_RC RfcCall(RFC_HANDLE handle, const char* function, const RFC_PARAMETER* exporting, RFC_TABLE* tables);

/* Polls for the reply of the running call: RFC_OK once the reply has begun to arrive,
 * RFC_RETRY after waiting about a millisecond without it, RFC_FAILURE (or RFC_CLOSED,
 * RFC_INVALID_HANDLE) otherwise. */
RFC_API RFC_RC RfcListen(RFC_HANDLE handle);

/* RfcListen with a wait of the caller's choosing: RFC_OK as soon as the reply begins to arrive,
 * RFC_RETRY after milliseconds without it or as soon as RfcWakeListen is called for the handle
 * (a call made while nobody waits ends the next wait at once); other results as RfcListen. */
RFC_API RFC_RC RfcListenWait(RFC_HANDLE handle, unsigned milliseconds);

/* Ends a running RfcListenWait on the handle early; callable from any thread, never blocks.
 * RFC_INVALID_HANDLE for a handle that is not open, without touching the error record. */
RFC_API RFC_RC RfcWakeListen(RFC_HANDLE handle);

/* Receives the reply of the running call into the importing parameters and the tables given
 * to RfcCall (tables may be NULL here to mean the same list). Results:
 *   RFC_OK             values filled;
 *   RFC_EXCEPTION      the function module raised an ABAP exception; *exception (when not
 *                      NULL) points to its name, owned by the runtime and valid until the next
 *                      call on this connection;
 *   RFC_SYS_EXCEPTION  the partner reported a system failure (error record filled);
 *   RFC_CLOSED, RFC_FAILURE, RFC_INVALID_HANDLE, RFC_CANCELED. */
RFC_API RFC_RC RfcReceive(RFC_HANDLE handle, RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception);

/* RfcCall followed by RfcReceive. */
RFC_API RFC_RC RfcCallReceive(RFC_HANDLE handle, const char* function, const RFC_PARAMETER* exporting,
                              RFC_PARAMETER* importing, RFC_TABLE* tables, const char** exception);

/* Cancels the running call. RFC_CANCEL_SOFT asks the partner to abort the function, discards
 * its reply and answers RFC_CANCELED; the connection stays usable. RFC_CANCEL_HARD closes
 * the connection and answers RFC_CLOSED. A lost connection answers RFC_CLOSED. May be called
 * from the thread that made the call, between polls. */
RFC_API RFC_RC RfcCancel(RFC_HANDLE handle, RFC_CANCEL_TYPE type);

/* ---------------------------------------------------------------------------------------- */
/* Structures                                                                                */
/* ---------------------------------------------------------------------------------------- */

/* Installs a structure type for parameters and table rows: name (at most
 * RFC_STRUCTURE_NAME_MAX bytes), fields in order (1 to RFC_STRUCTURE_FIELDS_MAX). The
 * layout is computed by natural alignment (see RFC_TYPE_ELEMENT). Installing the same name
 * with the same fields again yields the same handle; the same name with other fields yields
 * a new one. Installed types live until the process ends. Thread-safe.
 * RFC_OK with *handle set, or RFC_INVALID_PARAMETER (error record names the field). */
RFC_API RFC_RC RfcInstallStructure(const char* name, const RFC_TYPE_ELEMENT* elements, unsigned entries,
                                   RFC_TYPEHANDLE* handle);

/* ---------------------------------------------------------------------------------------- */
/* Strings                                                                                   */
/* ---------------------------------------------------------------------------------------- */

/* Allocates size + 1 zero bytes (room for a terminator) with the environment's allocator.
 * NULL when out of memory. */
RFC_API unsigned char* RfcAllocString(size_t size);

/* Releases a string of RfcAllocString (or of a STRING parameter); NULL is ignored. */
RFC_API void RfcFreeString(unsigned char* string);

/* ---------------------------------------------------------------------------------------- */
/* Internal tables                                                                           */
/* ---------------------------------------------------------------------------------------- */
/* Rows live in blocks: a row's address never changes while the row exists, and appending
 * never moves earlier rows. Lines are numbered from 1; reaching a line is constant time.
 * Every operation accepts a NULL table and fails softly. */

/* Creates an empty table of rows of leng bytes (1 to RFC_ITAB_LINE_MAX). occu is the
 * expected number of rows (a hint, 0 for none); memo is unused and 0. NULL on failure. */
RFC_API ITAB_H ItCreate(const char* name, unsigned leng, unsigned occu, unsigned memo);

#define RFC_ITAB_LINE_MAX 0x10000000u

/* Appends a row of zero bytes and returns it; NULL on failure. */
RFC_API void* ItAppLine(ITAB_H table);

/* Row number line (1 to ItFill) for reading, or NULL when there is no such row. */
RFC_API void* ItGetLine(ITAB_H table, unsigned line);

/* Row number line for updating in place, or NULL. */
RFC_API void* ItGupLine(ITAB_H table, unsigned line);

/* Number of rows; 0 for NULL. */
RFC_API unsigned ItFill(ITAB_H table);

/* Row length in bytes; 0 for NULL. */
RFC_API unsigned ItLeng(ITAB_H table);

/* Deletes every row (their addresses become invalid) and keeps the table. 0, or
 * RFC_INVALID_HANDLE for NULL. */
RFC_API int ItFree(ITAB_H table);

/* Deletes the table and its rows. 0, or RFC_INVALID_HANDLE for NULL. */
RFC_API int ItDelete(ITAB_H table);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(RFC_ATTRIBUTES) == RFC_ATTRIBUTES_SIZE, "attributes record is 554 bytes");
static_assert(sizeof(RFC_HANDLE) == 4, "connection handles are 32-bit");
static_assert(sizeof(((RFC_ERROR_INFO_EX*)0)->key) == 33, "error key holds 32 bytes");
static_assert(sizeof(((RFC_ERROR_INFO_EX*)0)->message) == 513, "error message holds 512 bytes");
#else
_Static_assert(sizeof(RFC_ATTRIBUTES) == RFC_ATTRIBUTES_SIZE, "attributes record is 554 bytes");
#endif

#endif /* VXRFC_RFC_H */
