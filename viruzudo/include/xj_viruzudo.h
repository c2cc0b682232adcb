/* XJ_VirUzudo, the media library: decoder handles for live DVR and camera
 * streams, fed stream chunks and routed to per-channel players that decode,
 * show the pictures in video sinks and play the sound. Plain C exports; every
 * call checks its arguments and answers a status code (0 is success). No
 * exception leaves the library.
 *
 * Video windows: the window handles the library takes are video sinks the
 * program registered with QZ_DVR_MEDIA_RegisterVideoSink. A player converts
 * each picture into a form its sink takes and calls the sink's present
 * callback on the player's thread. A handle that names no sink is accepted:
 * its player decodes (snapshots work) and shows nothing. */
#ifndef XJ_VIRUZUDO_H
#define XJ_VIRUZUDO_H

#include <stdint.h>

#define QZ_MEDIA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define QZ_MEDIA_OK 0
#define QZ_MEDIA_E_BAD_ARGUMENT ((int32_t)0x80060000)   /* NULL handle, value out of range */
#define QZ_MEDIA_E_NOT_SERVED ((int32_t)0x80F00002)     /* handle, model or kind not served; internal fault */
#define QZ_MEDIA_E_ALREADY_RUNNING ((int32_t)0x80F00003)
#define QZ_MEDIA_E_NOT_OPEN ((int32_t)0x80F00004)
#define QZ_MEDIA_E_NOTHING_TO_DO ((int32_t)0x80F0000C)  /* no player answered; a zero seek */
#define QZ_MEDIA_E_FAILED ((int32_t)0x80FF0000)          /* no player for the channel; not possible now */
#define QZ_MEDIA_E_INPUT_FULL ((int32_t)0x80050001)      /* the 1 MB live input buffer has no room */
#define QZ_MEDIA_E_PLAYER_CREATE ((int32_t)0x80050002)
#define QZ_MEDIA_E_READY_EVENT ((int32_t)0x80050004)
#define QZ_MEDIA_E_THREAD_START ((int32_t)0x80070001)
#define QZ_MEDIA_E_TIMER ((int32_t)0x80070002)
#define QZ_MEDIA_E_FILE_OPEN ((int32_t)0x80020005)
#define QZ_MEDIA_E_SEEK_NEGATIVE ((int32_t)0x80020007)  /* negative absolute seek, positive offset from the end */
#define QZ_MEDIA_E_FILE_SHORT ((int32_t)0x8002000D)     /* shorter than its 512-byte stream header */
#define QZ_MEDIA_E_SEEK_BEYOND ((int32_t)0x8002000E)
#define QZ_MEDIA_E_ALREADY_OPEN ((int32_t)0x80020012)
#define QZ_MEDIA_E_NAME_SHORT ((int32_t)0x80020013)
#define QZ_MEDIA_E_HEADER ((int32_t)0x80020014)         /* header not recognised, or file not open */
#define QZ_MEDIA_E_FRAMED_LENGTH (-1)                   /* framed input whose length differs from its head */

/* Kinds of QZ_DVR_MEDIA_InputDataToDecoder. */
#define QZ_MEDIA_INPUT_STREAM 0    /* raw stream bytes */
#define QZ_MEDIA_INPUT_KEY_FRAME 1 /* one video chunk with its 24-byte head */
#define QZ_MEDIA_INPUT_FRAME 2     /* the same, an inter frame */
#define QZ_MEDIA_INPUT_AUDIO 4     /* one audio chunk with its 8-byte head */

/* Play-status record handed to the play-status callback. */
typedef struct {
  int32_t code;
  int32_t value;
} QZ_DVR_MEDIA_PLAY_INFO_S;

/* Play-status codes of file decoders, with what the value holds. */
#define QZ_DVR_MEDIA_PLAY_START 0x20000001       /* playback started; 0 */
#define QZ_DVR_MEDIA_PLAY_POS 0x20000002         /* byte position after the block just read */
#define QZ_DVR_MEDIA_PLAY_END 0x20000003         /* the end of the file (again while it stays there); 0 */
#define QZ_DVR_MEDIA_PLAY_WAIT_DATA 0x20000004   /* a growing file has no data yet at the position; 0 */
#define QZ_DVR_MEDIA_PLAY_FILE_LENGTH 0x20000011 /* the announced length of a growing file, or the file length */
#define QZ_DVR_MEDIA_PLAY_START_TIME 0x20000012  /* see QZ_DVR_MEDIA_PLAY_TIME_S */
#define QZ_DVR_MEDIA_PLAY_END_TIME 0x20000013    /* see QZ_DVR_MEDIA_PLAY_TIME_S */
#define QZ_DVR_MEDIA_PLAY_CHANNELS 0x20000014    /* the file's channel mask */
#define QZ_DVR_MEDIA_PLAY_OPEN_FAIL 0x20000015   /* a growing file's data arrived but the file was refused: status */
#define QZ_DVR_MEDIA_PLAY_STALL 0x20000018       /* growing file: 0 paused for lack of data, 1 resumed */
#define QZ_DVR_MEDIA_PLAY_FIRST_CHUNK 0x20000019 /* byte position of the first key frame */
/* Positions and lengths above 0x7FFFFFFF are reported as 0x7FFFFFFF. */

/* The start and end time records, delivered on the thread that starts
 * playback: the callback's record is the head of this one (value 0), and
 * `time` points to 6 bytes: year - 2000, month, day, hour, minute, second. */
typedef struct {
  int32_t code;
  int32_t value;
  const unsigned char* time;
} QZ_DVR_MEDIA_PLAY_TIME_S;

/* Information about a decoded picture: width, height, the decoder's stamp, 3. */
typedef struct {
  int32_t width;
  int32_t height;
  int32_t stamp;
  int32_t type;
} QZ_DVR_MEDIA_PICTURE_INFO_S;

/* A window handle names a video sink the program registered. */
typedef void* QZ_MEDIA_WINDOW;

/* Pixel forms of a picture handed to a sink. */
#define QZ_MEDIA_PIXEL_YUY2 1   /* packed Y0 U Y1 V, rows top-down */
#define QZ_MEDIA_PIXEL_RGB565 2 /* 16-bit 5-6-5 pixels, rows top-down */
#define QZ_MEDIA_PIXEL_BGR24 3  /* bytes B, G, R; the first row in memory is the bottom row */
#define QZ_MEDIA_PIXEL_YUV420 4 /* no packed pixels (NULL): the y, u, v planes are the picture */

/* One picture as a sink gets it. `pixels` is what to show (with the on-screen
 * text drawn in), `stride` bytes from one row in memory to the next; y, u, v
 * are the decoded 4:2:0 planes underneath (for QZ_MEDIA_PIXEL_YUV420 they are
 * what to show, text drawn in). Valid only during the call. */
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
  /* 1: the same picture as the one this sink was handed last, unchanged (a
   * paused player showing its picture again); a sink that still shows it at
   * the same size need not convert it again. */
  int repeated;
} QZ_DVR_MEDIA_PICTURE_S;

/* What a sink takes, by which a player picks the pixel form: YUY2 that the
 * sink scales itself; else 5-6-5 pixels; with neither, BGR24. */
#define QZ_MEDIA_SINK_TAKES_YUY2 0x100
#define QZ_MEDIA_SINK_TAKES_RGB565 0x40
/* With QZ_MEDIA_SINK_TAKES_YUY2: the sink also takes the decoded planes and
 * converts them itself, so the player packs no YUY2 unless a draw callback
 * asks for packed pixels to draw over. */
#define QZ_MEDIA_SINK_TAKES_YUV420 0x200

typedef struct {
  unsigned capabilities;
  /* Called on the player's thread with each picture; copy what is needed. */
  void (*present)(void* user, const QZ_DVR_MEDIA_PICTURE_S* picture);
  /* Called when the window should show black (player stopped, new size); may be NULL. */
  void (*clear)(void* user);
} QZ_DVR_MEDIA_VIDEO_SINK_S;

typedef void (*QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK)(void* user, const QZ_DVR_MEDIA_PLAY_INFO_S* info);
/* Called on the player's thread with each picture before its sink gets it
 * (not for 5-6-5 sinks); the drawing context is the QZ_DVR_MEDIA_PICTURE_S
 * about to be shown, whose pixels the program may draw over. */
typedef void (*QZ_DVR_MEDIA_DRAWFUN_CALLBACK)(void* decoder, void* drawing_context, void* user);
typedef void (*QZ_DVR_MEDIA_DEC_CALLBACK)(void* decoder, int channel, const unsigned char* picture, int size,
                                          const QZ_DVR_MEDIA_PICTURE_INFO_S* info, int reserved, void* user);

/* Registers a video sink; the handle to pass as a window, or NULL for a NULL
 * sink. The sink and `user` must stay valid until it is unregistered. */
QZ_MEDIA_API QZ_MEDIA_WINDOW QZ_DVR_MEDIA_RegisterVideoSink(const QZ_DVR_MEDIA_VIDEO_SINK_S* sink, void* user);
/* After this returns the sink is never called again (a present running on
 * another thread is waited for; from inside the sink's own callback the
 * running call simply finishes). 0x80060000 for a handle that names no sink. */
QZ_MEDIA_API int QZ_DVR_MEDIA_UnregisterVideoSink(QZ_MEDIA_WINDOW window);
/* The sink wants its last picture again (its window was resized or shown
 * again): a paused player presenting to it presents it once more (marked
 * repeated) instead of presenting it again and again on the chance. Any
 * thread; 0, or 0x80060000 for a handle that names no sink. */
QZ_MEDIA_API int QZ_DVR_MEDIA_RefreshVideoSink(QZ_MEDIA_WINDOW window);

/* The library's version text, "1.1.0.3". */
QZ_MEDIA_API const char* QZ_DVR_MEDIA_GetDecoderSDKVersion(void);

/* Live decoder for a device's model code and stream-type code; NULL on failure.
 * The audio option (0 or 1) applies to every channel player started later. */
QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenDecoder(uint32_t model_code, uint32_t stream_type_code, int reserved,
                                            int audio_option);
QZ_MEDIA_API int QZ_DVR_MEDIA_CloseDecoder(void* decoder);

/* Starts channels[0] in windows[0]; channel_count must be 1..16. */
QZ_MEDIA_API int QZ_DVR_MEDIA_StartPlay(void* decoder, const QZ_MEDIA_WINDOW* windows, unsigned window_count,
                                        const int* channels, unsigned channel_count, int mode);
QZ_MEDIA_API int QZ_DVR_MEDIA_StopPlay(void* decoder, int channel);

/* kind 0: raw stream bytes; 1 or 2: one video chunk; 4: one audio chunk;
 * other kinds are accepted and ignored. */
QZ_MEDIA_API int QZ_DVR_MEDIA_InputDataToDecoder(void* decoder, int kind, const char* data, int length);
/* Camera input: kind 0 raw stream bytes, 1 one video frame, 4 one audio
 * frame (decoded as G.711 A-law), 6 one G.711 mu-law packet without head
 * (a standard camera's RTSP stream). */
#define QZ_IPCAM_MEDIA_AUDIO_ALAW 4
#define QZ_IPCAM_MEDIA_AUDIO_MULAW 6
QZ_MEDIA_API int QZ_IPCAM_MEDIA_InputDataToDecoder(void* decoder, int kind, const char* data, int length,
                                                   uint32_t time_stamp_low, uint32_t time_stamp_high);

/* Sound: live decoders take a channel index 0..15; file decoders take a
 * channel mask (bit k = channel k, any 16-bit value) and use its lowest bit. */
QZ_MEDIA_API int QZ_DVR_MEDIA_OpenSound(void* decoder, int channel);
QZ_MEDIA_API int QZ_DVR_MEDIA_CloseSound(void* decoder, int channel);
QZ_MEDIA_API int QZ_DVR_MEDIA_SetMute(void* decoder, int channel, int mute);
QZ_MEDIA_API int QZ_DVR_MEDIA_SetVolume(void* decoder, int channel, int volume);

QZ_MEDIA_API int QZ_DVR_MEDIA_SetOsd(void* decoder, int channel, int enable, const unsigned char* text,
                                     int position_mode, int value);
/* NULL decoder: sets the default for display windows created later. */
QZ_MEDIA_API int QZ_DVR_MEDIA_SetShowInfo(void* decoder, int show);
QZ_MEDIA_API int QZ_DVR_MEDIA_SetChBrightness(void* decoder, int channel, unsigned value);
QZ_MEDIA_API int QZ_DVR_MEDIA_SetChContrast(void* decoder, int channel, int value);
/* Kept for callers of the old interface; changes nothing. */
QZ_MEDIA_API int QZ_DVR_MEDIA_SetBrightness(int flag, int value, int unused1, int unused2, int unused3);
QZ_MEDIA_API int QZ_DVR_MEDIA_SetDecCallBack(void* decoder, int channel, QZ_DVR_MEDIA_DEC_CALLBACK callback,
                                             void* user);


/* Snapshot of the last decoded picture of the player in the lowest occupied
 * channel (the channel argument, 0..16, does not choose it): 24-bit pixels,
 * bytes B, G, R, rows top-down, or bottom-up as a BMP holds them when flip is
 * 1. rgb must hold width * height * 3 bytes of the current picture. Without a
 * picture: width = height = 0 and 0x80FF0000. */
QZ_MEDIA_API int QZ_DVR_MEDIA_CaptureVideoImage(void* decoder, int channel, unsigned char* rgb, unsigned* width,
                                                unsigned* height, int flip);
/* The same with the capacity of rgb in bytes: a picture that does not fit is
 * not copied; width and height then give its size and the result is 0x80060000. */
QZ_MEDIA_API int QZ_DVR_MEDIA_CaptureVideoImageEx(void* decoder, int channel, unsigned char* rgb,
                                                  unsigned long capacity, unsigned* width, unsigned* height,
                                                  int flip);
/* Writes a 24-bit BMP file of width x height pixels given as tight rows of
 * B, G, R bytes (bottom-up rows give an upright picture); each row is padded
 * to a multiple of 4 bytes in the file. 0x80020005 when the file cannot be
 * written, 0x80060000 for bad arguments. */
QZ_MEDIA_API int QZ_DVR_MEDIA_Save2BMPFile(const char* path, const void* rgb, int width, int height);

/* Live decoders: wakes the channel players every `rate` ms instead of on each
 * fed frame. File decoders: the play rate (see below). */
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetRate(void* decoder, int rate);

/* File decoders. A recorded stream file (512-byte header, then chunks),
 * played through the same players as live streams. With a growing path the
 * file is still being written: nothing is opened until its length is
 * announced (QZ_DVR_MEDIA_SetFileLengthRP3) and more than 20479 bytes are on
 * disk; a StartPlay before that is kept for then. NULL when the file cannot
 * be opened or its header is not recognised. */
QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenFileDecoderRP3(const char* path, const char* growing_path, int mode);
/* The expected total length of a growing file; the file is read up to that
 * length less 51200 bytes. 0x80FF0000 for a live decoder. */
QZ_MEDIA_API int QZ_DVR_MEDIA_SetFileLengthRP3(void* decoder, int length, const char* path, int mode);
/* Play-status records (QZ_DVR_MEDIA_PLAY_*), delivered on the library's
 * play-status thread, the start and end times on the thread of StartPlay.
 * 0x80FF0000 for a live decoder. */
QZ_MEDIA_API int QZ_DVR_MEDIA_RegistFilePlayInfoCallBack(void* decoder, void* user,
                                                         QZ_DVR_MEDIA_FILEPLAYINFO_CALLBACK callback);
/* File decoders: a callback for each picture shown by the players started afterwards. */
QZ_MEDIA_API int QZ_DVR_MEDIA_RegistDrawFunCallback(void* decoder, int reserved, QZ_DVR_MEDIA_DRAWFUN_CALLBACK callback,
                                                    void* user);
/* Play controls of file decoders. Pause 1 / resume 0. Direction 2 forward,
 * 3 backward (one key frame at a time). Rate (QZ_DVR_MEDIA_PCSetRate) -4..4,
 * 0 normal; models whose players apply the rate answer 1. Frame interval
 * 2..20000 ms. The values given to pause, direction and a byte seek are kept
 * per decoder for a growing file whose data has not arrived. */
QZ_MEDIA_API int QZ_DVR_MEDIA_PCPause(void* decoder, int pause);
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetDirection(void* decoder, int direction);
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetFrameInterval(void* decoder, int interval);
/* kind 0: byte position `value` from origin 0 start, 1 here, 2 end (playback
 * goes on from the first key frame at or after it); kind 1: `value` video
 * chunks on, from the start (origin 0) or from here; kind 2: the 6-byte time
 * `time6`. */
QZ_MEDIA_API int QZ_DVR_MEDIA_PCSetPos(void* decoder, int value, const unsigned char* time6, int kind, int origin);
/* Pause, then one frame forward or back. */
QZ_MEDIA_API int QZ_DVR_MEDIA_PCNextFrame(void* decoder);
QZ_MEDIA_API int QZ_DVR_MEDIA_PCPrevFrame(void* decoder);

/* Talk. The attributes (24 bytes): index 0..15, then five values of which
 * only the sample width is read (0 8-bit, 1 16-bit, 2 32-bit); capture is
 * 16-bit, 8 kHz, mono whatever it says. */
typedef struct {
  int32_t index;
  int32_t reserved1;
  int32_t reserved2;
  int32_t reserved3;
  int32_t sample_width;
  int32_t reserved4;
} QZ_DVR_MEDIA_TALK_ATTR_S;

/* Each 20 ms of microphone sound (160 samples), coded as one IMA ADPCM
 * block of n = 84 bytes (int16 first sample, step index, 0, then 4-bit
 * codes; it decodes to 161 samples, the last repeated) and framed as an
 * audio chunk: "03wb", u16 block size n, u16 total n, the n bytes, zeros up
 * to a multiple of 8 (96 bytes in all). The time stamp counts milliseconds
 * from 0 in steps of 20. Called on the capture thread; copy what is needed. */
typedef void (*QZ_DVR_MEDIA_TALK_CALLBACK)(void* user, const char* frame, int length, uint32_t time_stamp_low,
                                           uint32_t time_stamp_high);

/* Opens a talk handle: starts the microphone (a microphone that cannot be
 * opened is not reported: nothing is captured) and opens a decoder of the
 * given kind for the device's talk audio. NULL for a NULL or out-of-range
 * attribute, a NULL callback, or no memory. */
QZ_MEDIA_API void* QZ_DVR_MEDIA_OpenTalk(const QZ_DVR_MEDIA_TALK_ATTR_S* attr, QZ_DVR_MEDIA_TALK_CALLBACK callback,
                                         int decoder_kind, void* user);
/* Opens the sound output once and plays the (empty) playback buffer. */
QZ_MEDIA_API void QZ_DVR_MEDIA_TalkPlay(void* talk);
/* Stops the microphone, closes the decoder and the handle. */
QZ_MEDIA_API int QZ_DVR_MEDIA_CloseTalk(void* talk);
/* The device's talk audio, in pieces of any size: its audio chunks are cut
 * out (a chunk cut between two calls waits for the rest) and their blocks
 * played. Pieces of 131072 bytes or more are ignored. */
QZ_MEDIA_API int QZ_DVR_MEDIA_InputTalkData(void* talk, const char* data, int length, uint32_t time_stamp_low,
                                            uint32_t time_stamp_high);

#ifdef __cplusplus
}
#endif

#endif /* XJ_VIRUZUDO_H */
