/* KvPlayerSDK: the player engine of the local file player. It opens one
 * local file per instance (container files such as AVI, MP4 and ASF; device
 * recordings, a 512-byte stream header followed by stream chunks; raw H.264
 * Annex-B streams), decodes it and shows its pictures in a video sink the
 * program registered, plays its sound, and reports its state changes through
 * a callback. Every call returns 0 on success and one of the codes below
 * otherwise; no call returns 0 for work it did not do. No C++ exception
 * leaves the library.
 *
 * Threads: demuxing, decoding and pacing run on the engine's own threads.
 * The state callback runs on one notifier thread per instance, never while
 * an engine lock is held, so it may call back into the engine; no call waits
 * for a callback, and no callback comes after QZ_PLAYER_Uninitialize has
 * returned (which is therefore refused from inside the callback).
 *
 * States: 0 no file, 1 opened, 2 paused, 3 playing, 4 stopped or at the end,
 * 5 single-frame mode. Each change is reported once, in order, as event 0
 * with the new state.
 *
 * Video windows: the window QZ_PLAYER_SetDrawWnd takes is a sink registered
 * with QZ_PLAYER_RegisterVideoSink. Its present callback gets every picture
 * shown, on the engine's thread, with the sample aspect ratio to show it at
 * so that it keeps its shape. A window that names no sink is refused. */
#ifndef KVPLAYER_SDK_H
#define KVPLAYER_SDK_H

#include <stdint.h>

#define QZ_PLAYER_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define QZ_PLAYER_OK 0
#define QZ_PLAYER_E_FILE_OPEN ((int32_t)0xA1888017)     /* the file cannot be read (missing, a folder, no right) */
#define QZ_PLAYER_E_NOT_SUPPORTED ((int32_t)0xA188801B) /* no video in it can be decoded */
#define QZ_PLAYER_E_BAD_ARGUMENT ((int32_t)0xA1888001)  /* NULL pointer, value out of range */
#define QZ_PLAYER_E_BAD_HANDLE ((int32_t)0xA1888002)    /* the handle names no instance */
#define QZ_PLAYER_E_NO_FILE ((int32_t)0xA1888003)       /* no file is open */
#define QZ_PLAYER_E_REFUSED ((int32_t)0xA1888004)       /* not possible now: fastest or normal speed reached,
                                                           Uninitialize from the callback, a file already open */
#define QZ_PLAYER_E_NOT_SEEKABLE ((int32_t)0xA1888005)  /* the file cannot be positioned */
#define QZ_PLAYER_E_BUFFER_SMALL ((int32_t)0xA1888006)  /* the buffer cannot hold the result; the size needed is
                                                           returned */
#define QZ_PLAYER_E_NO_PICTURE ((int32_t)0xA1888007)    /* no picture has been shown yet */
#define QZ_PLAYER_E_NO_MEMORY ((int32_t)0xA1888008)
#define QZ_PLAYER_E_RESOURCES ((int32_t)0xA1888009)     /* a thread could not be started; the handle table is full */
#define QZ_PLAYER_E_NO_WINDOW ((int32_t)0xA188800A)     /* the window names no registered sink */

/* Event kinds of the state callback. */
#define QZ_PLAYER_EVENT_STATE 0

#define QZ_PLAYER_STATE_NONE 0
#define QZ_PLAYER_STATE_OPENED 1
#define QZ_PLAYER_STATE_PAUSED 2
#define QZ_PLAYER_STATE_PLAYING 3
#define QZ_PLAYER_STATE_STOPPED 4
#define QZ_PLAYER_STATE_SINGLE_FRAME 5

/* The media attributes for the next open.
 *   word 0  0: decide from the content of the file (one that begins with a
 *           start code and parameter sets plays as a raw H.264 stream, its
 *           length in time); 4: a raw H.264 Annex-B stream (a file that
 *           begins with a stream header still plays as a recording). Other
 *           values count as 0. The engine keeps the record for every later
 *           open until it is set again.
 *   word 1..3  kept and handed back by QZ_PLAYER_GetMediaAttr; the engine
 *           does not use them (the player writes 1280, 2048 and 5120000).
 *   word 4  frames per second of a raw stream, 1 to 120; other values give 25. */
typedef struct {
  uint32_t words[5];
} PLAYER_MEDIA_ATTR;

#define QZ_PLAYER_MEDIA_RAW_H264 4

/* The file record, 796 bytes; every byte not named here is 0.
 *   768, 772, 776  hours, minutes and seconds of the length; for a file opened
 *                  while media word 0 was 4: 0, 0 and its size in bytes
 *                  (at most 0x7FFFFFFF)
 *   792            non-zero: the file can be positioned */
typedef struct {
  uint32_t reserved[192];
  uint32_t hours;
  uint32_t minutes;
  uint32_t seconds;
  uint32_t reserved2[3];
  uint32_t seekable;
} PLAYER_FILE_ATTR;

/* The state callback: (reserved 0, event kind, state, user value); its result
 * is not used. */
typedef int (*QZ_PLAYER_STATE_CALLBACK)(uint32_t reserved, uint32_t event, uint32_t state, void* user);

/* A window handle names a video sink the program registered. */
typedef void* QZ_PLAYER_WINDOW;

/* Pixel forms of a picture handed to a sink. */
#define QZ_PLAYER_PIXEL_YUY2 1   /* packed Y0 U Y1 V, rows top-down */
#define QZ_PLAYER_PIXEL_RGB565 2 /* 16-bit 5-6-5 pixels, rows top-down */
#define QZ_PLAYER_PIXEL_BGR24 3  /* bytes B, G, R; the first row in memory is the bottom row */
#define QZ_PLAYER_PIXEL_YUV420 4 /* no packed pixels (NULL): the planes y, u, v are the picture */

/* What a sink takes: YUY2; else 4:2:0 planes; else 5-6-5 pixels; with none
 * of them, BGR24. */
#define QZ_PLAYER_SINK_TAKES_YUY2 0x100
#define QZ_PLAYER_SINK_TAKES_RGB565 0x40
#define QZ_PLAYER_SINK_TAKES_YUV420 0x200

/* One picture as a sink gets it: `pixels` in the sink's form, `stride` bytes
 * from one row in memory to the next; y, u, v the decoded 4:2:0 planes. Shown
 * at the sample aspect ratio aspect_num : aspect_den (1 : 1 for square
 * pixels), it keeps its shape. Valid only during the call. */
typedef struct {
  int format;
  int width;
  int height;
  unsigned char* pixels;
  int stride;
  const unsigned char* y;
  const unsigned char* u;
  const unsigned char* v;
  int y_stride;
  int uv_stride;
  int aspect_num;
  int aspect_den;
} QZ_PLAYER_PICTURE_S;

typedef struct {
  unsigned capabilities;
  /* Called on the engine's thread with each picture shown; copy what is needed. */
  void (*present)(void* user, const QZ_PLAYER_PICTURE_S* picture);
  /* Called when the window should show black (file stopped or closed); may be NULL. */
  void (*clear)(void* user);
} QZ_PLAYER_VIDEO_SINK_S;

/* Registers a video sink; the window handle to pass, or NULL for a NULL sink.
 * The sink and `user` must stay valid until it is unregistered. */
QZ_PLAYER_API QZ_PLAYER_WINDOW QZ_PLAYER_RegisterVideoSink(const QZ_PLAYER_VIDEO_SINK_S* sink, void* user);
/* After this returns the sink is never called again. */
QZ_PLAYER_API int QZ_PLAYER_UnregisterVideoSink(QZ_PLAYER_WINDOW window);

/* A new instance: its handle, a number from the engine's table. */
QZ_PLAYER_API int QZ_PLAYER_Initialize(uint32_t* handle);
/* Closes the instance's file and releases it; its handle is refused after. */
QZ_PLAYER_API int QZ_PLAYER_Uninitialize(uint32_t handle);
QZ_PLAYER_API int QZ_PLAYER_SetStateCallBack(uint32_t handle, QZ_PLAYER_STATE_CALLBACK callback, void* user);

/* Volume of the left and right channel, 0 to 65535 (both start at 65535). */
QZ_PLAYER_API int QZ_PLAYER_GetVolume(uint32_t handle, int reserved, uint32_t* left, uint32_t* right);
QZ_PLAYER_API int QZ_PLAYER_SetVolume(uint32_t handle, int reserved, uint32_t left, uint32_t right);
/* 1 silent, 0 sound. */
QZ_PLAYER_API int QZ_PLAYER_SetMute(uint32_t handle, int reserved, int mute);

QZ_PLAYER_API int QZ_PLAYER_GetMediaAttr(uint32_t handle, int reserved, PLAYER_MEDIA_ATTR* attr);
QZ_PLAYER_API int QZ_PLAYER_SetMediaAttr(uint32_t handle, int reserved, const PLAYER_MEDIA_ATTR* attr);
/* The sink the next and the current file show in. */
QZ_PLAYER_API int QZ_PLAYER_SetDrawWnd(uint32_t handle, QZ_PLAYER_WINDOW window);

/* Opens a file (state 1); a refused open leaves state 0. A file is already
 * open: QZ_PLAYER_E_REFUSED. Only a regular file is opened (a named pipe, a
 * device or a folder: QZ_PLAYER_E_FILE_OPEN, at once). */
QZ_PLAYER_API int QZ_PLAYER_OpenFile(uint32_t handle, const char* path);
QZ_PLAYER_API int QZ_PLAYER_GetFileAttr(uint32_t handle, PLAYER_FILE_ATTR* attr);
/* Closes the file (state 0). */
QZ_PLAYER_API int QZ_PLAYER_CloseFile(uint32_t handle);
/* Stops play and goes back to the start (state 4). */
QZ_PLAYER_API int QZ_PLAYER_Stop(uint32_t handle);
QZ_PLAYER_API int QZ_PLAYER_Pause(uint32_t handle);
/* Starts or resumes play (state 3); from state 4 plays again from the start. */
QZ_PLAYER_API int QZ_PLAYER_Play(uint32_t handle, int reserved);
/* Speeds 1x, 2x, 4x, 8x: Fast steps up, Slow steps down; Fast at 8x and
 * Slow at 1x are refused. Sound plays at 1x only. */
QZ_PLAYER_API int QZ_PLAYER_Fast(uint32_t handle);
QZ_PLAYER_API int QZ_PLAYER_Slow(uint32_t handle);
/* Shows the next picture and holds (state 5). */
QZ_PLAYER_API int QZ_PLAYER_OneByOne(uint32_t handle);
/* Position 0 to 100: a percentage of the length in time, or of the bytes of
 * a raw file. A seek decodes from the key frame before the target and shows
 * the first picture at or after it. */
QZ_PLAYER_API int QZ_PLAYER_GetPlayPos(uint32_t handle, uint32_t* position);
QZ_PLAYER_API int QZ_PLAYER_SetPlayPos(uint32_t handle, uint32_t position);
QZ_PLAYER_API int QZ_PLAYER_GetState(uint32_t handle, int reserved, uint32_t* state);
/* The last picture shown as a BMP file image: "BM", pixels at 54 after a
 * 40-byte header, 24 bits, rows bottom-up padded to 4 bytes; a picture
 * larger than 1920 x 1280 is scaled down to fit, keeping its shape, with
 * sides that are multiples of 4. *size is the buffer's capacity on entry and
 * the image's size on return; nothing is written past the capacity (a
 * smaller one gives QZ_PLAYER_E_BUFFER_SMALL with the size needed). */
QZ_PLAYER_API int QZ_PLAYER_SnapBMP(uint32_t handle, unsigned char* buffer, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* KVPLAYER_SDK_H */
