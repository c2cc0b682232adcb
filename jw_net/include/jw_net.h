/* JWNet: the camera network library. Logs in to IP cameras and NVRs and
 * speaks their command protocol: numbered configuration records, PTZ,
 * recording calendar, search, playback and download, snapshots and talk.
 *
 * Every export returns 0 on success or a negative JW_NET_ERR_* code and
 * never raises. Callbacks run on the library's worker threads; the bytes
 * they get live in library buffers and must be copied during the call.
 * One command at a time per login keeps replies in order; workers
 * (download, playback, snapshot) own their connections and run beside
 * commands without disturbing them. */
#ifndef JW_NET_H
#define JW_NET_H

#include <stddef.h>
#include <stdint.h>

#if defined(JW_NET_BUILDING) && defined(__GNUC__)
#define JW_NET_API __attribute__((visibility("default")))
#else
#define JW_NET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handles ---------------------------------------------------------- */

typedef void* JW_NET_LOGIN;    /* one logged-in device */
typedef void* JW_NET_SESSION;  /* one live stream of a channel */
typedef void* JW_NET_PLAYBACK; /* one playback by time */

/* ---- status codes ----------------------------------------------------- */

#define JW_NET_OK 0
#define JW_NET_ERR_FAILED (-1)          /* generic failure, NULL data-operation handle */
#define JW_NET_ERR_ARGUMENT (-2)        /* bad argument, address not dotted IPv4, port 0 */
#define JW_NET_ERR_DOWNLOAD_END (-3)    /* total-low word of the download end block */
#define JW_NET_ERR_COMMAND (-5)         /* refused or malformed command reply */
#define JW_NET_ERR_REPLY_MEMORY (-6)    /* no reply buffer */
#define JW_NET_ERR_CONNECT (-12)        /* connection to the device failed */
#define JW_NET_ERR_HTTP_IO (-13)        /* send/receive failed on an HTTP or tunnel connection */
#define JW_NET_ERR_CONTENT_LENGTH (-15) /* unreadable Content-Length */
#define JW_NET_ERR_PLAY_STATUS (-18)    /* HTTP play reply other than 200, 401, 416 */
#define JW_NET_ERR_HANDLE (-19)         /* NULL handle or bad argument of live, talk, logout */
#define JW_NET_ERR_NO_MEMORY (-21)      /* no memory for a login or session */
#define JW_NET_ERR_PROTOCOL (-22)       /* stream protocol not 0, 1 or 2 */
#define JW_NET_ERR_STATUS_LINE (-23)
#define JW_NET_ERR_NO_CSEQ (-24)
#define JW_NET_ERR_BAD_CSEQ (-25)
#define JW_NET_ERR_NO_SESSION (-26)
#define JW_NET_ERR_BAD_SESSION (-27)
#define JW_NET_ERR_NO_TRANSPORT (-28)
#define JW_NET_ERR_TRANSPORT (-29)
#define JW_NET_ERR_NO_VIDEO (-30)
#define JW_NET_ERR_BAD_VIDEO (-31)
#define JW_NET_ERR_VIDEO_TYPE (-32)
#define JW_NET_ERR_NO_AUDIO (-33)
#define JW_NET_ERR_BAD_AUDIO (-34)
#define JW_NET_ERR_THREAD (-35) /* a worker thread cannot be started */
#define JW_NET_ERR_AUDIO_TYPE (-36)
#define JW_NET_ERR_PLAY_401 (-44)
#define JW_NET_ERR_PLAY_416 (-45)
#define JW_NET_ERR_SEND (-48)
/* 401 received, the login reply was empty, or the device refused the
 * login's account (its user name or password): a direct login's
 * user-record request answered with a nonzero result, or the password of a
 * peer-to-peer login. */
#define JW_NET_ERR_UNAUTHORIZED (-49)
/* Direct login: the device took the connection but sent not one byte of
 * its reply to the user-record request within the command reply wait.
 * Configuration get and set: the reply had not come whole within it. */
#define JW_NET_ERR_NO_REPLY (-50)
/* A download already runs on the login (the value the DVR library gives for
 * the same case). */
#define JW_NET_ERR_BUSY ((int)0x80020001u)

/* ---- login ------------------------------------------------------------ */

#define JW_NET_MODE_DIRECT 0
#define JW_NET_MODE_P2P 2

#define JW_NET_PROTO_HTTP_TUNNEL 0
#define JW_NET_PROTO_RTSP 1
#define JW_NET_PROTO_HTTP_LIVE 2

/* Notify states */
#define JW_NET_STATE_CONNECTING 0
#define JW_NET_STATE_FAILED 1
#define JW_NET_STATE_STARTED 2
#define JW_NET_STATE_LOST 3
#define JW_NET_STATE_STOPPED 4

/* Size of the user record a login reads back (the caller's reply buffer). */
#define JW_NET_LOGIN_REPLY_SIZE 151
/* Size of the text JW_NET_GetVersion writes, terminator included. */
#define JW_NET_VERSION_SIZE 22

/* Stream description (seven 32-bit words). */
typedef struct {
  uint32_t video_codec;
  uint32_t width;
  uint32_t height;
  uint32_t audio_codec;
  uint32_t sample_rate;
  uint32_t sample_size;
  uint32_t audio_channels;
} JW_NET_MEDIA_INFO_S;

/* handle: the login, a live session or NULL; state: JW_NET_STATE_*;
 * info: the stream description when a live stream started, else NULL. */
typedef int (*JW_NET_NOTIFY_CALLBACK)(void* handle, int state, void* user, const JW_NET_MEDIA_INFO_S* info);

/* ---- command codes ---------------------------------------------------- */

#define JW_NET_CMD_SNAP 1
#define JW_NET_CMD_CALENDAR 2
#define JW_NET_CMD_SEARCH 3
#define JW_NET_CMD_CLIP_DOWNLOAD 6
#define JW_NET_CMD_STOP_CLIP_DOWNLOAD 7
#define JW_NET_CMD_PLAYBACK 8
#define JW_NET_CMD_STOP_PLAYBACK 9
#define JW_NET_CMD_LOG_DOWNLOAD 12
#define JW_NET_CMD_LOG_CLEAR 13
#define JW_NET_CMD_WIFI_SCAN 32

/* Configuration records: get code, set code and size in bytes. The fields
 * belong to the device; the library carries the records unchanged. */
#define JW_NET_GET_DEVICE_INFO 0x10000001u
#define JW_NET_DEVICE_INFO_SIZE 372
#define JW_NET_GET_TIME_CFG 0x10000004u
#define JW_NET_SET_TIME_CFG 264u
#define JW_NET_TIME_CFG_SIZE 76
#define JW_NET_GET_COLOR_CFG 0x10000007u
#define JW_NET_SET_COLOR_CFG 267u
#define JW_NET_COLOR_CFG_SIZE 32
#define JW_NET_GET_IMAGE_CFG 0x10000008u
#define JW_NET_SET_IMAGE_CFG 268u
#define JW_NET_IMAGE_CFG_SIZE 200
#define JW_NET_GET_VIDEO_CFG 0x10000009u
#define JW_NET_SET_VIDEO_CFG 269u
#define JW_NET_VIDEO_CFG_SIZE 60
#define JW_NET_GET_OSD_CFG 0x1000000Du
#define JW_NET_SET_OSD_CFG 273u
#define JW_NET_OSD_CFG_SIZE 568
#define JW_NET_GET_STREAM_CFG 0x1000000Eu
#define JW_NET_SET_STREAM_CFG 274u
#define JW_NET_STREAM_CFG_SIZE 56
#define JW_NET_GET_SNAP_CFG 0x10000010u
#define JW_NET_SET_SNAP_CFG 277u
#define JW_NET_SNAP_CFG_SIZE 688
#define JW_NET_GET_RECORD_CFG 0x10000011u
#define JW_NET_SET_RECORD_CFG 278u
#define JW_NET_RECORD_CFG_SIZE 188
#define JW_NET_GET_DISK_INFO 0x10000014u
#define JW_NET_DISK_INFO_SIZE 136
#define JW_NET_GET_NVR_DISK_INFO 0x10000016u
#define JW_NET_NVR_DISK_INFO_SIZE 208
#define JW_NET_GET_CHN_ALARM_CFG 0x10000017u
#define JW_NET_SET_CHN_ALARM_CFG 284u
#define JW_NET_CHN_ALARM_CFG_SIZE 16
#define JW_NET_GET_MD_CFG 0x10000018u
#define JW_NET_SET_MD_CFG 285u
#define JW_NET_MD_CFG_SIZE 244
#define JW_NET_GET_ALARMIN_CFG 0x10000019u
#define JW_NET_SET_ALARMIN_CFG 286u
#define JW_NET_ALARMIN_CFG_SIZE 212
#define JW_NET_GET_SHELTER_CFG 0x1000001Au
#define JW_NET_SET_SHELTER_CFG 287u
#define JW_NET_SHELTER_CFG_SIZE 284
#define JW_NET_GET_ALARM_CFG 0x1000001Bu
#define JW_NET_SET_ALARM_CFG 288u
#define JW_NET_ALARM_CFG_SIZE 16
#define JW_NET_GET_PTZ_PRESET 0x1000001Cu
#define JW_NET_SET_PTZ_PRESET 290u
#define JW_NET_PTZ_PRESET_SIZE 780
#define JW_NET_GET_PTZ_CFG 0x1000001Du
#define JW_NET_SET_PTZ_CFG 291u
#define JW_NET_PTZ_CFG_SIZE 608
#define JW_NET_GET_USER_CFG 0x1000001Eu
#define JW_NET_SET_USER_CFG 293u
#define JW_NET_USER_CFG_SIZE 164
#define JW_NET_GET_NET_CFG 0x10000021u
#define JW_NET_SET_NET_CFG 296u
#define JW_NET_NET_CFG_SIZE 188
#define JW_NET_GET_EMAIL_CFG 0x10000025u
#define JW_NET_SET_EMAIL_CFG 300u
#define JW_NET_EMAIL_CFG_SIZE 432
#define JW_NET_GET_NTP_CFG 0x10000026u
#define JW_NET_SET_NTP_CFG 301u
#define JW_NET_NTP_CFG_SIZE 148
#define JW_NET_SET_REBOOT 257u
#define JW_NET_SET_FACTORY_DEFAULTS 259u
/* The stream number of a live channel: a 4-byte answer. */
#define JW_NET_GET_STREAM_NUMBER 0x15487132u

/* Where the device information keeps its channel count. */
#define JW_NET_DEVICE_INFO_CHANNELS_OFFSET 368

/* ---- records passed by value or handed back --------------------------- */

/* Date and time of a recording request: year - 2000, month 1..12, day,
 * a zero byte, hour, minute, second. */
typedef struct {
  uint8_t year;
  uint8_t month;
  uint8_t day;
  uint8_t reserved;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
} JW_NET_TIME_S;

/* Recording calendar request (7 bytes): year - 2000, month, five zeros. */
typedef struct {
  uint8_t year;
  uint8_t month;
  uint8_t reserved[5];
} JW_NET_CALENDAR_REQ_S;

/* Time span of a file search or a playback (24 bytes). */
typedef struct {
  uint32_t channel; /* channel or channel mask */
  JW_NET_TIME_S start;
  JW_NET_TIME_S end;
  uint8_t reserved[2];
  uint32_t type; /* record type: 3 all, 1 common, 2 alarm */
} JW_NET_TIME_SPAN_S;

/* One recorded file of a search result (176 bytes, as the device sent it). */
typedef struct {
  uint32_t file_size;
  uint32_t reserved0;
  uint32_t record_type;
  uint32_t channel_mask; /* bit k set = channel k + 1 */
  char file_name[128];
  uint32_t start_hour;
  uint32_t start_minute;
  uint32_t start_second;
  uint32_t end_hour;
  uint32_t end_minute;
  uint32_t end_second;
  uint16_t extra;
  uint8_t reserved1[6];
} JW_NET_FILE_INFO_S;

/* A search result: records point into the login's list buffer, valid
 * until JW_NET_FreeAVFileList, the next search or the logout. */
typedef struct {
  int count;
  JW_NET_FILE_INFO_S* records;
} JW_NET_FILE_LIST_S;

/* Clip download request (144 bytes): a file name from a search record. */
typedef struct {
  char file_name[128];
  uint32_t reserved[4];
} JW_NET_CLIP_REQ_S;

/* Snapshot request: three 32-bit words (the first is the channel). */
typedef struct {
  uint32_t words[3];
} JW_NET_SNAP_REQ_S;

/* Log download request (36 bytes, the device's fields). */
typedef struct {
  uint8_t bytes[36];
} JW_NET_LOG_REQ_S;
/* The largest log reply: the caller's buffer must hold this many bytes. */
#define JW_NET_LOG_REPLY_MAX 4007

/* Wi-Fi scan result: records point into the login's scan buffer, valid
 * until the next scan or the logout. */
typedef struct {
  int count;
  const uint8_t* records;
} JW_NET_WIFI_LIST_S;

/* One block of a clip download. The last call carries length -1, total
 * low -3 and total high -1 (the end block). */
typedef struct {
  int length;
  int reserved;
  uint32_t total_low;
  uint32_t total_high;
  const char* data;
} JW_NET_FILE_DATA_S;

/* (playback, 0, data, length, user); length -1 marks the end. */
typedef int (*JW_NET_PLAYBACKDATA_CALLBACK)(JW_NET_PLAYBACK playback, int type, const char* data, int length,
                                            void* user);
typedef int (*JW_NET_FILEDATA_CALLBACK)(void* user, const JW_NET_FILE_DATA_S* block);
/* (session, picture, bytes received, reply word 1, reply word 2, 1, user) */
typedef int (*JW_NET_SNAP_CALLBACK)(JW_NET_SESSION session, const char* picture, int length, uint32_t word1,
                                    uint32_t word2, int flag, void* user);

/* ---- library ---------------------------------------------------------- */

JW_NET_API int JW_NET_Init(void);
JW_NET_API int JW_NET_DeInit(void);
/* Writes the 22-byte version text (terminator included). */
JW_NET_API int JW_NET_GetVersion(char* out);

/* Logs in. user/password empty or NULL: "admin" and the library's default
 * password; longer than 63 bytes (address: 255) is refused with -2.
 * reply: JW_NET_LOGIN_REPLY_SIZE bytes, sent as the user-record request
 * and overwritten with the user record (zeroed when the device refused or
 * its reply did not check out; the latter leaves the login standing).
 * A direct login whose device never answers the user-record request fails
 * with JW_NET_ERR_NO_REPLY after the command reply wait (8 s; setting
 * "CommandReplyWaitMs" of jwnet.ini); one whose device refuses it (a wrong
 * user name or password) fails with JW_NET_ERR_UNAUTHORIZED at once. */
JW_NET_API int JW_NET_Login(JW_NET_LOGIN* out, const char* user, const char* password, const char* address,
                            uint16_t port, int mode, int protocol, int transport, int reserved,
                            int timeout_ms, JW_NET_NOTIFY_CALLBACK notify, void* reply, void* user_value);
JW_NET_API int JW_NET_Logout(JW_NET_LOGIN login);
JW_NET_API int JW_NET_SetTimeout(JW_NET_LOGIN login, int connect_ms, int receive_ms);

/* ---- configuration ---------------------------------------------------- */

/* On entry *size bytes of record travel as the request; on return the
 * record holds the reply (never more than *size bytes) and *size its length.
 * Get and set: a direct device whose reply has not come whole within the
 * command reply wait, counted from the request (silence or a reply that
 * comes too slowly), gives JW_NET_ERR_NO_REPLY; a refusal gives
 * JW_NET_ERR_COMMAND. */
JW_NET_API int JW_NET_GetServerConfig(JW_NET_LOGIN login, uint32_t code, void* record, unsigned int* size);
JW_NET_API int JW_NET_SetServerConfig(JW_NET_LOGIN login, uint32_t code, const void* record,
                                      unsigned int size);
JW_NET_API int JW_NET_PTZControl(JW_NET_LOGIN login, int channel, uint32_t command, int value);
JW_NET_API int JW_NET_ScanWifi(JW_NET_LOGIN login, JW_NET_WIFI_LIST_S* out);
JW_NET_API int JW_NET_DownLoadLog(JW_NET_LOGIN login, JW_NET_LOG_REQ_S request, void* reply);
JW_NET_API int JW_NET_ClearLog(JW_NET_LOGIN login, int first, int second);

/* ---- recordings ------------------------------------------------------- */

JW_NET_API int JW_NET_GetVideoFileCalendar(JW_NET_LOGIN login, JW_NET_CALENDAR_REQ_S request,
                                           uint32_t* day_mask);
JW_NET_API int JW_NET_SearchAVFileList(JW_NET_LOGIN login, JW_NET_TIME_SPAN_S span, JW_NET_FILE_LIST_S* out);
JW_NET_API int JW_NET_FreeAVFileList(JW_NET_LOGIN login, JW_NET_FILE_LIST_S* list);

JW_NET_API int JW_NET_SetFileDataCallBackVMS(JW_NET_LOGIN login, void* user,
                                             JW_NET_FILEDATA_CALLBACK callback);
/* One download per login: JW_NET_ERR_BUSY while one runs (on a peer-to-peer
 * login until it is stopped). */
JW_NET_API int JW_NET_VodDownloadClipVMS(JW_NET_LOGIN login, JW_NET_CLIP_REQ_S request);
JW_NET_API int JW_NET_StopDownLoadVideoFile(JW_NET_LOGIN login);

JW_NET_API int JW_NET_PlayBackByTime(JW_NET_PLAYBACK* out, JW_NET_LOGIN login, JW_NET_TIME_SPAN_S span);
JW_NET_API int JW_NET_SetPlayBackDataCallBack(JW_NET_PLAYBACK playback, void* user,
                                              JW_NET_PLAYBACKDATA_CALLBACK callback);
JW_NET_API int JW_NET_StopPlayBack(JW_NET_PLAYBACK playback);

/* ---- live streams ----------------------------------------------------- */

/* Stream flags (a byte): bit 0 video, bit 1 audio, any value above 3 also
 * the message channel; 0 is refused. */
#define JW_NET_STREAM_VIDEO 0x01
#define JW_NET_STREAM_AUDIO 0x02
#define JW_NET_STREAM_DATA 0x04
#define JW_NET_STREAM_ALL 0xFF

/* Data callback types. */
#define JW_NET_FRAME_VIDEO 1
#define JW_NET_FRAME_AUDIO 2
#define JW_NET_FRAME_LOST 256

/* (session, type, data, length, time stamp low, time stamp high, stream
 * description, user). Video and audio carry one frame with its RTP time
 * stamp (high word 0); JW_NET_FRAME_LOST carries data NULL, length 3 and
 * no description. The bytes are valid only during the call. */
typedef int (*JW_NET_STREAMDATA_CALLBACK)(JW_NET_SESSION session, int type, const char* data, int length,
                                          uint32_t timestamp_low, uint32_t timestamp_high,
                                          const JW_NET_MEDIA_INFO_S* info, void* user);
/* (session, type, data, length, time stamp, 0, user): device messages of
 * types 4 (alarm text), 8, 16, 32, 64, 128, and 255 for unknown kinds. */
typedef int (*JW_NET_STREAMMSG_CALLBACK)(JW_NET_SESSION session, int type, const char* data, int length,
                                         uint32_t timestamp, int reserved, void* user);

/* Starts the live stream of a channel (0..255) and stream kind (0 main,
 * 1 sub-stream, up to 10) on the path the login's stream protocol names.
 * The callbacks run on the stream's receive threads; info (may be NULL)
 * receives the stream description. */
JW_NET_API int JW_NET_StartStream(JW_NET_SESSION* out, JW_NET_LOGIN login, int channel, int flags, int kind,
                                  JW_NET_MEDIA_INFO_S* info, JW_NET_STREAMDATA_CALLBACK data,
                                  JW_NET_STREAMMSG_CALLBACK message, void* user);
/* Stops a live stream, waiting for its receive threads; never call it
 * from a callback of the same session. */
JW_NET_API int JW_NET_StopStream(JW_NET_SESSION session);

/* ---- snapshot and talk ------------------------------------------------ */

JW_NET_API int JW_NET_Snap(JW_NET_SESSION session, JW_NET_SNAP_REQ_S request, JW_NET_SNAP_CALLBACK callback,
                           void* user);

JW_NET_API int JW_NET_StartTalk(JW_NET_LOGIN login, int unused1, int unused2);
JW_NET_API int JW_NET_StopTalk(JW_NET_LOGIN login);
/* One encoded audio frame of at most 324 bytes. */
JW_NET_API int JW_NET_SendTalkData(JW_NET_LOGIN login, const char* data, int length, uint32_t timestamp_low,
                                   uint32_t timestamp_high);

/* ---- peer-to-peer devices ---------------------------------------------- */

/* One record of JW_NET_SearchUIDDev (42 bytes): the device's UID text at
 * byte 0 and a second text (its address) at byte 21, each at most 20
 * characters with a terminator. */
#define JW_NET_UID_RECORD_SIZE 42
#define JW_NET_UID_RECORD_TEXT2_OFFSET 21

/* Finds the peer-to-peer devices the connection service knows. buffer
 * holds `length` bytes of JW_NET_UID_RECORD_SIZE-byte records; *count
 * gets the number found. -5 when none was found or they do not all fit
 * (the records are then not written), -2 for bad arguments. */
JW_NET_API int JW_NET_SearchUIDDev(void* buffer, int length, int* count);

#ifdef __cplusplus
}
#endif

#endif /* JW_NET_H */
