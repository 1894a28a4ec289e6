/* stream_host OUT.mkv INPUT...: muxes elementary-stream files into one Matroska file in stream mode, as an encoder
 * would: the host owns every stream, writes each input's bytes into its own input stream and announces them, and
 * takes the container's bytes through an output stream over a file that it seeks. Written from the public headers
 * alone. */
#define _POSIX_C_SOURCE 200809L /* fseeko, ftello */
#define _FILE_OFFSET_BITS 64

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mux/qva_mux.h"

/* The library calls its print callbacks with a printf format and its arguments. */
#if defined(__GNUC__)
#define PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define PRINTF_LIKE
#endif

PRINTF_LIKE static void print_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

/* The lookup answers a function's address as a data pointer, which ISO C converts only through its bytes. */
static void* address_of(void (*function)(const char*, ...)) {
  void* address;
  memcpy(&address, &function, sizeof address);
  return address;
}

static void* lookup(const char* name) {
  if (strcmp(name, "err_printf") == 0 || strcmp(name, "wrn_printf") == 0) return address_of(print_line);
  return NULL; /* the library's heap; no other messages */
}

/* ---- The output: a file that the library writes at its position and seeks back into to patch sizes. */

static uint32_t output_transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  return (uint32_t)fwrite(data, 1, n, (FILE*)bs->impl);
}

static uint32_t output_message(bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size) {
  FILE* file = (FILE*)bs->impl;
  int64_t position;
  if (!data || size != sizeof position) return 0xFFFFFFFFu;
  memcpy(&position, data, sizeof position);
  if (id == BSMSG_SEEK) {
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2 || fseeko(file, (off_t)position, whence[origin]) != 0) return 0xFFFFFFFFu;
  } else if (id != BSMSG_TELL) {
    return 0xFFFFFFFFu;
  }
  position = (int64_t)ftello(file);
  if (position < 0) return 0xFFFFFFFFu;
  memcpy(data, &position, sizeof position);
  return 0;
}

/* ---- An input: the whole file in memory. The host "writes" a piece by announcing it; the library pulls the
 * announced bytes with `transfer`, in order, during that message or a later one, so `written` may run ahead of
 * `taken`. */

typedef struct {
  bufstream_tt stream; /* first, so that the slots' stream pointer is the input */
  uint8_t* bytes;
  size_t size, written, taken;
} input_tt;

static uint32_t input_transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  input_tt* input = (input_tt*)bs;
  size_t left = input->written - input->taken;
  uint32_t count = n < left ? n : (uint32_t)left;
  memcpy(data, input->bytes + input->taken, count);
  input->taken += count;
  return count;
}

static uint32_t input_max_acquire(bufstream_tt* bs) {
  (void)bs;
  return 1u << 20;
}

static int read_whole_file(const char* name, input_tt* input) {
  FILE* file = fopen(name, "rb");
  long size;
  if (!file) return 0;
  if (fseek(file, 0, SEEK_END) != 0 || (size = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return 0;
  }
  input->size = (size_t)size;
  input->bytes = malloc(input->size ? input->size : 1);
  if (input->bytes && fread(input->bytes, 1, input->size, file) != input->size) {
    free(input->bytes);
    input->bytes = NULL;
  }
  fclose(file);
  return input->bytes != NULL;
}

/* Announces the input's next piece: a unit of any kind, without a time (the library finds the access units and
 * their times in the bytes). The library's answer is 0, or 0xFFFFFFFF once the instance has failed. */
static int announce_piece(input_tt* input, size_t piece) {
  qva_au_info unit;
  if (input->size - input->written < piece) piece = input->size - input->written;
  input->written += piece;
  memset(&unit, 0, sizeof unit);
  unit.time = -1;
  unit.size = (uint32_t)piece;
  return input->stream.message(&input->stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0;
}

int main(int argc, char** argv) {
  enum { kMaxInputs = 8, kPiece = 64 * 1024 };
  input_tt inputs[kMaxInputs];
  int count = argc - 2, ok = 1, i;
  bufstream_tt output;
  qva_m_settings settings;
  qva_mux_tt* mux;
  FILE* file;
  if (argc < 3 || count > kMaxInputs) {
    fputs("usage: stream_host OUT.mkv INPUT... (at most 8 inputs)\n", stderr);
    return 2;
  }
  memset(inputs, 0, sizeof inputs);
  for (i = 0; i < count; ++i) {
    if (!read_whole_file(argv[i + 2], &inputs[i])) {
      fprintf(stderr, "stream_host: cannot read %s\n", argv[i + 2]);
      return 1;
    }
  }
  file = fopen(argv[1], "wb");
  if (!file) {
    fprintf(stderr, "stream_host: cannot create %s\n", argv[1]);
    return 1;
  }

  memset(&settings, 0, sizeof settings);
  settings.module_id = QVA_CONTAINER_MKV;
  mux = qvaMuxNew(lookup, &settings);
  if (!mux) return 1;
  memset(&output, 0, sizeof output);
  output.transfer = output_transfer;
  output.message = output_message;
  output.impl = file;
  ok = qvaMuxInitStream(mux, NULL, &output) == 0; /* a host output stream: stream mode */

  /* Every input is added before the first message. The library takes the `message` and `owner` slots. */
  for (i = 0; ok && i < count; ++i) {
    qva_stream_settings stream;
    memset(&stream, 0, sizeof stream); /* stream type 0: the library finds the format */
    inputs[i].stream.transfer = input_transfer;
    inputs[i].stream.max_acquire = input_max_acquire;
    ok = qvaMuxAddStream(mux, &stream, &inputs[i].stream) == 0;
  }

  /* Every input is fed from the start, a piece of each in turn: the file starts once every format is known. */
  while (ok) {
    int more = 0;
    for (i = 0; ok && i < count; ++i) {
      if (inputs[i].written == inputs[i].size) continue;
      ok = announce_piece(&inputs[i], kPiece);
      more = 1;
    }
    if (!more) break;
  }
  for (i = 0; ok && i < count; ++i)
    ok = inputs[i].stream.message(&inputs[i].stream, 0, BSMSG_END_OF_STREAM, NULL, 0) == 0;

  /* After a failure the instance is ended with abort set: nothing more is read, what was written is finished. */
  if (qvaMuxDone(mux, !ok) != 0) ok = 0;
  qvaMuxFree(mux);
  if (fclose(file) != 0) ok = 0;
  for (i = 0; i < count; ++i) free(inputs[i].bytes);
  return ok ? 0 : 1;
}
