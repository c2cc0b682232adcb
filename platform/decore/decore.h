/* The MPEG-4 decoder library (PlayDll): one entry point, decore, looked up
 * by name at run time. An operation code chooses what it does:
 *   DECORE_OPEN    param1: void** receives a new decoder
 *   DECORE_DECODE  param1: DecoreFrame* (data and length in, planes out)
 *   DECORE_CLOSE   releases the decoder
 * Answers 0 on success (for DECORE_DECODE: a picture came out), else non-zero. */
#ifndef PLATFORM_DECORE_H
#define PLATFORM_DECORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DECORE_OPEN 1
#define DECORE_DECODE 2
#define DECORE_CLOSE 3

typedef struct {
  const uint8_t* data; /* one coded picture */
  int length;
  const uint8_t* y; /* the decoded 4:2:0 picture, valid until the next call */
  const uint8_t* u;
  const uint8_t* v;
  int width, height, luma_stride, chroma_stride;
} DecoreFrame;

typedef int (*DecoreEntry)(void* decoder, int operation, void* param1, void* param2);

__attribute__((visibility("default"))) int decore(void* decoder, int operation, void* param1, void* param2);

#ifdef __cplusplus
}
#endif

#endif
