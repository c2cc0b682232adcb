/* XJ_VorEvi: the device network library for DVRs and NVRs.
 *
 * A flat C interface. A device is opened by address, ports, user and
 * password and is then addressed by the opaque handle the open returns;
 * every call returns 0 or one of the status codes below (a few return a
 * pointer, a count or 1 for success, as each declaration says). Callbacks
 * run on library threads, never on the caller's thread; the bytes they get
 * live in library buffers and must be copied during the call.
 *
 * Handles are checked: a handle that this library did not return, or that
 * was already closed, is refused with QZ_DVR_NET_E_ARGUMENT.
 *
 * Library settings (read when the library is loaded from
 * $XDG_CONFIG_HOME/palomer/XJ_VorEvi.ini, section [Network]; an environment
 * variable of the same meaning overrides the file when the value is used):
 *   ConnectTimeoutMs   XJ_VOREVI_CONNECT_TIMEOUT_MS   connect time-out, 10000
 *   DirectoryServers   XJ_VOREVI_DIRECTORY_SERVERS    "host[:port],host[:port]",
 *                                                     the directory servers in
 *                                                     the order they are tried
 *   DirectoryPort      XJ_VOREVI_DIRECTORY_PORT       port of a server given
 *                                                     without one, 8888
 */
#ifndef XJ_VOREVI_H
#define XJ_VOREVI_H

#include <time.h>

#if defined(XJ_VOREVI_BUILDING)
#define QZ_DVR_NET_API __attribute__((visibility("default")))
#else
#define QZ_DVR_NET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */
/* 0 is success; the high bit marks a failure. Any other value a call
 * returns is an error code of the device, passed through unchanged (for the
 * administrator check the device's login result: 9, 10 and 11 accept). */
#define QZ_DVR_NET_OK 0
#define QZ_DVR_NET_E_ARGUMENT ((int)0x80060000u)          /* bad handle, pointer or value */
#define QZ_DVR_NET_E_NO_MEMORY ((int)0x80050001u)         /* out of memory, thread start */
#define QZ_DVR_NET_E_PROBE_NO_CONNECTION ((int)0x80010001u)
#define QZ_DVR_NET_E_PROBE_CONNECT ((int)0x80010002u)     /* type probe could not connect */
#define QZ_DVR_NET_E_CONNECT ((int)0x80010003u)           /* connect or stream request failed */
#define QZ_DVR_NET_E_SEND ((int)0x80010004u)              /* sending a request failed */
#define QZ_DVR_NET_E_ADDRESS ((int)0x80010005u)           /* neither IPv4 text nor host name */
#define QZ_DVR_NET_E_RESOLVE ((int)0x80010007u)           /* host name did not resolve */
#define QZ_DVR_NET_E_RECEIVE ((int)0x80010008u)           /* reply incomplete or connection closed */
#define QZ_DVR_NET_E_STREAM_REFUSED ((int)0x80010020u)    /* device refused the live stream */
#define QZ_DVR_NET_E_STREAM_OPEN ((int)0x80020001u)       /* channel stream already open */
#define QZ_DVR_NET_E_UPGRADE_FILE ((int)0x80020005u)
#define QZ_DVR_NET_E_DISCONNECT ((int)0x8002000Au)
#define QZ_DVR_NET_E_SOUND_NO_STREAM ((int)0x8003001Bu)   /* sound on a channel without stream */
#define QZ_DVR_NET_E_THREAD ((int)0x80070001u)
#define QZ_DVR_NET_E_PLAYBACK_ACTION ((int)0x80F00002u)
#define QZ_DVR_NET_E_FORMAT_RUNNING ((int)0x80F00003u)
#define QZ_DVR_NET_E_NO_STREAM ((int)0x80F00004u)         /* stop of a channel without stream */
#define QZ_DVR_NET_E_UNKNOWN_TYPE ((int)0x80F00008u)      /* device type not known */
#define QZ_DVR_NET_E_NOT_SUPPORTED ((int)0x80F00009u)
#define QZ_DVR_NET_E_UPGRADE_RUNNING ((int)0x80FF0000u)

/* Login results of the administrator check that accept the login. */
#define QZ_DVR_NET_LOGIN_OK_9 9
#define QZ_DVR_NET_LOGIN_OK_10 10
#define QZ_DVR_NET_LOGIN_OK_11 11

/* Length reported to the live-data callback when the stream is lost. */
#define QZ_DVR_NET_STREAM_LOST (-3)
/* Data kind of every live-data callback. */
#define QZ_DVR_NET_DATA_KIND_LIVE 2

/* ---- Handles ------------------------------------------------------------ */
typedef void* QZ_DVR_NET_HANDLE;          /* a device */
typedef void* QZ_DVR_NET_PLAYBACK_HANDLE; /* a playback session */

/* ---- Records that cross the interface (integers little-endian) ----------- */
typedef struct {
  int year, month, day, hour, minute, second;
} QZ_DVR_NET_TIME_S;

/* One recorded file, 148 bytes exactly as the device sent them. */
typedef struct {
  unsigned char bytes[148];
} QZ_DVR_NET_FILE_INFO_S;

typedef struct {
  int count;
  QZ_DVR_NET_FILE_INFO_S* files; /* count records in the device's search buffer */
} QZ_DVR_NET_FILE_LIST_S;

typedef struct {
  int length;
  int tag;
  const char* bytes;
} QZ_DVR_NET_FILE_DATA_S;

/* One device found by LAN search. */
typedef struct {
  unsigned char bytes[36];
} QZ_DVR_NET_SEARCH_DEV_S;

/* One alarm record exactly as the device sent it. */
typedef struct {
  unsigned char bytes[88];
} QZ_DVR_NET_ALARM_INFO_S;

/* The talk block of a device: a 400-byte area the library leaves untouched,
 * the length of the received audio and a pointer to it. */
typedef struct {
  unsigned char reserved[400];
  int length;
  const char* bytes;
} QZ_DVR_NET_TALK_DATA_S;

/* Filled by the device open and by QZ_DVR_NET_CheckAdminPwd. */
typedef struct {
  int reply_size;
  int login_result;
  int mask;       /* 511 when the login result is 10 */
  int capability; /* 31 when the login result is 10; bit values 1 PTZ, 2 local recording */
} QZ_DVR_NET_LOGIN_INFO_S;

typedef struct {
  int ignored1;
  int length;
  int ignored2;
  char* bytes;
} QZ_DVR_NET_CONFIG_BLOCK_S;

/* Passed by value: byte 0 the year minus 2000 (0 to 99), byte 1 the month. */
typedef struct {
  unsigned char bytes[8];
} QZ_DVR_NET_DATE_S;

/* The 72-byte reply of a directory lookup, as received. */
typedef struct {
  unsigned char reserved[44];
  unsigned char ip[4];           /* the device's IPv4 address, first octet first */
  unsigned char media_port[2];   /* little-endian */
  unsigned char command_port[2]; /* little-endian */
  unsigned char tail[20];
} QZ_DVR_NET_DVR_ADDR_S;

/* ---- Callback types --------------------------------------------------------- */
/* length QZ_DVR_NET_STREAM_LOST (-3): the stream is lost, bytes must not be read. */
typedef void (*QZ_DVR_NET_REALDATA_CALLBACK)(QZ_DVR_NET_HANDLE device, int channel, int kind,
                                             const char* bytes, int length, void* user);
/* kind 5: the 512-byte stream header, 0: stream data, 255: end (bytes NULL). */
typedef void (*QZ_DVR_NET_PLAYBACKDATA_CALLBACK)(QZ_DVR_NET_PLAYBACK_HANDLE playback, int kind,
                                                 const char* bytes, int length, void* user);
typedef void (*QZ_DVR_NET_FILEDATA_CALLBACK)(void* user, const QZ_DVR_NET_FILE_DATA_S* block);
typedef void (*QZ_DVR_NET_SEARCHDEV_CALLBACK)(const QZ_DVR_NET_SEARCH_DEV_S* record, int length,
                                              void* user);
typedef void (*QZ_DVR_NET_ALARM_CALLBACK)(const char* address, int kind, const char* record,
                                          int length, void* user);
typedef void (*QZ_DVR_NET_TALKDATA_CALLBACK)(void* user, QZ_DVR_NET_TALK_DATA_S* block);

/* ---- Library ----------------------------------------------------------------- */
/* The version text "1.1.1.3"; both calls return the same pointer. */
QZ_DVR_NET_API const char* QZ_DVR_NET_GetSDKVersion(void);
QZ_DVR_NET_API const char* QZ_DVR_NET_GetZOPTVersion(void);
/* Socket start-up for callers that expect it: 0 (also when already done). */
QZ_DVR_NET_API int QZ_DVR_NET_Init(void);
/* 0. */
QZ_DVR_NET_API int QZ_DVR_NET_Cleanup(void);

/* ---- Device open and close ------------------------------------------------------ */
/* Opens a device: address check, type probe, administrator check. Returns
 * the handle or NULL; *error gets the status: on success the device's login
 * result (9, 10 or 11), on failure a status code or the refused login
 * result. model, stream_type, error and login may be NULL. */
QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device_Ex(
    const char* address, int device_port, int rpc_port, const char* user, const char* password,
    int* model, int* stream_type, int* error, QZ_DVR_NET_LOGIN_INFO_S* login, int reserved);
/* The same with the text-RPC port 8000. */
QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device(
    const char* address, int device_port, const char* user, const char* password, int* model,
    int* stream_type, int* error, QZ_DVR_NET_LOGIN_INFO_S* login, int reserved);
/* Stops everything of the device that still runs, waits for its threads and
 * releases it. Must not be called from one of the device's callbacks. */
QZ_DVR_NET_API int QZ_DVR_NET_Close_Device(QZ_DVR_NET_HANDLE device);
/* Administrator check; returns the device's login result (9, 10, 11 accept). */
QZ_DVR_NET_API int QZ_DVR_NET_CheckAdminPwd(QZ_DVR_NET_HANDLE device, const char* user,
                                            const char* password, int reserved,
                                            QZ_DVR_NET_LOGIN_INFO_S* login);

/* ---- Live streams (channels 0 to 16) --------------------------------------------- */
/* word_a and word_b go to the device as given (the program passes 1 and its
 * main (0) or sub (1) stream choice); user and password below 32 characters. */
QZ_DVR_NET_API int QZ_DVR_NET_StartRealAV(QZ_DVR_NET_HANDLE device, int reserved1, int channel,
                                          int reserved2, int reserved3, int word_a, int word_b,
                                          const char* user, const char* password);
/* Stops the channel's stream and waits for its receive thread. Must not be
 * called from that channel's own callback. */
QZ_DVR_NET_API int QZ_DVR_NET_StopRealAV(QZ_DVR_NET_HANDLE device, int channel);
/* Kept for the channel, also for streams started later; a running stream
 * uses the new pair from its next delivery on. */
QZ_DVR_NET_API int QZ_DVR_NET_SetRealDataCallBack(QZ_DVR_NET_HANDLE device, int channel,
                                                  void* user,
                                                  QZ_DVR_NET_REALDATA_CALLBACK callback);
QZ_DVR_NET_API int QZ_DVR_NET_OpenStreamSound(QZ_DVR_NET_HANDLE device, int channel);
QZ_DVR_NET_API int QZ_DVR_NET_CloseStreamSound(QZ_DVR_NET_HANDLE device, int channel);
/* Not supported by DVRs: QZ_DVR_NET_E_NOT_SUPPORTED. */
QZ_DVR_NET_API int QZ_DVR_NET_SetStreamVolume(QZ_DVR_NET_HANDLE device, int channel, int volume);
/* record: two ints sent to the device as given. */
QZ_DVR_NET_API int QZ_DVR_NET_RequestIFrame(QZ_DVR_NET_HANDLE device, const int* record);

/* Not supported by DVRs: QZ_DVR_NET_E_NOT_SUPPORTED after the argument checks. */
QZ_DVR_NET_API int QZ_DVR_NET_GetLogCalendar(QZ_DVR_NET_HANDLE device, QZ_DVR_NET_DATE_S date,
                                             const char* text);

/* ---- Addresses, directory lookup, MD5 ----------------------------------------------- */
/* Checks an address text and resolves host names: 0 and the dotted IPv4
 * text in out (at least 16 bytes), or a status code. */
QZ_DVR_NET_API int QZ_DVR_NET_GetHostByName(const char* address, char* out);
/* Asks the directory servers for a device's address: 1 found, 0 not found. */
QZ_DVR_NET_API int QZ_DVR_NET_GetDvrIpPort(const char* identifier, QZ_DVR_NET_DVR_ADDR_S* reply);
/* MD5 as 32 lower-case hexadecimal digits, or NULL. length 0: data is a
 * file path. The text stays valid until this thread's next call of the same
 * kind (memory or file). */
QZ_DVR_NET_API const char* QZ_DVR_NET_GetMD5Code(const char* data, int length);

#ifdef __cplusplus
}
#endif

#endif /* XJ_VOREVI_H */
