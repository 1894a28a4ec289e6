/* The host's stream object: a record of operation slots through which a host hands the library input bytes, or
 * takes the bytes of a container written to an output stream it owns. Plain C, part of the public interface. */
#ifndef QVAMUX_UTIL_BUFSTREAM_H
#define QVAMUX_UTIL_BUFSTREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct bufstream bufstream_tt;

/* Fourteen slots, each one machine word. Of an input stream the library calls `max_acquire` and `transfer`, and
 * for a text subtitle input (SRT, SSA, ASS text that it parses itself) `acquire` and `commit` in place of
 * `transfer`; it sets `message` and `owner` to its own (mux/qva_mux.h, "Stream mode"). Of an output stream it calls
 * `transfer` and `message` (BSMSG_SEEK, BSMSG_TELL). It never calls `bytes_available`, `finish` or `dispose` and
 * never frees a stream. */
struct bufstream {
  /* Bytes that can be taken now. */
  uint32_t (*bytes_available)(bufstream_tt* bs);
  /* Peeks: a pointer to the next `n` bytes not yet consumed, or null when fewer are there. The bytes stay in the
   * stream (the next `acquire` hands them out again); the pointer is read only until the caller's next call on
   * the stream. */
  uint8_t* (*acquire)(bufstream_tt* bs, uint32_t n);
  /* Consumes the first `n` bytes (of those `acquire` handed out); answers the bytes consumed. */
  uint32_t (*commit)(bufstream_tt* bs, uint32_t n);
  /* Moves `n` bytes: out of an input stream into `data`, or from `data` into an output stream. Answers the bytes
   * moved; an output stream must take all `n`. */
  uint32_t (*transfer)(bufstream_tt* bs, uint8_t* data, uint32_t n);
  /* The largest piece `acquire` or `transfer` hands out at once; 0: no limit. */
  uint32_t (*max_acquire)(bufstream_tt* bs);
  /* A message (`BSMSG_*`) with an argument (the origin of BSMSG_SEEK; not read on input streams) and a record;
   * answers a message-specific word, 0xFFFFFFFF on failure. */
  uint32_t (*message)(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size);
  void* spare_a;
  void (*finish)(bufstream_tt* bs, uint32_t abort);
  void (*dispose)(bufstream_tt* bs);
  /* The object the `message` slot serves: set by whoever installs that slot. */
  void* owner;
  void* spare_b;
  uint32_t mode;
  uint32_t status;
  /* The stream implementation's own data. */
  void* impl;
};

/* Message ids of the `message` slot. Input streams: the producer announces each access unit after writing it. */
enum BufstreamMessage {
  BSMSG_SEQUENCE_INFO = 0x000001B3,     /* 24-byte record; uint32 at 4: MPEG-2 frame_rate_code 1 to 8 */
  BSMSG_TELL = 0x00F00008,              /* output: data = int64 position that the host fills; size 8 */
  BSMSG_SEEK = 0x00F00010,              /* output: arg = origin 0/1/2; data = int64 offset in, position out */
  BSMSG_VIDEO_AU = 0x000F0001,          /* 32-byte record: 0 uint32 byte count; 24 int64 time or negative */
  BSMSG_AUDIO_AU = 0x000F0002,          /* 16-byte record: 0 uint32 byte count; 8 int64 time or negative */
  BSMSG_SUBTITLE_AU = 0x000F0004,       /* as BSMSG_AUDIO_AU */
  BSMSG_END_OF_STREAM = 0x000F0080,     /* no record: the input has ended */
  BSMSG_AU_TIMES = 0x0F000000,          /* 24-byte record: 0 int64 time; 8 int64 second time; 20 int32 units */
  BSMSG_AU_INFO = 0x0F001000,           /* 72-byte MuxAuInfo record */
  BSMSG_VIDEO_INFO = 0x2F000001,        /* 43-byte packed head of a video stream format */
  BSMSG_MUXER_QUERY = 0x2F000002,       /* data: uint32 that receives the muxer's answer */
  BSMSG_CODEC_OPTION_QUERY = 0x30000000 /* data: {char* codec name; ...; uint32 option word at 8} */
};

#ifdef __cplusplus
}
#endif

#endif /* QVAMUX_UTIL_BUFSTREAM_H */
