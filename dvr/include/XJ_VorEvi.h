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
 *   SearchAddress      XJ_VOREVI_SEARCH_ADDRESS       where the LAN search sends
 *                                                     its probe, 255.255.255.255
 *   SearchPort         XJ_VOREVI_SEARCH_PORT          and to which port, 5555
 *   AlarmPort          XJ_VOREVI_ALARM_PORT           port of the UDP alarm
 *                                                     listener, 9627
 *   AlarmSenderCheck   XJ_VOREVI_ALARM_SENDER_CHECK   1: the UDP alarm listener
 *                                                     takes datagrams only from
 *                                                     the address of an open
 *                                                     device (default); 0: from
 *                                                     any sender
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
#define QZ_DVR_NET_E_RESOLVE ((int)0x80010007u)           /* no such host name */
#define QZ_DVR_NET_E_RECEIVE ((int)0x80010008u)           /* reply incomplete or connection closed */
#define QZ_DVR_NET_E_NO_REPLY ((int)0x80010009u)          /* open: no reply byte in the wait */
#define QZ_DVR_NET_E_NAME_SERVER ((int)0x8001000Au)        /* host name: the name server did not answer */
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

/* One download block. The tag is the word the device answered the
 * download request with (devices put the file's size there). The last
 * block of every download has length -1, tag -3 and no bytes. */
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
/* Progress and outcome of a disk format or a firmware upgrade (codes below),
 * called on the task's own thread. */
typedef void (*QZ_DVR_NET_PROGRESS_CALLBACK)(void* user, int code, int value);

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
 * result; QZ_DVR_NET_E_NO_REPLY when the device took the connection but
 * sent not one byte of the type answer or of the administrator check's
 * reply within the reply wait (5 s; setting "OpenReplyWaitMs", environment
 * XJ_VOREVI_OPEN_REPLY_WAIT_MS). model, stream_type, error and login may be
 * NULL. */
QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device_Ex(
    const char* address, int device_port, int rpc_port, const char* user, const char* password,
    int* model, int* stream_type, int* error, QZ_DVR_NET_LOGIN_INFO_S* login, int reserved);
/* The same with the text-RPC port 8000. */
QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_DVR_NET_Open_Device(
    const char* address, int device_port, const char* user, const char* password, int* model,
    int* stream_type, int* error, QZ_DVR_NET_LOGIN_INFO_S* login, int reserved);
/* Stops everything of the device that still runs, waits for its threads and
 * releases it. Must not be called from one of the device's callbacks. A
 * stream start or alarm subscription under way on the device is ended (it
 * fails) instead of being waited for. */
QZ_DVR_NET_API int QZ_DVR_NET_Close_Device(QZ_DVR_NET_HANDLE device);
/* Administrator check; returns the device's login result (9, 10, 11 accept). */
QZ_DVR_NET_API int QZ_DVR_NET_CheckAdminPwd(QZ_DVR_NET_HANDLE device, const char* user,
                                            const char* password, int reserved,
                                            QZ_DVR_NET_LOGIN_INFO_S* login);

/* ---- Live streams (channels 0 to 16) --------------------------------------------- */
/* word_a and word_b go to the device as given (the program passes 1 and its
 * main (0) or sub (1) stream choice); user and password below 32 characters.
 * QZ_DVR_NET_E_STREAM_OPEN while the channel has a stream (also a lost one)
 * or a start of it is under way; QZ_DVR_NET_E_CONNECT when a stop of the
 * channel or the device's close ended this start. */
QZ_DVR_NET_API int QZ_DVR_NET_StartRealAV(QZ_DVR_NET_HANDLE device, int reserved1, int channel,
                                          int reserved2, int reserved3, int word_a, int word_b,
                                          const char* user, const char* password);
/* Stops the channel's stream and waits for its receive thread; a start of
 * the channel under way is ended instead (it fails), without waiting for it.
 * Must not be called from that channel's own callback. */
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

/* ---- Talk ------------------------------------------------------------------------- */
/* Opens the receiving side: the device's audio reaches the callback, and
 * (user, NULL) once when the device ends it or falls silent for 2 s while
 * the talk is active. attributes is not read. QZ_DVR_NET_E_STREAM_OPEN while
 * a receiving side runs. */
QZ_DVR_NET_API int QZ_DVR_NET_OpenTalk(QZ_DVR_NET_HANDLE device, const void* attributes,
                                       QZ_DVR_NET_TALKDATA_CALLBACK callback, void* user);
/* Opens the sending side; the device must accept it. */
QZ_DVR_NET_API int QZ_DVR_NET_SendTalkQst(QZ_DVR_NET_HANDLE device);
/* Sends encoded audio on the sending side: QZ_DVR_NET_E_PROBE_CONNECT
 * (0x80010002) before the sending side was ever opened. */
QZ_DVR_NET_API int QZ_DVR_NET_SendAudioData(QZ_DVR_NET_HANDLE device, const char* bytes,
                                            int length, int reserved1, int reserved2);
/* Ends both sides and waits for the receive thread; a non-NULL attributes
 * pointer also tells the device. */
QZ_DVR_NET_API int QZ_DVR_NET_CloseTalk(QZ_DVR_NET_HANDLE device, const void* attributes);

/* ---- Alarm reports -------------------------------------------------------------- */
/* Subscribes to the device's alarm reports; a second call only replaces the
 * callback. When the device closes the connection the subscription ends and
 * a new call subscribes again. 0 for a NULL handle. */
QZ_DVR_NET_API int QZ_DVR_NET_AlarmReport(QZ_DVR_NET_HANDLE device,
                                          QZ_DVR_NET_ALARM_CALLBACK callback, void* user);
/* Ends the subscription and waits for its thread. 0, also for a NULL handle. */
QZ_DVR_NET_API int QZ_DVR_NET_CloseAlarmReport(QZ_DVR_NET_HANDLE device);
/* Starts the UDP alarm listener once (port: setting AlarmPort) and returns
 * an opaque non-NULL value while it runs; later calls return the same value
 * and keep the first callback. NULL when the port cannot be bound. It runs
 * until the library is unloaded. */
QZ_DVR_NET_API void* QZ_DVR_NET_SetAlarmDataCallback(QZ_DVR_NET_ALARM_CALLBACK callback,
                                                     void* user);

/* ---- Recordings ----------------------------------------------------------------- */
/* Lists the recorded files of one day (the date of start; the times of start
 * and end, years 2000 to 2099). The records stay in the device's search
 * buffer until its next search or its close. channel: the word the device
 * takes (the program passes a channel mask, bit k = channel k + 1). */
QZ_DVR_NET_API int QZ_DVR_NET_SearchAVFileList(QZ_DVR_NET_HANDLE device, int channel,
                                               const struct tm* start, const struct tm* end,
                                               int reserved1, int reserved2, int file_type,
                                               QZ_DVR_NET_FILE_LIST_S* list);
/* No list of this library is allocated entry by entry, so there is nothing
 * to release: the list is emptied. 0; NULL is accepted. */
QZ_DVR_NET_API int QZ_DVR_NET_FreeFileList(QZ_DVR_NET_FILE_LIST_S* list);
/* The month's day mask (bit d - 1: day d has recordings). */
QZ_DVR_NET_API int QZ_DVR_NET_GetVideoFileCalendar(QZ_DVR_NET_HANDLE device,
                                                   QZ_DVR_NET_DATE_S date, int reserved,
                                                   unsigned* day_mask);
/* Kept for the device's downloads; (NULL, NULL) removes it. */
QZ_DVR_NET_API int QZ_DVR_NET_SetFileDataCallBackVMS(QZ_DVR_NET_HANDLE device, void* user,
                                                     QZ_DVR_NET_FILEDATA_CALLBACK callback);
/* Starts downloading a file as listed by the search (name below 128
 * characters, type 0 to 3, words A and C not negative). One download per
 * device: QZ_DVR_NET_E_STREAM_OPEN while one runs. */
QZ_DVR_NET_API int QZ_DVR_NET_VodDownloadClipVMS(QZ_DVR_NET_HANDLE device, const char* name,
                                                 int type, int word_a, int word_b,
                                                 int word_c);
/* Stops the download and waits for its thread (its end block comes first). */
QZ_DVR_NET_API int QZ_DVR_NET_StopDownLoadVideoFile(QZ_DVR_NET_HANDLE device);
/* How the device's last download ended, in *how:
 * QZ_DVR_NET_DOWNLOAD_NONE     one runs, or none has run yet;
 * QZ_DVR_NET_DOWNLOAD_CLOSED   the device closed the connection (or it failed);
 * QZ_DVR_NET_DOWNLOAD_SILENT   nothing arrived for the receive wait, whose
 *                              seconds go to *wait_seconds (else 0);
 * QZ_DVR_NET_DOWNLOAD_STOPPED  stopped by the caller, or by closing the device.
 * Known from the end block on; the file-data callback may call this there. */
#define QZ_DVR_NET_DOWNLOAD_NONE 0
#define QZ_DVR_NET_DOWNLOAD_CLOSED 1
#define QZ_DVR_NET_DOWNLOAD_SILENT 2
#define QZ_DVR_NET_DOWNLOAD_STOPPED 3
QZ_DVR_NET_API int QZ_DVR_NET_GetDownloadEnd(QZ_DVR_NET_HANDLE device, int* how, int* wait_seconds);

/* ---- Playback by time (at most 16 sessions per device) ---------------------------- */
/* Opens a playback session of a channel (0 to 15) from start to end (the
 * end's date is not used); NULL on any failure. */
QZ_DVR_NET_API QZ_DVR_NET_PLAYBACK_HANDLE QZ_DVR_NET_PlayBackByTime(
    QZ_DVR_NET_HANDLE device, int channel, const QZ_DVR_NET_TIME_S* start,
    const QZ_DVR_NET_TIME_S* end, int word);
/* Ends and releases the session; no callback of it runs after the return.
 * Must not be called from the session's own callback. */
QZ_DVR_NET_API int QZ_DVR_NET_StopPlayBack(QZ_DVR_NET_PLAYBACK_HANDLE playback);
/* The stream is read only once a callback is set, so nothing is lost
 * between the open and this call. */
QZ_DVR_NET_API int QZ_DVR_NET_SetPlayBackDataCallBack(QZ_DVR_NET_PLAYBACK_HANDLE playback,
                                                      QZ_DVR_NET_PLAYBACKDATA_CALLBACK callback,
                                                      void* user);
/* Actions of QZ_DVR_NET_PlayBackControl. */
#define QZ_DVR_NET_PLAY_PAUSE 3
#define QZ_DVR_NET_PLAY_RESUME 4
#define QZ_DVR_NET_PLAY_FASTER 5
#define QZ_DVR_NET_PLAY_ACTION_6 6
#define QZ_DVR_NET_PLAY_NORMAL 7
#define QZ_DVR_NET_PLAY_SLOWER 21
QZ_DVR_NET_API int QZ_DVR_NET_PlayBackControl(QZ_DVR_NET_PLAYBACK_HANDLE playback, int action,
                                              int reserved1, int reserved2, int reserved3,
                                              int reserved4);

/* ---- Maintenance ---------------------------------------------------------------- */
/* record: two ints, the PTZ action and its parameter. */
QZ_DVR_NET_API int QZ_DVR_NET_PZTAction(QZ_DVR_NET_HANDLE device, const int* record,
                                        int channel, int reserved);
/* Writes the whole configuration block (length bytes at block->bytes). */
QZ_DVR_NET_API int QZ_DVR_NET_SetAllConfigParaEx(QZ_DVR_NET_HANDLE device,
                                                 const QZ_DVR_NET_CONFIG_BLOCK_S* block);
/* Reads the whole configuration block: length and bytes are filled; the
 * bytes belong to the device and stay valid until its next read or its
 * close. A failed read leaves the record as it was. */
QZ_DVR_NET_API int QZ_DVR_NET_GetAllConfigParaEx(QZ_DVR_NET_HANDLE device,
                                                 QZ_DVR_NET_CONFIG_BLOCK_S* block);
QZ_DVR_NET_API int QZ_DVR_NET_ShutDownMachine(QZ_DVR_NET_HANDLE device, int mode);
/* Starts the disk format (params: two ints, kept); progress goes to the
 * format progress callback. QZ_DVR_NET_E_FORMAT_RUNNING while one runs. */
QZ_DVR_NET_API int QZ_DVR_NET_FormatHdd(QZ_DVR_NET_HANDLE device, const int* params);
/* Starts loading the firmware file at path (below 256 characters) into the
 * device; progress goes to the upgrade progress callback.
 * QZ_DVR_NET_E_UPGRADE_FILE when the file cannot be opened,
 * QZ_DVR_NET_E_UPGRADE_RUNNING while an upgrade runs. */
QZ_DVR_NET_API int QZ_DVR_NET_UpdateFiletoDvr(QZ_DVR_NET_HANDLE device, const char* path);

/* Tasks whose progress a callback can follow. */
#define QZ_DVR_NET_TASK_UPGRADE 0
#define QZ_DVR_NET_TASK_FORMAT 1
/* Progress codes (value in brackets). Upgrade: */
#define QZ_DVR_NET_UPGRADE_BEGIN 0x20000011         /* (file size) */
#define QZ_DVR_NET_UPGRADE_SENT 0x10000043          /* (bytes sent so far) */
#define QZ_DVR_NET_UPGRADE_DONE 0x10000042          /* (file size) */
#define QZ_DVR_NET_UPGRADE_NO_FILE 0x10000008       /* (0) file cannot be opened */
#define QZ_DVR_NET_UPGRADE_NO_CONNECTION 0x10000005 /* (0) */
#define QZ_DVR_NET_UPGRADE_NO_MEMORY 0x1000000A     /* (0) */
#define QZ_DVR_NET_UPGRADE_SHORT_FILE 0x10100001    /* (file size) below 1024 bytes */
/* A request the device refused or that failed gives (that code, 0). */
#define QZ_DVR_NET_TASK_SEND_FAILED 0x1000000B      /* (file size, or 0 for a format) */
/* Format: */
#define QZ_DVR_NET_FORMAT_NO_CONNECTION 0x10000009  /* (0) */
#define QZ_DVR_NET_FORMAT_STATE 0x10000030          /* (one of the values below) */
#define QZ_DVR_NET_FORMAT_ACCEPTED 0x10100011
#define QZ_DVR_NET_FORMAT_NO_ANSWER 0x10100001
#define QZ_DVR_NET_FORMAT_STATE_1 0x10100012
#define QZ_DVR_NET_FORMAT_STATE_2 0x10100014
#define QZ_DVR_NET_FORMAT_STATE_4 0x10100013
#define QZ_DVR_NET_FORMAT_IN_PROGRESS 0x10100015   /* state 8: more notices follow */
#define QZ_DVR_NET_FORMAT_STATE_OTHER 0x101000FF
/* Keeps the callback that follows the device's upgrade or format task
 * (QZ_DVR_NET_TASK_*); NULL removes it. Without one the progress goes
 * unobserved. */
QZ_DVR_NET_API int QZ_DVR_NET_SetProgressCallBack(QZ_DVR_NET_HANDLE device, int task,
                                                  QZ_DVR_NET_PROGRESS_CALLBACK callback,
                                                  void* user);

/* ---- LAN search ----------------------------------------------------------------- */
/* Does nothing: 0. */
QZ_DVR_NET_API int QZ_DVR_NET_CreateSearchDevRes(void);
/* Keeps the search callback (it stays until QZ_DVR_NET_DestroySearchDevRes). */
QZ_DVR_NET_API void QZ_DVR_NET_SetSearchDevCallback(QZ_DVR_NET_SEARCHDEV_CALLBACK callback,
                                                    void* user);
/* Sends the probe (setting SearchAddress, SearchPort) and collects replies
 * until 5 s pass without one: the callback gets each reply's record and,
 * at the end, always once more the last record (zeros if none came). 0 when
 * started or already running (then nothing is sent), 255 on failure. */
QZ_DVR_NET_API int QZ_DVR_NET_SearchDVR(void);
/* Stops a running search (its final callback runs during this call) and
 * releases the search object; afterwards no callback is made. */
QZ_DVR_NET_API void QZ_DVR_NET_DestroySearchDevRes(void);

/* Not supported by DVRs: QZ_DVR_NET_E_NOT_SUPPORTED after the argument checks. */
QZ_DVR_NET_API int QZ_DVR_NET_GetLogCalendar(QZ_DVR_NET_HANDLE device, QZ_DVR_NET_DATE_S date,
                                             const char* text);

/* ---- Addresses, directory lookup, MD5 ----------------------------------------------- */
/* Checks an address text and resolves host names: 0 and the dotted IPv4
 * text in out (at least 16 bytes), or a status code: QZ_DVR_NET_E_RESOLVE
 * for a name that does not exist, QZ_DVR_NET_E_NAME_SERVER when the name
 * server gave no answer (in time). */
QZ_DVR_NET_API int QZ_DVR_NET_GetHostByName(const char* address, char* out);
/* Asks the directory servers for a device's address: 1 found, 0 not found. */
QZ_DVR_NET_API int QZ_DVR_NET_GetDvrIpPort(const char* identifier, QZ_DVR_NET_DVR_ADDR_S* reply);
/* MD5 as 32 lower-case hexadecimal digits, or NULL. length 0: data is a
 * file path. The text stays valid until this thread's next call of the same
 * kind (memory or file). */
QZ_DVR_NET_API const char* QZ_DVR_NET_GetMD5Code(const char* data, int length);

/* ---- Configuration calls (QZ_ZOPT_) ----------------------------------------------- */
/* Each call is one remote call to the device's text-RPC port over its own
 * connection. A handle is one QZ_DVR_NET_Open_Device(_Ex) or
 * QZ_ZOPT_Open_Device returned; one handle carries one call at a time.
 *
 * Results: QZ_DVR_NET_E_ARGUMENT for a missing handle or pointer, a negative
 * count or capacity (nothing is sent); QZ_ZOPT_E_CONNECT and the transfer
 * codes below when no reply came; otherwise the device's Return-Code (0 for
 * success), QZ_ZOPT_E_NO_SUCH_METHOD when the device does not know the call,
 * or the reply's status number for any other status. A read whose reply
 * lacks the records fails and leaves the caller's buffers as they were.
 *
 * Records are opaque blocks of the sizes below, carried unchanged. Array
 * reads take the capacity of the caller's room in *count and leave there
 * the number of records the device holds; at most the capacity is copied.
 * Set calls with count 0 send an empty array. */
#define QZ_ZOPT_E_CONNECT (-1)                          /* the text-RPC port did not accept */
#define QZ_ZOPT_E_SEGMENT_COUNT ((int)0x80000002u)      /* the reply lacks or adds records */
#define QZ_ZOPT_E_NOT_OPEN ((int)0x80000007u)           /* the handle's text-RPC client is closed */
#define QZ_ZOPT_E_RECEIVE_TIMEOUT ((int)0xA1528101u)    /* no reply within 5 seconds */
#define QZ_ZOPT_E_RECEIVE ((int)0xA1528102u)            /* device closed, or receive failed */
#define QZ_ZOPT_E_REPLY_HEADER ((int)0xA1528104u)       /* reply header of 2048 bytes or more */
#define QZ_ZOPT_E_REPLY_TOO_LONG ((int)0xA1528108u)     /* reply body above 4 MiB */
#define QZ_ZOPT_E_NO_SUCH_METHOD ((int)0xA8012007u)     /* status 404 */

/* Length of the interface name field of the network interface calls. */
#define QZ_ZOPT_NAME_FIELD_SIZE 64

typedef struct { unsigned char bytes[48]; } QZ_ZOPT_STREAM_ENCRYPT_ATTR_S; /* stream encryption */
typedef struct { unsigned char bytes[72]; } QZ_ZOPT_VIDEO_ATTR_S; /* video encoding */
typedef struct { unsigned char bytes[56]; } QZ_ZOPT_AUDIO_ATTR_S; /* audio encoding */
typedef struct { unsigned char bytes[64]; } QZ_ZOPT_WATERMARK_ATTR_S; /* watermark */
typedef struct { unsigned char bytes[40]; } QZ_ZOPT_AVBIND_ATTR_S; /* audio/video binding */
typedef struct { unsigned char bytes[5664]; } QZ_ZOPT_OSD_S; /* on-screen display */
typedef struct { unsigned char bytes[40]; } QZ_ZOPT_GUI_ATTR_S; /* local GUI */
typedef struct { unsigned char bytes[1136]; } QZ_ZOPT_DEV_DISPLAYER_ATTR_S; /* display outputs */
typedef struct { unsigned char bytes[104]; } QZ_ZOPT_CHN_DISP_S; /* channel display */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_AO_ATTR_S; /* audio output */
typedef struct { unsigned char bytes[56]; } QZ_ZOPT_RECORD_ATTR_S; /* recording */
typedef struct { unsigned char bytes[208]; } QZ_ZOPT_RECORD_SCHEDULE_S; /* recording schedule */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_PLAYBACK_ATTR_S; /* device playback */
typedef struct { unsigned char bytes[88]; } QZ_ZOPT_ALARMIN_ATTR_S; /* alarm inputs */
typedef struct { unsigned char bytes[192]; } QZ_ZOPT_ALARMOUT_ATTR_S; /* alarm outputs */
typedef struct { unsigned char bytes[96]; } QZ_ZOPT_ALARMIN_SCHEDULE_S; /* one alarm input */
typedef struct { unsigned char bytes[96]; } QZ_ZOPT_ALARMOUT_SCHEDULE_S; /* one alarm output */
typedef struct { unsigned char bytes[112]; } QZ_ZOPT_MD_ATTR_S; /* motion detection */
typedef struct { unsigned char bytes[232]; } QZ_ZOPT_USBDISK_INFO_S; /* USB disk information */
typedef struct { unsigned char bytes[712]; } QZ_ZOPT_HDD_INFO_S; /* hard-disk information */
typedef struct { unsigned char bytes[56]; } QZ_ZOPT_HDD_ATTR_S; /* hard-disk attributes */
typedef struct { unsigned char bytes[472]; } QZ_ZOPT_DEVICE_INFO_S; /* device information */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_PTZ_ATTR_S; /* PTZ */
typedef struct { unsigned char bytes[128]; } QZ_ZOPT_DEV_CAPS_S; /* device capabilities */
typedef struct { unsigned char bytes[88]; } QZ_ZOPT_DVR_STATUS_S; /* device status */
typedef struct { unsigned char bytes[32]; } QZ_ZOPT_SD_INFO_S; /* SD card information */
typedef struct { unsigned char bytes[40]; } QZ_ZOPT_TV_ATTR_S; /* TV tuner */
typedef struct { unsigned char bytes[200]; } QZ_ZOPT_PPPOE_ATTR_S; /* PPPoE */
typedef struct { unsigned char bytes[336]; } QZ_ZOPT_DDNS_ATTR_S; /* dynamic DNS */
typedef struct { unsigned char bytes[408]; } QZ_ZOPT_IPPREVIEW_VOD_ATTR_S; /* IP preview, VOD */
typedef struct { unsigned char bytes[3376]; } QZ_ZOPT_EMAIL_ATTR_S; /* e-mail alarm */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_MOBILE_ATTR_S; /* mobile-client access */
typedef struct { unsigned char bytes[40]; } QZ_ZOPT_MOBILE_OWSP_ATTR_S; /* mobile OWSP access */
typedef struct { unsigned char bytes[8]; } QZ_ZOPT_DNS_LIST_S; /* DNS servers */
typedef struct { unsigned char bytes[64]; } QZ_ZOPT_NETDEV_NAME_S; /* one network interface name */
typedef struct { unsigned char bytes[104]; } QZ_ZOPT_DHCP_CLIENT_ATTR_S; /* DHCP client */
typedef struct { unsigned char bytes[112]; } QZ_ZOPT_NETDEV_ATTR_S; /* one network interface */
typedef struct { unsigned char bytes[60]; } QZ_ZOPT_WIFI_ATTR_S; /* Wi-Fi */
typedef struct { unsigned char bytes[72]; } QZ_ZOPT_DEFAULT_GATEWAY_S; /* default gateway */
typedef struct { unsigned char bytes[40]; } QZ_ZOPT_3GWIRELESS_CLIENT_ATTR_S; /* 3G client */
typedef struct { unsigned char bytes[56]; } QZ_ZOPT_SYSTEM_ATTR_S; /* system attributes */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_DAYLIGHT_ATTR_S; /* daylight saving */
typedef struct { unsigned char bytes[48]; } QZ_ZOPT_SYS_MAINTAIN_ATTR_S; /* automatic maintenance */
typedef struct { unsigned char bytes[728]; } QZ_ZOPT_ADD_USER_S; /* a user to add */
typedef struct { unsigned char bytes[248]; } QZ_ZOPT_DEL_USER_S; /* a user to delete */
typedef struct { unsigned char bytes[240]; } QZ_ZOPT_USER_LIST_S; /* one user */
typedef struct { unsigned char bytes[72]; } QZ_ZOPT_GROUP_INFO_S; /* one user group */
typedef struct { unsigned char bytes[128]; } QZ_ZOPT_AUTHORITY_S; /* one right */
typedef struct { unsigned char bytes[300]; } QZ_ZOPT_PHONE_ATTR_S; /* phone alarm */
typedef struct { unsigned char bytes[520]; } QZ_ZOPT_BWIP_ATTR_S; /* BWIP */
typedef struct { unsigned char bytes[124]; } QZ_ZOPT_FTP_ATTR_S; /* FTP upload */
typedef struct { unsigned char bytes[160]; } QZ_ZOPT_NETSMS_ATTR_S; /* network SMS */
typedef struct { unsigned char bytes[44]; } QZ_ZOPT_RTSP_ATTR_S; /* RTSP server */
typedef struct { unsigned char bytes[76]; } QZ_ZOPT_NTP_ATTR_S; /* NTP */

/* Opens a device for configuration only (no binary-protocol connection):
 * the address is checked and host names resolved as device open does, port
 * is the text-RPC port (1 to 65535), user and password are kept (at most 128
 * characters each). NULL when the address does not resolve or an argument is
 * missing. */
QZ_DVR_NET_API QZ_DVR_NET_HANDLE QZ_ZOPT_Open_Device(const char* address, int port,
                                                   const char* user, const char* password,
                                                   int reserved);
/* Closes a handle of QZ_ZOPT_Open_Device (or of the device open). */
QZ_DVR_NET_API int QZ_ZOPT_Close_Device(QZ_DVR_NET_HANDLE device);
/* The 9-byte device identifier "DVR" + the interface's hardware address,
 * read through QZ_ZOPT_DEV_GetDeviceInfo and
 * QZ_ZOPT_NET_Network_GetNetdevAttr. *length must be at least 9; the
 * buffer is cleared over *length and *length becomes 9. */
QZ_DVR_NET_API int QZ_DVR_NET_GetDvrUID(QZ_DVR_NET_HANDLE device, unsigned char* identifier,
                                        int* length);

QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetStreamEncryptAttr(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_STREAM_ENCRYPT_ATTR_S* records, int count);
/* at most 16 records per call. */
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetStreamEncryptAttr(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_STREAM_ENCRYPT_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetVideoAttr(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_VIDEO_ATTR_S* records, int count);
/* records must have room for 16 records: 16 are asked for whatever *count holds
 * (a negative *count is refused); copied only on success. */
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetVideoAttr(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_VIDEO_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetAudioAttr(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_AUDIO_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetAudioAttr(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_AUDIO_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetWaterMarkAttr(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_WATERMARK_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetWaterMarkAttr(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_WATERMARK_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetAVBindAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_AVBIND_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetAVBindAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_AVBIND_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetOsd(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_OSD_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetOsd(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_OSD_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_GUI_SetAttr(QZ_DVR_NET_HANDLE device, const QZ_ZOPT_GUI_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_GUI_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_GUI_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetDevDisplayerAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DEV_DISPLAYER_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetDevDisplayerAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DEV_DISPLAYER_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetChnDisp(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_CHN_DISP_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetChnDisp(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_CHN_DISP_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_SetAoAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_AO_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_MEDIA_GetAoAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_AO_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_SetRecordAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_RECORD_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_GetRecordAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_RECORD_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_SetRecordSchedule(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_RECORD_SCHEDULE_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_GetRecordSchedule(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_RECORD_SCHEDULE_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_SetPlaybackAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_PLAYBACK_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_RECORDER_GetPlaybackAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_PLAYBACK_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_SetAlarmInAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_ALARMIN_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_GetAlarmInAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_ALARMIN_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_SetAlarmOutAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_ALARMOUT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_GetAlarmOutAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_ALARMOUT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_SetAlarmInSchedule(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_ALARMIN_SCHEDULE_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_GetAlarmInSchedule(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_ALARMIN_SCHEDULE_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_SetAlarmOutSchedule(QZ_DVR_NET_HANDLE device,
    int index, const QZ_ZOPT_ALARMOUT_SCHEDULE_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_GetAlarmOutSchedule(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_ALARMOUT_SCHEDULE_S* record);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_SetMDAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_MD_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_ALARM_GetMDAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_MD_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetUsbDiskInfo(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_USBDISK_INFO_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetHddInfo(QZ_DVR_NET_HANDLE device, QZ_ZOPT_HDD_INFO_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_SetHddAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_HDD_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetHddAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_HDD_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetDeviceInfo(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DEVICE_INFO_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_SetPtzAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_PTZ_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetPtzAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_PTZ_ATTR_S* records, int* count);
/* the first word is 8 for devices of stream type 0x04000009. */
QZ_DVR_NET_API int QZ_ZOPT_DEV_GetDevCaps(QZ_DVR_NET_HANDLE device, QZ_ZOPT_DEV_CAPS_S* record);
QZ_DVR_NET_API int QZ_ZOPT_DEV_SaveFlash(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_DEV_RestartMachine(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_DEV_ResetParameter(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_DVR_GetStatus(QZ_DVR_NET_HANDLE device, QZ_ZOPT_DVR_STATUS_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SD_GetDeviceInfo(QZ_DVR_NET_HANDLE device, QZ_ZOPT_SD_INFO_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SD_SetFormat(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_TV_GetTVAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_TV_ATTR_S* record);
/* sends only the first 4 bytes of the record. */
QZ_DVR_NET_API int QZ_ZOPT_TV_SetTVAttr(QZ_DVR_NET_HANDLE device, const QZ_ZOPT_TV_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_TV_ProgramInc(QZ_DVR_NET_HANDLE device, int* value);
QZ_DVR_NET_API int QZ_ZOPT_TV_ProgramDec(QZ_DVR_NET_HANDLE device, int* value);
QZ_DVR_NET_API int QZ_ZOPT_TV_AutoSearch(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_TV_OutPutSwitch(QZ_DVR_NET_HANDLE device, char* value);
QZ_DVR_NET_API int QZ_ZOPT_TV_GetTVState(QZ_DVR_NET_HANDLE device, char* value);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetWebServerPort(QZ_DVR_NET_HANDLE device, unsigned short value);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetWebServerPort(QZ_DVR_NET_HANDLE device, unsigned short* value);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetMctpServerPort(QZ_DVR_NET_HANDLE device, unsigned short value);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetMctpServerPort(QZ_DVR_NET_HANDLE device, unsigned short* value);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetPppoeAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_PPPOE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetPppoeAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_PPPOE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetDdnsAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DDNS_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetDdnsAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DDNS_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetIppreviewVodAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_IPPREVIEW_VOD_ATTR_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetIppreviewVodAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_IPPREVIEW_VOD_ATTR_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_NET_SetEmailAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_EMAIL_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_GetEmailAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_EMAIL_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_MOBILE_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_MOBILE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_MOBILE_GetAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_MOBILE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_MOBILE_SetOwspAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_MOBILE_OWSP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_MOBILE_GetOwspAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_MOBILE_OWSP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_SetDNSList(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DNS_LIST_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetDNSList(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DNS_LIST_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetNetdevName(QZ_DVR_NET_HANDLE device,
    int index, QZ_ZOPT_NETDEV_NAME_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_DHCP_Client_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DHCP_CLIENT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_DHCP_Client_GetAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DHCP_CLIENT_ATTR_S* record);
/* interface_name: all 64 bytes are sent. */
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_SetNetdevAttr(QZ_DVR_NET_HANDLE device,
    const char* interface_name, const QZ_ZOPT_NETDEV_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetNetdevAttr(QZ_DVR_NET_HANDLE device,
    const char* interface_name, QZ_ZOPT_NETDEV_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_SetUPnpState(QZ_DVR_NET_HANDLE device, char value);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetUPnpState(QZ_DVR_NET_HANDLE device, char* value);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_SetWifiAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_WIFI_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetWifiAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_WIFI_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_SetDefaultGateway(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DEFAULT_GATEWAY_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_GetDefaultGateway(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DEFAULT_GATEWAY_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_3GWireless_Client_GetAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_3GWIRELESS_CLIENT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NET_Network_3GWireless_Client_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_3GWIRELESS_CLIENT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_SetSystemAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_SYSTEM_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_GetSystemAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_SYSTEM_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_SetDaylightAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DAYLIGHT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_GetDaylightAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_DAYLIGHT_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_SetSysMaintainAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_SYS_MAINTAIN_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_GetSysMaintainAttr(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_SYS_MAINTAIN_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_Enable(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_Disable(QZ_DVR_NET_HANDLE device);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_AddUser(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_ADD_USER_S* in, QZ_ZOPT_USER_LIST_S* out);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_DelUser(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_DEL_USER_S* in, QZ_ZOPT_USER_LIST_S* out);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_ModifyUserInfo(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_USER_LIST_S* in, QZ_ZOPT_USER_LIST_S* out);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_GetUserList(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_USER_LIST_S* record);
/* out: the device's answer for the new group. */
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_AddGroup(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_GROUP_INFO_S* in, int* out);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_DelGroup(QZ_DVR_NET_HANDLE device, int value);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_ModifyGroupInfo(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_GROUP_INFO_S* records, int count);
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_GetGroupList(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_GROUP_INFO_S* records, int* count);
/* *count only limits the copy. */
QZ_DVR_NET_API int QZ_ZOPT_SYS_USERMNG_GetAuthorityList(QZ_DVR_NET_HANDLE device,
    QZ_ZOPT_AUTHORITY_S* records, int* count);
QZ_DVR_NET_API int QZ_ZOPT_SYS_GetUserPrewPri(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_USER_LIST_S* in, QZ_ZOPT_USER_LIST_S* out);
QZ_DVR_NET_API int QZ_ZOPT_SYS_SetUserPrewPri(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_USER_LIST_S* in, QZ_ZOPT_USER_LIST_S* out);
QZ_DVR_NET_API int QZ_ZOPT_PHONE_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_PHONE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_PHONE_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_PHONE_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_BWIP_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_BWIP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_BWIP_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_BWIP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_FTP_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_FTP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_FTP_SetAttr(QZ_DVR_NET_HANDLE device, const QZ_ZOPT_FTP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NETSMS_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_NETSMS_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NETSMS_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_NETSMS_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_RTSP_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_RTSP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_RTSP_SetAttr(QZ_DVR_NET_HANDLE device,
    const QZ_ZOPT_RTSP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NTP_GetAttr(QZ_DVR_NET_HANDLE device, QZ_ZOPT_NTP_ATTR_S* record);
QZ_DVR_NET_API int QZ_ZOPT_NTP_SetAttr(QZ_DVR_NET_HANDLE device, const QZ_ZOPT_NTP_ATTR_S* record);

#ifdef __cplusplus
}
#endif

#endif /* XJ_VOREVI_H */
