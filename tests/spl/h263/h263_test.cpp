// H.263 picture headers of both ffmpeg encoders, judged by ffprobe.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spl/h263/h263_header.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_H263::H263HdrPicture;

constexpr size_t kWindow = 64;  // bytes offered to a parse: more than the longest picture header

struct FoundPicture {
  size_t position;
  H263HdrPicture header;
};

// What the tests compare of a picture header.
std::string Summary(const FoundPicture& found) {
  const H263HdrPicture& h = found.header;
  return std::to_string(found.position) + ":" + std::to_string(h.TR) + "/" + std::to_string(h.sourceFormat) + "/" +
         std::to_string(h.pictureType) + "/" + std::to_string(h.UFEP) + "/" + std::to_string(h.opSourceFormat) + "/" +
         std::to_string(h.pictureWidthIndication) + "x" + std::to_string(h.pictureHeightIndication);
}

// Every picture header of a raw H.263 stream, found at its 22-bit start code on a byte boundary, with the stream
// arriving in pieces of `piece` bytes (0: whole). Each try sees an exact-size heap copy of the bytes that have
// arrived, so that a read past them trips the address sanitizer; a header cut by a piece's end must say it is
// incomplete, and is tried again when more has arrived.
std::vector<FoundPicture> PictureHeaders(ByteView data, size_t piece = 0) {
  std::vector<FoundPicture> pictures;
  size_t at = 0;
  for (size_t end = piece ? std::min(piece, data.size()) : data.size();; end = std::min(end + piece, data.size())) {
    while (at + 3 <= end) {
      const size_t size = std::min(kWindow, end - at);
      const auto copy = std::make_unique<uint8_t[]>(size);
      std::copy_n(data.begin() + static_cast<ptrdiff_t>(at), size, copy.get());
      H263HdrPicture picture;
      if (picture.Parse(copy.get(), static_cast<uint32_t>(size))) {
        pictures.push_back({at, picture});
      } else if (picture.IsIncomplete() && size < kWindow && end < data.size()) {
        break;  // waits for the rest
      }
      ++at;
    }
    if (end == data.size()) return pictures;
  }
}

std::vector<std::string> Summaries(const std::vector<FoundPicture>& pictures) {
  std::vector<std::string> out;
  for (const FoundPicture& found : pictures) out.push_back(Summary(found));
  return out;
}

struct Case {
  const char* name;
  std::string arguments;
  uint8_t source_format;
};

const Case kCases[] = {
    {"qcif.h263", TestPicture(1, "176x144") + "-c:v h263 -f h263", 2},
    {"cif.h263", TestPicture(1, "352x288") + "-c:v h263 -f h263", 3},
    {"custom.h263", TestPicture(1, "320x240") + "-c:v h263p -f h263", 7},
};

TEST(H263, PictureHeadersAgreeWithFfprobe) {
  for (const Case& c : kCases) {
    const std::string path = Ffmpeg(c.name, c.arguments);
    const std::vector<FoundPicture> pictures = PictureHeaders(ReadFile(path));
    const std::vector<ProbeRow> frames = Probe(path, "frame=pict_type");
    const ProbeRow stream = Probe(path, "stream=width,height").at(0);
    ASSERT_EQ(pictures.size(), frames.size()) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(pictures[i].header.sourceFormat, c.source_format);
      EXPECT_EQ(std::string(1, " IP"[pictures[i].header.pictureType]), frames[i].at("pict_type")) << c.name << i;
    }
    if (c.source_format == 7) {
      // The first picture carries the custom format: width (indication + 1) x 4, height indication x 4.
      const H263HdrPicture& first = pictures[0].header;
      ASSERT_EQ(first.UFEP, 1);
      ASSERT_EQ(first.opSourceFormat, 6);
      EXPECT_EQ(std::to_string((first.pictureWidthIndication + 1) * 4), stream.at("width"));
      EXPECT_EQ(std::to_string(first.pictureHeightIndication * 4), stream.at("height"));
    }
  }
}

// Pieces of 1, 7 and 4096 bytes find the headers of the whole stream; a cut copy finds those wholly before the
// cut, and damaged copies are scanned to their end (the sanitizers watch).
TEST(H263, PiecesCutsAndDamageKeepTheHeaders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes data = ReadFile(Ffmpeg(c.name, c.arguments));
    const std::vector<FoundPicture> all = PictureHeaders(data);
    const std::vector<std::string> whole = Summaries(all);
    ASSERT_GT(whole.size(), 10u);
    for (const size_t piece : {1, 7, 4096}) EXPECT_EQ(Summaries(PictureHeaders(data, piece)), whole) << piece;
    for (const size_t keep : {data.size() / 3, data.size() / 2 + 5, data.size() - 1}) {
      std::vector<std::string> before;
      for (const FoundPicture& found : all)
        if (found.position + kWindow <= keep) before.push_back(Summary(found));
      std::vector<std::string> cut = Summaries(PictureHeaders(ByteView(data).first(keep), 4096));
      cut.resize(std::min(cut.size(), before.size()));
      EXPECT_EQ(cut, before) << "cut at " << keep;
    }
    // Damage elsewhere leaves a header whose bytes it did not touch as it was.
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      const Bytes damaged = Damaged(data, 1 + data.size() / 200, seed);
      const std::vector<std::string> found = Summaries(PictureHeaders(damaged, seed == 1 ? 7 : 0));
      for (const FoundPicture& picture : all) {
        const auto from = static_cast<ptrdiff_t>(picture.position);
        const auto to = static_cast<ptrdiff_t>(std::min(picture.position + kWindow, data.size()));
        if (!std::equal(data.begin() + from, data.begin() + to, damaged.begin() + from)) continue;
        EXPECT_NE(std::find(found.begin(), found.end(), Summary(picture)), found.end())
            << "seed " << seed << ", " << Summary(picture);
      }
    }
  }
}

TEST(H263HdrPicture, RefusesForbiddenFormatsAndH261) {
  // 00 00 80, TR 0, PTYPE 1 0 0 0 0 and source format 6 (reserved).
  const uint8_t reserved[] = {0, 0, 0x80, 0x02, 0x18, 0, 0, 0};
  H263HdrPicture picture;
  EXPECT_FALSE(picture.Parse(reserved, sizeof reserved));
  EXPECT_FALSE(picture.IsIncomplete());
  const uint8_t h261[] = {0, 0, 0x80, 0x03, 0x08, 0, 0, 0};  // PTYPE bit 2 set
  EXPECT_FALSE(picture.Parse(h261, sizeof h261));
  const uint8_t qcif[] = {0, 0, 0x80, 0x02, 0x08, 0x00, 0x00, 0x00};
  EXPECT_TRUE(picture.Parse(qcif, sizeof qcif));
  EXPECT_FALSE(picture.Parse(qcif, 4));
  EXPECT_TRUE(picture.IsIncomplete());
}

}  // namespace
