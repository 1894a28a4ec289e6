// H.263 picture headers of both ffmpeg encoders, judged by ffprobe.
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

// Every picture header of a raw H.263 stream, found at its 22-bit start code on a byte boundary.
std::vector<H263HdrPicture> PictureHeaders(const Bytes& data) {
  std::vector<H263HdrPicture> pictures;
  for (size_t at = 0; at + 3 <= data.size(); ++at) {
    H263HdrPicture picture;
    if (picture.Parse(data.data() + at, static_cast<uint32_t>(data.size() - at))) pictures.push_back(picture);
  }
  return pictures;
}

TEST(H263, PictureHeadersAgreeWithFfprobe) {
  struct Case {
    const char* name;
    std::string arguments;
    uint8_t source_format;
  } const cases[] = {
      {"qcif.h263", TestPicture(1, "176x144") + "-c:v h263 -f h263", 2},
      {"custom.h263", TestPicture(1, "320x240") + "-c:v h263p -f h263", 7},
  };
  for (const Case& c : cases) {
    const std::string path = Ffmpeg(c.name, c.arguments);
    const std::vector<H263HdrPicture> pictures = PictureHeaders(ReadFile(path));
    const std::vector<ProbeRow> frames = Probe(path, "frame=pict_type");
    const ProbeRow stream = Probe(path, "stream=width,height").at(0);
    ASSERT_EQ(pictures.size(), frames.size()) << c.name;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(pictures[i].sourceFormat, c.source_format);
      EXPECT_EQ(std::string(1, " IP"[pictures[i].pictureType]), frames[i].at("pict_type")) << c.name << i;
    }
    if (c.source_format == 7) {
      // The first picture carries the custom format: width (indication + 1) x 4, height indication x 4.
      ASSERT_EQ(pictures[0].UFEP, 1);
      ASSERT_EQ(pictures[0].opSourceFormat, 6);
      EXPECT_EQ(std::to_string((pictures[0].pictureWidthIndication + 1) * 4), stream.at("width"));
      EXPECT_EQ(std::to_string(pictures[0].pictureHeightIndication * 4), stream.at("height"));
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
