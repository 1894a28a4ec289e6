// Program streams: the PES payload that the pipeline passes on, joined per stream, is what ffmpeg extracts.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "spl/ps/ps_pipeline.h"
#include "tests/spl/feed.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_PS::PSPesPacket;

// Joins the payload of each stream (stream id, and sub-stream id for private_stream_1) and lists the headers.
class PayloadJoiner : public SPL::BaseNotify {
 public:
  // A header event chooses the stream, and the data events after it carry that packet's payload,
  // possibly in several parts. The method therefore relies on a header event coming before the
  // payload it describes.
  void Notify(SPL::StreamStateHelper* source) override {
    SPL::BaseEvent* event = source->GetEvent();
    if (source->GetState() == SPL_PS::PESStateHeader) {
      const PSPesPacket& header = *static_cast<SPL::BaseEventParser<PSPesPacket>*>(event)->GetPayload();
      // Sub-streams get keys above any one-byte stream id, so the two ranges cannot collide:
      // sub-stream 0x80 is filed under 0x180, while the video stream 0xE0 keeps 0xE0.
      current_ = header.stream_id == SPL_PS::kPrivateStream1 ? 0x100 | header.subStreamId : header.stream_id;
      headers.push_back(event->GetPosition());
      // A PTS is optional in a PES header, so a stream's list can be shorter than its number of
      // packets.
      if (header.HasPTS()) pts[current_].push_back(header.GetPTS());
      return;
    }
    // The stream's entry is created by its first payload bytes, so a stream with headers but no
    // payload does not show up in the map.
    Bytes& joined = streams[current_];
    joined.insert(joined.end(), event->GetData(), event->GetData() + event->GetSize());
  }
  std::map<int, Bytes> streams;
  std::map<int, std::vector<int64_t>> pts;
  std::vector<int64_t> headers;

 private:
  // Stays 0 until the first header, so payload reported before any header would be filed under key
  // 0 and make the comparison of the maps fail.
  int current_ = 0;
};

// Declared ahead because JoinPayloads uses it before its definition below.
std::vector<size_t> Cuts(ByteView stream, size_t piece);

// Runs a fresh processor over the stream, so that no parser state passes from one run to the next.
// The joiner has to subscribe before feeding starts or it would miss the first packets. A piece
// size of 0 feeds the stream without cuts.
PayloadJoiner JoinPayloads(ByteView stream, size_t piece) {
  SPL_PS::PSProcessor processor;
  PayloadJoiner joiner;
  processor.GetStreamState()->Subscribe(&joiner);
  FeedInPieces(processor, stream, Cuts(stream, piece), true);
  return joiner;
}

TEST(ProgramStream, JoinedPayloadIsWhatFfmpegExtracts) {
  const std::string ps = Ffmpeg("av.vob", TestPicture(2, "352x288") + TestTone(2) + "-c:v mpeg2video -c:a mp2 -f vob");
  const Bytes data = ReadFile(ps);
  SPL_PS::PESStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size())));
  const Bytes video =
      ReadFile(MakeMedia("av.m2v", "ffmpeg -v error -i '" + ps + "' -map 0:v -c copy -f mpeg2video {out}"));
  const Bytes audio = ReadFile(MakeMedia("av.mp2", "ffmpeg -v error -i '" + ps + "' -map 0:a -c copy -f mp2 {out}"));

  const PayloadJoiner whole = JoinPayloads(data, 0);
  // 0xE0 and 0xC0 are the first video and the first audio stream id. The joined payload must match
  // the extracted elementary stream byte for byte, so a single header byte left in or payload byte
  // lost fails the test.
  EXPECT_EQ(whole.streams.at(0xE0), video);
  EXPECT_EQ(whole.streams.at(0xC0), audio);
  ASSERT_TRUE(detector.header.HasPTS());
  // The detector and the pipeline parse separately. The first PTS that the pipeline lists for the
  // detector's stream has to be the one in the header that the detector kept.
  EXPECT_EQ(whole.pts.at(detector.header.stream_id).front(), detector.header.GetPTS());
  // One-byte pieces cut through every start code and header, 7 makes the cuts drift against the
  // packet layout, and 4096 resembles ordinary file reads.
  for (const size_t piece : {1, 7, 4096}) {
    const PayloadJoiner pieces = JoinPayloads(data, piece);
    EXPECT_EQ(pieces.streams, whole.streams) << piece;
    EXPECT_EQ(pieces.headers, whole.headers) << piece;
  }
  // The results are dropped: damaged input has no expected payload, and the run only has to end
  // normally. The first seed also combines damage with small pieces.
  for (uint32_t seed = 1; seed <= 6; ++seed) JoinPayloads(Damaged(data, 40, seed), seed == 1 ? 7 : 0);
  // Ends the input at an arbitrary place near the middle, so the parser has to cope with a last
  // packet that may be cut off.
  JoinPayloads(ByteView(data).first(data.size() / 2 + 3), 4096);
}

// Cuts after every `piece` bytes of `stream` (none for 0).
std::vector<size_t> Cuts(ByteView stream, size_t piece) {
  std::vector<size_t> cuts;
  if (piece != 0) {
    // The end of the stream is not a cut: 8 bytes in pieces of 4 give only {4}, and 10 bytes give
    // {4, 8} with a last piece of 2.
    for (size_t at = piece; at < stream.size(); at += piece) cuts.push_back(at);
  }
  return cuts;
}

TEST(ProgramStream, PrivateStreamCarriesAc3BehindItsSubstreamHeader) {
  const std::string ps = Ffmpeg("ac3.vob", TestPicture(1, "352x288") + TestTone(1) + "-c:v mpeg2video -c:a ac3 -f vob");
  const Bytes data = ReadFile(ps);
  const Bytes audio =
      ReadFile(MakeMedia("ac3-out.ac3", "ffmpeg -v error -i '" + ps + "' -map 0:a -c copy -f ac3 {out}"));
  const PayloadJoiner whole = JoinPayloads(data, 0);
  // The key is 0x100 | 0x80, where 0x80 is the first AC-3 sub-stream id.
  EXPECT_EQ(whole.streams.count(0x180), 1u);
  // Each packet's payload begins with the sub-stream id, the frame count and the first access unit pointer.
  class Stripper : public SPL::BaseNotify {
   public:
    void Notify(SPL::StreamStateHelper* source) override {
      SPL::BaseEvent* event = source->GetEvent();
      if (source->GetState() == SPL_PS::PESStateHeader) {
        const PSPesPacket& header = *static_cast<SPL::BaseEventParser<PSPesPacket>*>(event)->GetPayload();
        // The sub-stream header takes four bytes: one for the id, one for the frame count and two
        // for the pointer. A value of -1 marks packets of other streams, whose payload is ignored.
        skip = header.stream_id == SPL_PS::kPrivateStream1 ? 4 : -1;
        return;
      }
      if (skip < 0) return;
      // The count goes down byte by byte and lives on between events, because with one-byte pieces
      // the four header bytes may arrive in separate events.
      for (uint32_t i = 0; i < event->GetSize(); ++i) {
        if (skip > 0) {
          --skip;
        } else {
          joined.push_back(event->GetData()[i]);
        }
      }
    }
    // Nothing is collected before the first private_stream_1 header.
    int skip = -1;
    Bytes joined;
  };
  for (const size_t piece : {0, 1, 7, 4096}) {
    SPL_PS::PSProcessor processor;
    Stripper stripper;
    processor.GetStreamState()->Subscribe(&stripper);
    FeedInPieces(processor, data, Cuts(data, piece), true);
    EXPECT_EQ(stripper.joined, audio) << piece;
    const PayloadJoiner pieces = JoinPayloads(data, piece);
    EXPECT_EQ(pieces.streams, whole.streams) << piece;
    EXPECT_EQ(pieces.headers, whole.headers) << piece;
  }
}

// A pack header (MPEG-2 layout, SCR 0) followed by a video PES packet without a length.
Bytes PackWithUnboundedPacket(uint8_t fill, size_t payload) {
  // The pack header is 14 bytes long, its last byte giving a stuffing length of 0, so the packet
  // starts at offset 14.
  Bytes bytes = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0x62, 0x73, 0xF8};
  // PES_packet_length 0 means that the length is not given. With no optional fields, the header is
  // 9 bytes long and the payload follows directly.
  Append(bytes, Bytes{0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0});
  bytes.insert(bytes.end(), payload, fill);
  return bytes;
}

// The last packet ends with the input, or at the program end code (ISO/IEC 13818-1 2.5.3.1), which is no payload.
TEST(ProgramStream, PacketsWithoutLengthEndAtTheNextPackInAnyPieces) {
  Bytes stream = PackWithUnboundedPacket(0x11, 5000);
  Append(stream, PackWithUnboundedPacket(0x22, 3000));
  Bytes ended = stream;
  Append(ended, Bytes{0, 0, 1, 0xB9});
  Bytes expected(5000, 0x11);
  expected.insert(expected.end(), 3000, 0x22);
  // The inputs are 8046 and 8050 bytes long and must give the same payload, so the four bytes of
  // the end code may not be joined to the last packet.
  for (const Bytes* input : {&stream, &ended}) {
    for (const size_t piece : {0, 1, 7, 4096}) {
      const PayloadJoiner pieces = JoinPayloads(*input, piece);
      const std::string what = std::to_string(input->size()) + " bytes in pieces of " + std::to_string(piece);
      // The first pack and its packet take 14 + 9 + 5000 = 5023 bytes. The second packet follows
      // another 14-byte pack header, at 5037.
      EXPECT_EQ(pieces.headers, (std::vector<int64_t>{14, 5037})) << what;
      EXPECT_EQ(pieces.streams.at(0xE0), expected) << what;
    }
  }
}

TEST(PSPesPacket, HeaderFields) {
  // private_stream_1 with a PTS of 0 and sub-stream 0x80.
  const Bytes packet = {0, 0, 1, 0xBD, 0, 20, 0x81, 0x80, 5, 0x21, 0, 1, 0, 1, 0x80, 1, 0, 1};
  PSPesPacket header;
  ASSERT_TRUE(header.Parse(packet.data(), static_cast<uint32_t>(packet.size())));
  // Nine fixed bytes and the five PTS bytes that the header length field announces. The sub-stream
  // id at offset 14 is already payload, yet the parser reads it too.
  EXPECT_EQ(header.GetHeaderSize(), 14u);
  EXPECT_EQ(header.subStreamId, 0x80);
  // A PTS of 0 is a valid time, so its presence has to be told apart from its value.
  EXPECT_TRUE(header.HasPTS());
  EXPECT_EQ(header.GetPTS(), 0);
  // The PTS fills bytes 9 to 13, so 13 bytes cut off its last byte. More data could complete the
  // header, hence incomplete rather than invalid.
  EXPECT_FALSE(header.Parse(packet.data(), 13));
  EXPECT_TRUE(header.IsIncomplete());
  // The MPEG-1 layout is refused.
  Bytes mpeg1 = packet;
  // An MPEG-2 header has the bits 10 at the top of this byte, while 0x0F has 00 there. More bytes
  // would not change that, so the header must not be reported as incomplete.
  mpeg1[6] = 0x0F;
  EXPECT_FALSE(header.Parse(mpeg1.data(), static_cast<uint32_t>(mpeg1.size())));
  EXPECT_FALSE(header.IsIncomplete());
}

TEST(PSPackHeader, MarkersAndCuts) {
  BitWriter bits;
  bits.Bits(0x000001BA, 32).Bits(1, 2).Bits(0, 3).Bits(1, 1).Bits(0, 15).Bits(1, 1).Bits(0, 15).Bits(1, 1);
  // Together the fields fill 112 bits, which are the 14 bytes checked below; the last three bits
  // announce no stuffing.
  bits.Bits(0, 9).Bits(1, 1).Bits(25200, 22).Bits(3, 2).Bits(0x1F, 5).Bits(0, 3);
  SPL_PS::PSPackHeader pack;
  ASSERT_EQ(bits.bytes().size(), 14u);
  EXPECT_TRUE(pack.Parse(bits.bytes().data(), 14));
  EXPECT_EQ(pack.program_mux_rate, 25200u);
  EXPECT_FALSE(pack.Parse(bits.bytes().data(), 12));
  EXPECT_TRUE(pack.IsIncomplete());
  Bytes broken = bits.bytes();
  // Byte 4 is 0x44, in bits 01 000 1 00: the layout prefix, three SCR bits, the marker and two
  // more SCR bits. The mask clears only the marker.
  broken[4] &= ~0x04;  // the first marker
  EXPECT_FALSE(pack.Parse(broken.data(), 14));
  EXPECT_FALSE(pack.IsIncomplete());
}

TEST(PSMap, LengthsStayInsideTheMap) {
  // A map whose two loop lengths together reach into its CRC_32 is refused.
  Bytes map = {0, 0, 1, 0xBC, 0, 14, 0x80, 0x01, 0, 0, 0, 4, 0x02, 0xE0, 0, 0};
  AppendBe<uint32_t>(map, 0);
  SPL_PS::PSMap parsed;
  // The map_length of 14 counts from byte 6 and includes the CRC: 6 + 14 = 20 bytes, so the map is
  // complete and only its zero CRC is wrong.
  EXPECT_FALSE(parsed.Parse(map.data(), static_cast<uint32_t>(map.size())));  // wrong CRC
  // Drops the four zero CRC bytes and keeps the 16 bytes that the CRC covers.
  map.resize(16);
  // CRC-32/MPEG-2 of the map so far, so that the whole map checks to 0.
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : map) {
    crc ^= uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  // The CRC goes in with its top byte first, the order in which the check shifts bits, which is
  // what brings the remainder to 0.
  AppendBe<uint32_t>(map, crc);
  ASSERT_TRUE(parsed.Parse(map.data(), static_cast<uint32_t>(map.size())));
  // The stream loop is 4 bytes long and holds one entry: type 0x02, id 0xE0 and an empty
  // descriptor loop.
  ASSERT_EQ(parsed.streams.size(), 1u);
  EXPECT_EQ(parsed.streams[0].elementary_stream_id, 0xE0);
  EXPECT_TRUE(SPL_TS::Crc32Mpeg2Check(map.data(), static_cast<uint32_t>(map.size())));
  // Two CRC bytes are missing, so the parser has to ask for more data instead of refusing the map.
  EXPECT_FALSE(parsed.Parse(map.data(), static_cast<uint32_t>(map.size() - 2)));
  EXPECT_TRUE(parsed.IsIncomplete());
}

}  // namespace
