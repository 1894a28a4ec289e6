/* qvamux: multiplexes elementary video, audio and subtitle streams into one interleaved, indexed AVI 1.0,
 * AVI 2.0 (OpenDML) or Matroska file.
 *
 * A host program uses the library through the fourteen functions below and the plain records they take.
 *
 *   1. Create an instance with qvaMuxNew (or qvaMuxNewEx), giving a lookup function that maps callback names to
 *      host functions (see "Host callbacks") and a qva_m_settings record that picks the container.
 *   2. Open the output once. The kind of output fixes the mode for the life of the instance: qvaMuxInitFile opens
 *      a file and puts the instance in file mode (the library reads input files itself); qvaMuxInitStream takes a
 *      host output stream and puts it in stream mode (the host writes access units into input streams it owns).
 *      A file-mode instance refuses qvaMuxAddStream with "Muxer is in file mode.", a stream-mode instance refuses
 *      qvaMuxAddFile and qvaMuxFileMux with "Muxer is in stream mode.".
 *   3. Optionally add titles with chapters (qvaMuxAddTitle); title 0 is made on demand.
 *   4. Add the inputs: qvaMuxAddFile in file mode, qvaMuxAddStream in stream mode.
 *   5. File mode: call qvaMuxFileMux. Stream mode: for each access unit, write its bytes into the input stream
 *      and announce them through the stream's `message` slot (see "Stream mode").
 *   6. qvaMuxDone finishes the file; qvaMuxFree frees the instance. A finished instance serves only qvaMuxFree.
 *      Pass abort 0 after a complete run, and 1 after any failure or after "yield" stopped qvaMuxFileMux (see
 *      qvaMuxDone).
 *
 * Results: creation returns null on failure; the other calls return 0 on success and 1 on failure (qvaMuxAddTitle
 * returns the new title's index or -1). Every failure is reported first as one line through "err_printf".
 *
 * Times: announced times count 27 MHz ticks, or 100-ns units where a record says so; chapter times count 100-ns
 * units. Texts: 8-bit texts are widened byte by byte (a name in Latin-1 arrives as it was meant); set the UTF-16
 * flag of a record to pass UTF-16 (char16_t) texts. File names in 8-bit text are UTF-8.
 *
 * The library creates no threads. In stream mode each input may be fed from its own thread; calls on one instance
 * other than the input streams' `message` slots must not overlap (see "Threads in stream mode"). Distinct
 * instances are independent.
 *
 * Records are packed: their offsets on a 32-bit platform are given beside each field and checked when this header
 * is compiled for one. Pointers have the platform's width. Clear a record (memset to 0) before filling it. */
#ifndef QVAMUX_MUX_QVA_MUX_H
#define QVAMUX_MUX_QVA_MUX_H

#include <stddef.h>
#include <stdint.h>

#include "util/bufstream.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QVA_MUX_API __attribute__((visibility("default")))
#else
#define QVA_MUX_API
#endif

/* ---- Host callbacks --------------------------------------------------------------------------------------
 * The lookup answers the address of the host function of the given name, or null. Plain names and what stands in
 * when the host answers null:
 *   "malloc"      void* (uint32_t size)                            process heap (both replaced when either is null)
 *   "free"        void (void* p)                                   process heap
 *   "err_printf"  void (const char* format, ...)   one line per failure             silent
 *   "prg_printf"  void (int32_t percent, const char* format, ...)  file-mode progress  silent
 *   "wrn_printf"  void (const char* format, ...)   warnings                         silent
 *   "inf_printf"  void (const char* format, ...)   information                      silent
 *   "yield"       int32_t (void)  asked once per pass of qvaMuxFileMux; nonzero stops it   never stops
 * qvaMuxNewEx looks up the same names with "_ex" appended ("malloc_ex" ...), each taking the host context given
 * to qvaMuxNewEx as an extra first argument. The printing callbacks of both sets are called with the format "%s" and
 * one line of text, already formatted, of at most 1023 bytes (no line break) as its argument. */
typedef void* (*callback_lookup)(const char* name);
typedef void* (*callback_lookup_ex)(void* host_context, const char* name);

typedef void* (*qva_malloc_fn)(uint32_t size);
typedef void (*qva_free_fn)(void* p);
typedef void (*qva_printf_fn)(const char* format, ...);
typedef void (*qva_prg_printf_fn)(int32_t percent, const char* format, ...);
typedef int32_t (*qva_yield_fn)(void);
typedef void* (*qva_malloc_ex_fn)(void* host_context, uint32_t size);
typedef void (*qva_free_ex_fn)(void* host_context, void* p);
typedef void (*qva_printf_ex_fn)(void* host_context, const char* format, ...);
typedef void (*qva_prg_printf_ex_fn)(void* host_context, int32_t percent, const char* format, ...);
typedef int32_t (*qva_yield_ex_fn)(void* host_context);

#pragma pack(push, 1)

/* ---- Records ----------------------------------------------------------------------------------------------- */

/* Container choices of qva_m_settings.module_id. */
enum qva_container_choice {
  QVA_CONTAINER_AVI1 = 0, /* AVI 1.0 */
  QVA_CONTAINER_AVI2 = 1, /* AVI 2.0 (OpenDML) */
  QVA_CONTAINER_MKV = 2,  /* Matroska */
  QVA_CONTAINER_MKV_ALT = 3
};

/* Muxer settings (256 bytes), copied at creation. */
typedef struct qva_m_settings {
  int32_t module_id; /* 0: a qva_container_choice */
  uint8_t reserved[252];
} qva_m_settings;

/* Flag of qva_init_settings.flags, qva_chapter.flags and qva_name_set.flags: the record's texts are UTF-16. */
#define QVA_FLAG_UTF16 0x80000000u

/* Output settings (260 bytes), optional. With QVA_FLAG_UTF16 the file name of the same qvaMuxInitFile call is
 * UTF-16; without the record or the flag it is 8-bit (UTF-8). */
typedef struct qva_init_settings {
  uint32_t flags; /* 0 */
  uint8_t reserved[256];
} qva_init_settings;

/* One chapter (64 bytes on 32-bit platforms; arrays have this record's size as stride). */
typedef struct qva_chapter {
  uint32_t flags;       /* 0: QVA_FLAG_UTF16 for the three texts */
  int64_t start_time;   /* 4: 100-ns units */
  int64_t end_time;     /* 12: 100-ns units; used only when greater than start_time */
  const void* language; /* 20: language code text (for example "eng"), or null */
  const void* code2;    /* 24: second short text, kept and not written */
  const void* name;     /* 28: chapter name, or null */
  uint8_t reserved[32]; /* 32 */
} qva_chapter;

/* Title settings (256 bytes on 32-bit platforms), optional. */
typedef struct qva_title_settings {
  uint32_t reserved0;          /* 0 */
  int32_t chapter_count;       /* 4 */
  const qva_chapter* chapters; /* 8: chapter_count entries, or null */
  uint8_t reserved[244];       /* 12 */
} qva_title_settings;

/* Flags of qva_name_set.flags: the input's kind, when its stream type does not tell (also a probing hint). */
#define QVA_KIND_VIDEO 0x1u
#define QVA_KIND_AUDIO 0x2u
#define QVA_KIND_SUBTITLE 0x4u

/* The names of one input (20 bytes on 32-bit platforms). With QVA_FLAG_UTF16 the texts, the input file name of
 * qvaMuxAddFile and the font file name are UTF-16; else 8-bit. */
typedef struct qva_name_set {
  uint32_t flags;       /* 0: QVA_KIND_* | QVA_FLAG_UTF16 */
  const void* language; /* 4: track language; its first four characters are written */
  const void* code2;    /* 8: second short code (AVI only) */
  const void* code3;    /* 12: third short code (AVI only) */
  const void* name;     /* 16: track name (Matroska only; at most 512 characters are written) */
} qva_name_set;

/* Codes of qva_stream_settings.stream_type. 0 lets the library find the format. */
enum qva_stream_type {
  QVA_STREAM_AUTO = 0,
  QVA_STREAM_MPEG1_VIDEO = 2, /* refused for writing */
  QVA_STREAM_MPEG2_VIDEO = 3, /* refused for writing */
  QVA_STREAM_MPEG4_VIDEO = 4, /* MPEG-4 Part 2 */
  QVA_STREAM_H264 = 10,
  QVA_STREAM_PASS_THROUGH = 11,
  QVA_STREAM_HEVC = 13,
  QVA_STREAM_VC1 = 15,      /* refused for writing */
  QVA_STREAM_DV = 20,       /* refused for writing */
  QVA_STREAM_JPEG2000 = 25, /* refused for writing */
  QVA_STREAM_VC3 = 30,      /* refused for writing */
  QVA_STREAM_MPEG1_AUDIO = 131,
  QVA_STREAM_MPEG2_AUDIO = 132,
  QVA_STREAM_AAC_LATM = 142, /* refused for writing, as is MPEG program stream input (input_kind 1) */
  QVA_STREAM_AAC_ADTS = 143,
  QVA_STREAM_AC3 = 150,
  QVA_STREAM_EAC3 = 151, /* Matroska only */
  QVA_STREAM_DTS = 172,
  QVA_STREAM_PCM_FIRST = 200, /* PCM types up to QVA_STREAM_PCM_LAST: refused for writing */
  QVA_STREAM_PCM_LAST = 259,
  QVA_STREAM_OPAQUE_DATA = 270, /* refused for writing */
  QVA_STREAM_QVSB = 281,        /* finished bitmap subtitle packets, AVI only, stream mode only */
  QVA_STREAM_UTF8_TEXT = 282,   /* SRT text, Matroska only */
  QVA_STREAM_SSA = 283,         /* Matroska only */
  QVA_STREAM_ASS = 284,         /* Matroska only */
  QVA_STREAM_QVSA = 291         /* finished bitmap subtitle packets, AVI only, stream mode only */
};

/* One input (256 bytes on 32-bit platforms), copied when the input is added. */
typedef struct qva_stream_settings {
  uint32_t input_kind;       /* 0x00: 0 elementary stream, 1 MPEG program stream */
  int32_t stream_type;       /* 0x04: qva_stream_type, or 0 */
  const void* format;        /* 0x08: qva_video_format, qva_audio_format or qva_subtitle_format by type, or null */
  uint32_t parser_words[8];  /* 0x0C: passed to the parser */
  uint16_t config_size;      /* 0x2C: bytes of the host's decoder configuration */
  uint8_t reserved0[2];      /* 0x2E */
  const uint8_t* config;     /* 0x30: decoder configuration (codec private data), or null */
  uint8_t title;             /* 0x34: index of the title the input belongs to */
  qva_name_set names;        /* 0x35 */
  const void* font_file;     /* 0x49: TrueType font for an SSA/ASS input (Matroska), or null */
  uint32_t font_buffer_size; /* 0x4D: file mode: size limit of the font reduced to the characters the script uses;
                                0 means 4,096,000 bytes. Stream mode attaches the whole font, whatever this says:
                                the characters used are not known when the file starts. */
  uint8_t reserved[175];     /* 0x51 */
} qva_stream_settings;

/* Video format (104 bytes), for video types. */
typedef struct qva_video_format {
  uint8_t reserved0[8];   /* 0 */
  int64_t frame_duration; /* 8: 100-ns units; the last fallback for the frame rate */
  uint8_t reserved[88];   /* 16 */
} qva_video_format;

/* Audio format (52 bytes), for audio types (PCM needs channels, sample rate and bits per sample). */
typedef struct qva_audio_format {
  uint16_t reserved0;      /* 0 */
  uint16_t channels;       /* 2 */
  int32_t sample_rate;     /* 4: Hz */
  int32_t byte_rate;       /* 8 */
  int32_t bits_per_sample; /* 12 */
  uint8_t reserved[36];    /* 16 */
} qva_audio_format;

/* Subtitle format (72 bytes), for bitmap subtitles (281, 291); text types may give one. */
typedef struct qva_subtitle_format {
  uint8_t reserved0[8]; /* 0 */
  uint32_t rate;        /* 8 */
  uint8_t reserved1[4]; /* 12 */
  uint32_t width;       /* 16 */
  uint32_t height;      /* 20 */
  uint8_t reserved2[8]; /* 24 */
  uint16_t bit_count;   /* 32 */
  uint8_t reserved3[2]; /* 34 */
  uint32_t image_size;  /* 36 */
  uint8_t reserved[32]; /* 40 */
} qva_subtitle_format;

/* ---- Stream mode ------------------------------------------------------------------------------------------
 * qvaMuxAddStream installs the library's own function in the `message` slot of the input stream and sets its
 * `owner` (the host's values are put back when the add fails). The host writes one access unit (or any piece of
 * the stream: the library finds the access units itself) into the stream and then calls that slot as
 * stream->message(stream, 0, id, &record, sizeof record) with a BSMSG_* id and one of the records below; the
 * `arg` word is not read on input streams (pass 0). The slot answers 0, or 0xFFFFFFFF once the instance has
 * failed: the failure was reported through "err_printf" and every later message of every input answers the same.
 * After the last unit send BSMSG_END_OF_STREAM. An input that ends without a single unit (a subtitle input
 * without a cue, an input without bytes) is left out with a warning and the file is written without it, unless it
 * is the video or no other input remains: then the run fails. qvaMuxDone and qvaMuxFree wait until every message
 * call in flight on the instance's inputs has returned; a message that starts later (during or after either call)
 * answers 0xFFFFFFFF, from any thread, without touching the instance, which may be freed; the slot keeps leading
 * into the library. One stream's messages run one at a time: a second thread calling the same stream's slot waits
 * for the first to return.
 *
 * Slots of an input stream that the library calls (util/bufstream.h), all from inside one of the host's calls:
 *   max_acquire  when the input is added and before each pull: the largest piece the stream hands out at once
 *                (a null slot or 0: no limit)
 *   transfer     copies the next announced bytes out and consumes them (at most `max_acquire` bytes a call);
 *                the library pulls exactly the announced bytes, in order, during the message that announced them
 *                or a later one of any input, so the stream keeps them until `transfer` takes them. A stream that
 *                runs dry before the announced count fails the instance
 *   acquire      text subtitles only (SRT/SSA/ASS parsed by the library), in place of transfer: a pointer to the
 *                next n bytes not yet consumed, or null when fewer are there. It peeks: the bytes stay in the
 *                stream and are handed out again by the next acquire. The library reads through the pointer only
 *                until its next call on that stream, within the same host call
 *   commit       text subtitles only: consumes the first n bytes (the library commits what it has parsed)
 * The library may pull an input's bytes from the thread of any input's message, so a stream fed from one thread
 * and read from another needs a lock. Text subtitles may be sent in pieces of any size, with no time (time -1).
 *
 * Messages of an input stream (`size` is the exact size of the named record; ids are in util/bufstream.h):
 *   BSMSG_VIDEO_AU      qva_video_au_msg   a video unit of `size` bytes, written before the call
 *   BSMSG_AUDIO_AU      qva_audio_au_msg   an audio unit
 *   BSMSG_SUBTITLE_AU   qva_audio_au_msg   a subtitle unit. A subtitle input's first unit (this or
 *                                          BSMSG_AU_INFO) decides for good: with a time and a stream type in the
 *                                          settings the units are finished packets, else the bytes are SRT/SSA/ASS
 *                                          text for the library to parse
 *   BSMSG_AU_INFO       qva_au_info        a unit of any kind, described whole (`time` counts only with
 *                                          time_valid 1; the library fills `position` and `extra_valid`)
 *   BSMSG_AU_TIMES      qva_au_times_msg   sent just before the unit it times: replaces the times of the input's
 *                                          next BSMSG_VIDEO_AU, BSMSG_SUBTITLE_AU or BSMSG_AU_INFO (not audio)
 *   BSMSG_SEQUENCE_INFO qva_sequence_info_msg  video, before its first unit: the frame rate by MPEG-2 code
 *   BSMSG_VIDEO_INFO    qva_video_info_msg     video, before its first unit: the host's own description
 *   BSMSG_END_OF_STREAM no record (null, 0)    after the input's last unit; what the input announces later is
 *                                          ignored. qvaMuxDone ends every input that did not send it.
 *   BSMSG_MUXER_QUERY   uint32_t               answers QVA_MUXER_QUERY_ANSWER in the record
 *   BSMSG_CODEC_OPTION_QUERY (any size)    a record of a pointer to an 8-bit codec name at 0 and a 32-bit option
 *                                          word at 8: the word becomes 0 for "MP3", "QUVO-AAC" and "QUVO-AVC" and
 *                                          is left alone for other names; a null record answers 0xFFFFFFFF
 * Pieces smaller or larger than an access unit are fine for video and audio (the parser finds the units) and for
 * text subtitles; finished subtitle packets and types 260 and above take one unit per message. Send the frame-rate
 * messages before the input's first unit: the parser that times the units is made with it.
 *
 * Whose times win. A time that the host announces for a video unit (in BSMSG_VIDEO_AU or BSMSG_AU_INFO, or from a
 * BSMSG_AU_TIMES just before it) is that unit's presentation time, whatever else was sent. The frame rate of
 * BSMSG_SEQUENCE_INFO, or of a BSMSG_VIDEO_INFO record that stands (its compression code is not "H264" or "HEVC",
 * and with "QV50" it also gives the display size; that record wins over the frame-rate code), overrides the
 * stream's own timing (H.264/HEVC VUI, MPEG-4 VOL): it is the track's rate, every picture's duration, and the step
 * by which a unit announced without a time follows the one before it. With neither, the stream's own timing
 * decides, and the frame_duration of the settings' qva_video_format serves a stream that has none. Host times
 * that go back (a picture at the time of one of the pictures before it, an audio unit not later than the one
 * before) are written as given, with one warning per input. A time beyond 100000000000000000 27 MHz ticks (about
 * 117 years; 37037037037037030 in 100-ns units) either way, in any record or unit, is not used: the unit is taken
 * as announced without it, with one warning per input. A frame longer than 4294967295 100-ns units (about 429 s),
 * as a qva_video_format frame_duration or a BSMSG_VIDEO_INFO scale / rate, is not used either, with a warning: the
 * frame rate is then taken as if the host had not given it.
 *
 * The file starts once every input's format is known. Until then, and whenever an input runs ahead of the others,
 * what an input announces beyond its buffer (512 KiB for audio; a video buffer grows to 100 MiB) stays in its
 * stream and is pulled as the writer needs it, at the latest by qvaMuxDone: the stream must keep the announced bytes
 * until `transfer` takes them. An input may therefore start late (live captions) or stall. A unit that cannot fit
 * its input's buffer fails.
 *
 * Threads in stream mode. Each input may be fed (written and announced) from its own thread; the library serialises
 * the messages of all inputs of an instance under the instance's lock. Whichever message lets blocks out writes
 * them, so the output stream and the host callbacks are called from the thread of any input's message (the output
 * stream one call at a time); the callbacks must be thread-safe. No call may run concurrently with creation,
 * opening the output (qvaMuxInitStream, qvaMuxInitFile) or adding titles or inputs (qvaMuxAddTitle,
 * qvaMuxAddStream, qvaMuxAddFile): add every input before the first message (once the container has started, an
 * add fails). qvaMuxDone and qvaMuxFree may race feeding threads that are still sending: they wait for the
 * messages in flight, which are written, and every later message answers 0xFFFFFFFF (an input that did not send
 * BSMSG_END_OF_STREAM is ended where its accepted messages end). Two of qvaMuxDone, qvaMuxFree and the other
 * calls on one instance must still not overlap each other. */

/* BSMSG_VIDEO_AU (32 bytes). */
typedef struct qva_video_au_msg {
  uint32_t size;        /* 0: bytes of the access unit */
  uint8_t reserved[20]; /* 4 */
  int64_t time;         /* 24: presentation time in 27 MHz ticks, negative when none */
} qva_video_au_msg;

/* BSMSG_AUDIO_AU and BSMSG_SUBTITLE_AU (16 bytes). */
typedef struct qva_audio_au_msg {
  uint32_t size;       /* 0 */
  uint8_t reserved[4]; /* 4 */
  int64_t time;        /* 8: 27 MHz ticks, negative when none */
} qva_audio_au_msg;

/* BSMSG_AU_TIMES (24 bytes): times for the next video, subtitle or information unit of the stream. A time of 0
 * or less is not used. */
typedef struct qva_au_times_msg {
  int64_t time;        /* 0: replaces the next unit's time */
  int64_t second_time; /* 8: the next unit's second time (end time of a subtitle) */
  uint8_t reserved[4]; /* 16 */
  int32_t units;       /* 20: 0 the times count 100-ns units, else 27 MHz ticks */
} qva_au_times_msg;

/* BSMSG_AU_INFO (72 bytes): a whole access-unit description; also what file mode queues per piece read. */
typedef struct qva_au_info {
  int64_t time;         /* 0: 27 MHz ticks, -1 when none */
  int64_t second_time;  /* 8: 27 MHz ticks; the end time of a subtitle unit */
  uint32_t size;        /* 16: bytes of the unit */
  uint8_t flag;         /* 20: carried with the unit */
  uint8_t time_valid;   /* 21: 1 when `time` holds a time */
  uint8_t reserved0[2]; /* 22 */
  uint64_t position;    /* 24: set by the library */
  uint8_t extra_valid;  /* 32: set by the library */
  uint8_t reserved1[7]; /* 33 */
  int64_t extra;        /* 40 */
  uint8_t reserved[24]; /* 48 */
} qva_au_info;

/* BSMSG_SEQUENCE_INFO (24 bytes). Send it, like BSMSG_VIDEO_INFO, before the input's first unit: the frame rate it
 * gives sets the track's rate and times every picture, whatever the stream's own timing says. */
typedef struct qva_sequence_info_msg {
  uint32_t reserved0;       /* 0 */
  uint32_t frame_rate_code; /* 4: MPEG-2 frame_rate_code 1 to 8 (24000/1001 ... 60) */
  uint8_t reserved[16];     /* 8 */
} qva_sequence_info_msg;

/* BSMSG_VIDEO_INFO (43 bytes): the host describes its video itself. With compression "H264" or "HEVC" the library
 * still reads the stream's parameter sets. */
typedef struct qva_video_info_msg {
  uint8_t kind;            /* 0: 1 */
  uint32_t rate;           /* 1: one frame lasts scale / rate seconds */
  uint32_t scale;          /* 5 */
  uint32_t width;          /* 9 */
  uint32_t height;         /* 13 */
  uint16_t bit_count;      /* 17 */
  uint32_t handler;        /* 19: four-character code, first character in the lowest byte */
  uint32_t compression;    /* 23: four-character code */
  uint32_t image_size;     /* 27 */
  uint32_t interlaced;     /* 31 */
  uint32_t display_width;  /* 35 */
  uint32_t display_height; /* 39 */
} qva_video_info_msg;

#pragma pack(pop)

/* ---- Functions --------------------------------------------------------------------------------------------- */

typedef struct qva_mux_instance qva_mux_tt;

/* The container choice of a preset, and its description (static text, or null). Null choice_out: null. */
QVA_MUX_API const char* qvaMuxDefaults(int32_t* choice_out, int32_t preset);
/* Checks settings without creating anything: 0, 0x95000 (no record) or 0x95001 (bad container choice). */
QVA_MUX_API uint32_t qvaMuxChkSettings(callback_lookup lookup, const qva_m_settings* settings, uint32_t reserved);
QVA_MUX_API uint32_t qvaMuxChkSettingsEx(callback_lookup_ex lookup, void* host_context, const qva_m_settings* settings,
                                         uint32_t reserved);
/* Creates an instance, or null. */
QVA_MUX_API qva_mux_tt* qvaMuxNew(callback_lookup lookup, const qva_m_settings* settings);
QVA_MUX_API qva_mux_tt* qvaMuxNewEx(callback_lookup_ex lookup, void* host_context, const qva_m_settings* settings);
/* Finishes (as qvaMuxDone without abort) and frees, once every message in flight on its inputs has returned.
 * Null is ignored. */
QVA_MUX_API void qvaMuxFree(qva_mux_tt* instance);
/* Opens the output on a host stream and puts the instance in stream mode. The library writes through `transfer`
 * (which must take every byte; fewer fails the call that writes) and moves through `message`:
 * message(bs, origin, BSMSG_SEEK, &position, 8) with origin 0 (from the start), 1 (from the current position) or
 * 2 (from the end) and an int64_t offset that the host replaces with the new position;
 * message(bs, 0, BSMSG_TELL, &position, 8) fills in the current position. Both answer 0, or 0xFFFFFFFF on failure.
 * No other slot of the output is called. The output must allow seeking back, to put sizes, indexes and durations
 * into what was written; a pipe is not a usable output. Where a refused seek shows:
 * - Matroska puts the size of each Cluster, and of the Segment, in behind it as the file grows: the call that
 *   ends the first Cluster (an input's message call, or qvaMuxDone as it drains) fails with "Could not write a
 *   block, error -7: the output refused a seek." (a file of one Cluster fails qvaMuxDone with "Could not finish
 *   title."). What was written keeps EBML's unknown sizes, so players read it as far as it goes.
 * - AVI seeks back when finishing, and AVI 2.0 also each time it begins a new RIFF piece (at its size setting): a
 *   refused seek fails that call (qvaMuxDone with "Could not finish title.") and leaves the file without its
 *   headers and index (players may refuse it). */
QVA_MUX_API int32_t qvaMuxInitStream(qva_mux_tt* instance, const qva_init_settings* init, bufstream_tt* output);
/* Opens an output file and puts the instance in file mode. */
QVA_MUX_API int32_t qvaMuxInitFile(qva_mux_tt* instance, const qva_init_settings* init, const void* file_name);
/* Adds a title; answers its index or -1. At most 16 titles. */
QVA_MUX_API int32_t qvaMuxAddTitle(qva_mux_tt* instance, const qva_title_settings* settings);
/* Stream mode: adds an input fed by the host through `input`. At most 32 inputs per title. */
QVA_MUX_API int32_t qvaMuxAddStream(qva_mux_tt* instance, const qva_stream_settings* settings, bufstream_tt* input);
/* File mode: adds an input file. Its format is found from its bytes; an SRT, SSA or ASS text file must carry
 * QVA_KIND_SUBTITLE in settings->names.flags (a font for it may be named in font_file). */
QVA_MUX_API int32_t qvaMuxAddFile(qva_mux_tt* instance, const qva_stream_settings* settings, const void* file_name);
/* File mode: reads every input and writes the file; 0 when finished, 1 on failure or when "yield" asked to stop. */
QVA_MUX_API int32_t qvaMuxFileMux(qva_mux_tt* instance);
/* First waits until every message call in flight on the inputs has returned (later ones answer 0xFFFFFFFF); then
 * ends every input (unless abort is nonzero), finishes and closes the output: 0, or 1 on failure. With abort 0 the
 * inputs are drained: what they announced (or what file mode read) is parsed to its end and written. With abort 1
 * nothing more is read or written; the output is still finished and closed, so what was written stays a readable
 * file where the output still takes writes and seeks. Pass 1 after a call failed (the instance refuses everything
 * from then on, and qvaMuxDone(instance, 0) answers 1 again without a new line) and after "yield" stopped
 * qvaMuxFileMux. A second call does nothing and answers 0. */
QVA_MUX_API int32_t qvaMuxDone(qva_mux_tt* instance, int32_t abort);
/* Extended functions by index: 1 gives the library-information function (qva_lib_info_fn), others null. */
typedef int32_t (*qva_lib_info_fn)(uint32_t query, void* out);
QVA_MUX_API void* qvaMuxGetAPIExt(uint32_t index);

/* Queries of the library-information function: it answers 0, or 1 when it cannot. */
#define QVA_LIB_INFO_ONE 3 /* writes the 32-bit value 1 */
/* Writes the 11 characters of the library's version, major.minor.patch.build with two digits of minor and four of
 * build, for example "1.00.0.0001" (1.0.0, build 1). No terminating zero: give at least 11 bytes. */
#define QVA_LIB_INFO_VERSION 4
/* Writes the 15 characters "ZQPLATFORM_IA32", a fixed text that hosts of this interface compare; it does not
 * describe the machine. No terminating zero: give at least 64 bytes. */
#define QVA_LIB_INFO_PLATFORM 5

/* Answer word of BSMSG_MUXER_QUERY: identifies this muxer. */
#define QVA_MUXER_QUERY_ANSWER 0x51564D58u /* "QVMX" */

/* ---- Layout checks on 32-bit platforms --------------------------------------------------------------------- */
#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define QVA_LAYOUT_CHECK(cond) static_assert(cond, #cond)
#else
#define QVA_LAYOUT_CHECK(cond) _Static_assert(cond, #cond)
#endif
QVA_LAYOUT_CHECK(sizeof(bufstream_tt) == 56);
QVA_LAYOUT_CHECK(offsetof(bufstream_tt, message) == 20 && offsetof(bufstream_tt, owner) == 36);
QVA_LAYOUT_CHECK(sizeof(qva_m_settings) == 256);
QVA_LAYOUT_CHECK(sizeof(qva_init_settings) == 260);
QVA_LAYOUT_CHECK(sizeof(qva_chapter) == 64 && offsetof(qva_chapter, end_time) == 12);
QVA_LAYOUT_CHECK(offsetof(qva_chapter, language) == 20 && offsetof(qva_chapter, name) == 28);
QVA_LAYOUT_CHECK(sizeof(qva_title_settings) == 256 && offsetof(qva_title_settings, chapters) == 8);
QVA_LAYOUT_CHECK(sizeof(qva_name_set) == 20 && offsetof(qva_name_set, name) == 16);
QVA_LAYOUT_CHECK(sizeof(qva_stream_settings) == 256);
QVA_LAYOUT_CHECK(offsetof(qva_stream_settings, config_size) == 0x2C && offsetof(qva_stream_settings, config) == 0x30);
QVA_LAYOUT_CHECK(offsetof(qva_stream_settings, title) == 0x34 && offsetof(qva_stream_settings, names) == 0x35);
QVA_LAYOUT_CHECK(offsetof(qva_stream_settings, font_file) == 0x49);
QVA_LAYOUT_CHECK(offsetof(qva_stream_settings, font_buffer_size) == 0x4D);
QVA_LAYOUT_CHECK(sizeof(qva_video_format) == 104 && offsetof(qva_video_format, frame_duration) == 8);
QVA_LAYOUT_CHECK(sizeof(qva_audio_format) == 52 && offsetof(qva_audio_format, bits_per_sample) == 12);
QVA_LAYOUT_CHECK(sizeof(qva_subtitle_format) == 72 && offsetof(qva_subtitle_format, image_size) == 36);
QVA_LAYOUT_CHECK(sizeof(qva_video_au_msg) == 32 && sizeof(qva_audio_au_msg) == 16);
QVA_LAYOUT_CHECK(sizeof(qva_au_times_msg) == 24 && offsetof(qva_au_times_msg, units) == 20);
QVA_LAYOUT_CHECK(sizeof(qva_au_info) == 72 && offsetof(qva_au_info, extra) == 40);
QVA_LAYOUT_CHECK(sizeof(qva_sequence_info_msg) == 24 && sizeof(qva_video_info_msg) == 43);
#undef QVA_LAYOUT_CHECK
#endif

#ifdef __cplusplus
}
#endif

#endif /* QVAMUX_MUX_QVA_MUX_H */
