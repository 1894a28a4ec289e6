// Test media, made on demand by real encoders and cached in the build folder. Cached files are read-only input.
#pragma once

#include <string>

#include "util/byte_order.h"

namespace qva::test {

// The path of the file that `command` writes to "{out}". It is made once per distinct name and command.
std::string MakeMedia(const std::string& name, const std::string& command);

// The same for "ffmpeg <arguments> {out}"; the ending of `name` or an -f option picks the format.
std::string Ffmpeg(const std::string& name, const std::string& arguments);

// ffmpeg input options for a moving test picture (4:2:0) and for a stereo tone.
std::string TestPicture(double seconds, const std::string& size = "176x144", const std::string& rate = "25");
std::string TestTone(double seconds, int sample_rate = 48000);

// The path in the build folder of a file that a test leaves for people to look at (the folder is made).
std::string OutputPath(const std::string& name);

// Reproducible random bytes.
Bytes Noise(size_t size, uint32_t seed = 1);

// An ID3v2.4 tag (ID3v2.4.0 structure, sections 3 and 4) of `size` bytes in all: a title frame (TIT2, UTF-8) when
// `title` is not empty, then padding.
Bytes Id3v2Tag(size_t size, const std::string& title = "");

// An APEv2 tag laid out as header, items and footer, holding one binary item named "Cover Art (Front)" whose value
// is `binary`.
Bytes Apev2Tag(ByteView binary);

// A copy of `bytes` with `count` bytes overwritten, at places and with values that depend only on `seed`.
Bytes Damaged(ByteView bytes, size_t count, uint32_t seed);

// The same for bytes in [begin, end) only, each changed to a value of 4 or more: no new start code prefix
// (00 00 01) can arise, so the damage stays inside the NAL unit or frame that holds it.
Bytes DamagedWithin(ByteView bytes, size_t begin, size_t end, size_t count, uint32_t seed);

}  // namespace qva::test
