// JzBase: threads, locks, events, the message pump, profile files, folders,
// file names, UUIDs, local time, Base64, buffers and the log.
//
// Every operation returns 0 on success and non-zero on failure unless its
// comment says otherwise. Handles are opaque. Text is UTF-8. All operations are
// safe to call from any thread; objects are shared across threads only where a
// comment says so (locks, events and pumps are made for it).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JzThreadObj* JzThread;
typedef struct JzLockObj* JzLock;
typedef struct JzEventObj* JzEvent;
typedef struct JzPumpObj* JzPump;
typedef struct JzBufferObj* JzBuffer;

// ---- threads ---------------------------------------------------------------

typedef void (*JzThreadProc)(JzThread thread, void* param);

// Runs proc(thread, param) on a new thread.
int JzBase_OpenThread(JzThreadProc proc, void* param, JzThread* out);
// Waits until the thread has ended, then releases the handle. Must not be
// called from the thread itself.
int JzBase_CloseThread(JzThread thread);

// ---- locks (recursive, like a critical section) ----------------------------

int JzBase_CreateLock(JzLock* out);
int JzBase_DestroyLock(JzLock lock);
int JzBase_EnterLock(JzLock lock);
int JzBase_LeaveLock(JzLock lock);

// ---- events ----------------------------------------------------------------

// manual_reset 0: a wait consumes the signal. initial_state 0: unsignalled.
// A set that comes before the wait is kept, so the wait still returns.
int JzBase_CreateEvent(int manual_reset, int initial_state, JzEvent* out);
int JzBase_SetEvent(JzEvent event);
int JzBase_WaitEvent(JzEvent event);
// Waits at most timeout_ms; 0 when signalled, 1 on time-out.
int JzBase_WaitEventTimeout(JzEvent event, uint32_t timeout_ms);
int JzBase_DestroyEvent(JzEvent event);

// ---- message pump ----------------------------------------------------------

typedef struct JzMsg {
    uint32_t id;
    void* data;
} JzMsg;

typedef void (*JzPumpHandler)(JzPump pump, const JzMsg* msg, void* param);

int JzBase_CreateMsgPump(JzPump* out);
// Messages still queued are dropped; their payloads are the posters' business,
// which is why a pump is only destroyed after RunMsgPump has returned.
int JzBase_DestroyMsgPump(JzPump pump);
// Calls handler(pump, msg, param) for every posted message, first in first
// out, on the calling thread, until JzBase_QuitMsgPump; the messages queued
// before the quit are still delivered, then it returns 0.
int JzBase_RunMsgPump(JzPump pump, JzPumpHandler handler, void* param);
// Thread-safe; the record is copied. 0 means queued and the payload now belongs
// to the handler. Non-zero (after a quit) means the poster keeps the payload.
int JzBase_PostPumpMessage(JzPump pump, const JzMsg* msg);
// Asks RunMsgPump to return. Thread-safe; later posts fail.
int JzBase_QuitMsgPump(JzPump pump);

// ---- profile (ini) files ---------------------------------------------------
// "[section]" lines and "key=value" lines; section and key names compare
// without regard to ASCII case. A set rewrites the file through a temporary
// file and a rename, so a reader never sees a half-written file; every other
// line is kept. A file the set creates gets mode 0600, since some hold
// credentials.

int JzBase_GetProfileInt(const char* file, const char* section, const char* key, int def, int* out);
int JzBase_GetProfileString(const char* file, const char* section, const char* key, const char* def,
                            char* buf, size_t size);
int JzBase_SetProfileInt(const char* file, const char* section, const char* key, int value);
int JzBase_SetProfileString(const char* file, const char* section, const char* key,
                            const char* value);
// Sets count keys of one section in a single rewrite: a reader sees all of
// them or none. Nothing is written when any key or value is refused.
int JzBase_SetProfileSection(const char* file, const char* section, const char* const* keys,
                             const char* const* values, size_t count);
// Removes the temporary files ("<file>.XXXXXX") that a set interrupted by a
// crash left beside file. Only for a start-up, when no set can be running.
int JzBase_RemoveProfileLeftovers(const char* file);

// ---- folders and files -----------------------------------------------------

// Each fills buf with a folder path that ends with '/'.
// Config: $SCANHOST_CONFIG_DIR, else $XDG_CONFIG_HOME/scanhost, else ~/.config/scanhost.
int JzBase_GetConfigPath(char* buf, size_t size);
// Documents: $SCANHOST_DOCUMENTS_DIR, else the XDG documents folder, else ~/Documents.
int JzBase_GetDocumentsPath(char* buf, size_t size);
// Temporary: $TMPDIR, else /tmp.
int JzBase_GetTmpPath(char* buf, size_t size);
int JzBase_GetProcessName(char* buf, size_t size);
// Creates a fresh empty file in the temporary folder (suffix may be null,
// e.g. ".jpg") and gives its path. The file exists so that no other caller can
// take the same name.
int JzBase_GetTmpFileName(const char* suffix, char* buf, size_t size);
int JzBase_GetUuid(char* buf, size_t size);

typedef struct JzTime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t day_of_week;  // 0 = Sunday
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
} JzTime;

int JzBase_GetLocalTime(JzTime* out);
// Creates the folder and its parents; 0 also when it exists already.
int JzBase_CreateDir(const char* path);
int JzBase_DeleteFile(const char* path);
// Unifies separators to '/' and collapses repeated ones; a trailing separator stays.
int JzBase_StandardiseFileName(const char* path, char* buf, size_t size);
int JzBase_GetFileName(const char* path, char* buf, size_t size);
// Extension of the last component, without the dot; empty when there is none.
int JzBase_GetFileSuffix(const char* path, char* buf, size_t size);

// ---- Base64 (RFC 4648, padded, no line breaks) -----------------------------
// With out null, *size receives the needed length. Otherwise *size is the
// capacity on entry and the length written on return. The encoder writes no
// terminator. The decoder refuses malformed text (wrong length, a character
// outside the alphabet, padding anywhere but the end, non-zero pad bits).

int JzBase_Base64Encode(const void* data, size_t len, char* out, size_t* size);
int JzBase_Base64Decode(const char* text, size_t len, void* out, size_t* size);

// ---- buffers ---------------------------------------------------------------

int JzBase_CreateBuffer(const void* data, size_t len, JzBuffer* out);
const uint8_t* JzBase_GetBufferData(JzBuffer buffer);
size_t JzBase_GetBufferSize(JzBuffer buffer);
int JzBase_DestroyBuffer(JzBuffer buffer);

// ---- log -------------------------------------------------------------------
// Appends one line "YYYY-MM-DD hh:mm:ss.mmm [type] text" to <process name>.log
// in the config folder, and to stderr when $SCANHOST_LOG_STDERR is 1. Lines
// from different threads never mix. A text over 4 KiB is cut, marked with the
// number of bytes cut. Past 8 MiB the file becomes <process name>.log.1
// (replacing the previous one) and a new file is started.

#if defined(__GNUC__)
#define JZ_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define JZ_PRINTF(a, b)
#endif

int JzBase_WriteInfo(int type, const char* format, ...) JZ_PRINTF(2, 3);
int JzBase_WriteInfoV(int type, const char* format, va_list args);

#ifdef __cplusplus
}
#endif
