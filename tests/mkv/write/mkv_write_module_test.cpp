// The module's own contract: probing, limits, queries, titles, schema files, and output to files and host
// streams that is the same whichever is used, from one thread or two, and fails whenever the stream does.
#include "mkv/write/mkv_write_module.h"

#include <cctype>
#include <thread>

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "mkv/ebml/schema_text.h"
#include "tests/mkv/write/ebml_walk.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

constexpr uint64_t kSegmentId = 0x18538067;

// Tests call this table directly where they need the raw entry point: a null handle, a null name,
// a null record, or the out-parameter itself.
const ModuleFunctionTable& Table() { return *mkv::MkvWriteModuleDescriptor()->functions; }

// Three seconds are enough for several key frames (one at least every 25 frames), and the B-frames
// make the packets' presentation times run out of order.
std::string ShortVideo() { return Ffmpeg("module_video.mp4", TestPicture(3, "64x48") + "-c:v libx264 -g 25 -bf 2"); }
std::string ShortTone() { return Ffmpeg("module_tone.ac3", TestTone(3) + "-c:a ac3 -b:a 96k"); }

// The order here, video first and AC-3 second, has to match the order of the sources in AvPackets,
// because packets are written to tracks by position.
std::vector<TrackSpec> AvTracks() {
  return {{VideoFormat("H264", 64, 48), SourceExtradata(ShortVideo(), "v:0")}, {AudioFormat(0x2000, 48000, 2), {}}};
}
std::vector<SourcePacket> AvPackets() { return Interleaved({SourcePackets(ShortVideo()), SourcePackets(ShortTone())}); }

// The file with its random identifiers (SegmentUID, TrackUID) zeroed.
Bytes WithoutIdentifiers(Bytes file) {
  // Only the payload is overwritten, never resized, so the offsets gathered by the walk below stay
  // valid while the file is edited, and files of different length still compare unequal.
  const auto zero = [&](const EbmlElement& element) {
    std::fill_n(file.begin() + ptrdiff_t(element.data), element.size, 0);
  };
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    for (const EbmlElement& child : EbmlChildren(file, segment)) {
      if (child.id == 0x1549A966) {
        if (auto uid = EbmlChild(file, child, 0x73A4)) zero(*uid);
      } else if (child.id == 0x1654AE6B) {
        // Each track entry has an identifier of its own, so all entries are visited; one without
        // it is passed over.
        for (const EbmlElement& entry : EbmlChildren(file, child)) {
          if (auto uid = EbmlChild(file, entry, 0x73C5)) zero(*uid);
        }
      }
    }
  }
  return file;
}

// A host stream whose `fail_at`-th transfer or seek (1-based) fails; 0 never.
class FailingHostStream {
 public:
  // The callbacks are static, so impl has to lead back to this object. A copy or a move would
  // leave stream_.impl pointing at the old object, so keep an instance where it was built.
  explicit FailingHostStream(int fail_at) : fail_at_(fail_at) {
    stream_.transfer = Transfer;
    stream_.message = Message;
    stream_.impl = this;
  }
  bufstream_tt* stream() { return &stream_; }
  // Counts transfers and seeks only. A run with fail_at 0 therefore gives the upper bound for a
  // sweep over every call that can fail.
  int calls() const { return calls_; }
  const Bytes& bytes() const { return inner_.bytes(); }

 private:
  // The counter goes up before the comparison, so the first call is 1 and a fail_at of 0 never
  // matches. Exactly one call fails: with fail_at 3, calls 1 and 2 pass, 3 fails and 4 passes
  // again, so the writer has to remember an error that later calls no longer show.
  bool Fails() { return ++calls_ == fail_at_; }
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
    auto& self = *static_cast<FailingHostStream*>(bs->impl);
    // A failing transfer reports a short count, 2048 for a request of 4096, and hands nothing to
    // inner_. The caller can notice it only by comparing the count with what it asked for.
    if (self.Fails()) return n / 2;
    // The inner stream is given its own bufstream_tt, not bs, whose impl points at this wrapper.
    return self.inner_.stream()->transfer(self.inner_.stream(), data, n);
  }
  static uint32_t Message(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size) {
    auto& self = *static_cast<FailingHostStream*>(bs->impl);
    // The id is tested first, so that Fails() counts seeks alone; any other message is forwarded
    // without being counted and cannot fail here.
    if (id == BSMSG_SEEK && self.Fails()) return 0xFFFFFFFF;
    return self.inner_.stream()->message(self.inner_.stream(), arg, id, data, size);
  }

  // Value-initialised, so the fields that the constructor does not set are zero.
  bufstream_tt stream_{};
  MemoryHostStream inner_;
  int fail_at_;
  int calls_ = 0;
};

// Gives the first non-zero result of the three stages. Close's result is part of it, so an error
// that shows only when the container is closed is not lost.
int32_t MuxToStream(bufstream_tt* stream) {
  MkvWriteSession session;
  if (const int32_t result = session.CreateOnStream(stream); result != 0) return result;
  if (const int32_t result = MuxTitle(session, AvTracks(), AvPackets()); result != 0) return result;
  return session.Close();
}

TEST(MkvWriteModule, ProbesNamesEndingInMkvExactly) {
  struct Case {
    const char16_t* name;
    int32_t score;
  };
  // The extension must be lower case, at the end, and have something before it; trailing spaces
  // are ignored. So "movie.mkv  " scores 100, while ".mkv" alone and "movie.MKV" score 0.
  for (const Case& c : {Case{u"movie.mkv", 100}, Case{u"movie.mkv  ", 100}, Case{u"movie.MKV", 0}, Case{u".mkv", 0},
                        Case{u"mkv", 0}, Case{u"a.mkv.avi", 0}}) {
    // Starts at -1, so that a probe that left the score untouched could not pass for a 0.
    int32_t score = -1;
    // A name that does not match is still a successful call; the verdict is in the score. Only the
    // null name below gives -1.
    EXPECT_EQ(Table().ProbeContainer(&score, c.name, nullptr), 0);
    EXPECT_EQ(score, c.score) << std::u16string_view(c.name).size();
  }
  int32_t score = 0;
  EXPECT_EQ(Table().ProbeContainer(&score, nullptr, nullptr), -1);
  EXPECT_EQ(Table().GetModuleInfo()->flags[1], 1);
  EXPECT_EQ(std::u16string_view(Table().GetModuleInfo()->description), u"MKV write module.");
}

TEST(MkvWriteModule, RefusesWhatItCannotHold) {
  MkvWriteSession session;
  ASSERT_EQ(session.Create(TempDir().Path("limits.mkv")), 0);
  // Twenty titles fit, with indices 0 to 19. The next AddTitle is refused, and so are the indices
  // just outside the range, 20 and -1.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(session.AddTitle(), i);
  int32_t count = 0;
  EXPECT_EQ(Table().AddTitle(session.handle(), &count), -1);
  EXPECT_EQ(session.SetTitle(20), -1);
  EXPECT_EQ(session.SetTitle(-1), -1);
  ASSERT_EQ(session.SetTitle(0), 0);
  const AudioStreamFormat audio = AudioFormat(0x2000, 48000, 2);
  // The limit on streams is counted with title 0 selected: 19 are accepted, and the 20th gives -2,
  // not the -1 of a title too many.
  for (int i = 0; i < 19; ++i) ASSERT_EQ(session.AddStream(BlockType::kAudio, &audio), 0);
  EXPECT_EQ(session.AddStream(BlockType::kAudio, &audio), -2);
  // The two ways to set a Cluster's length exclude each other. While a time is set (20'000'000
  // units of 100 ns, 2 s), a frame count is refused; setting the time to 0 clears it, and the same
  // count of 50 is then accepted.
  QueryValue span{};
  span.data.i64 = 20'000'000;
  EXPECT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME, span), 0);
  span.data.i64 = 50;
  EXPECT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_FRAMES, span), -1);
  span.data.i64 = 0;
  EXPECT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME, span), 0);
  span.data.i64 = 50;
  EXPECT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_FRAMES, span), 0);
  // Setting an id the module does not know is an error, whereas asking GetInfo for one returns 0,
  // as the next test shows.
  EXPECT_EQ(session.Set(0x123456, span), -2);
  EXPECT_EQ(session.SetFlag(QVA_QID_SET_STREAM_EOS, 2, 0), -1);  // there is no video track
  // The value is the kind of track and the index counts within that kind: 18 is the last of the 19
  // audio tracks added above.
  EXPECT_EQ(session.SetFlag(QVA_QID_SET_STREAM_EOS, 1, 18), 0);
  EXPECT_EQ(session.SetFlag(QVA_QID_SET_STREAM_EOS, 7, 18), 0);  // any other kind: the first track
  EXPECT_EQ(session.Finish(), -1);                               // nothing written: no Cues
  // The entry points differ in what they return for a null handle, and callers may depend on
  // either code, so both are pinned.
  EXPECT_EQ(Table().SetTitle(nullptr, 0), -2);
  EXPECT_EQ(Table().FinishTitle(nullptr), -1);
}

TEST(MkvWriteModule, AnswersItsQueries) {
  TempDir dir;
  const std::string out = dir.Path("queries.mkv");
  MkvWriteSession session;
  ASSERT_EQ(session.Create(out), 0);
  ASSERT_EQ(session.SetText(QVA_QID_SET_TOOL_VERSION, u"Test host 1.0"), 0);
  ASSERT_EQ(session.AddTitle(), 0);
  // The rate is a fraction, 30000/1001, so that the default duration checked below has to be
  // rounded.
  const VideoStreamFormat video = VideoFormat("H264", 64, 48, 30000, 1001);
  const AudioStreamFormat audio = AudioFormat(0x55, 22050, 2);
  ASSERT_EQ(session.AddStream(BlockType::kVideo, &video), 0);
  ASSERT_EQ(session.AddStream(BlockType::kAudio, &audio), 0);
  ASSERT_EQ(session.AddStream(BlockType::kAudio, &audio), 0);
  uint8_t lace[5] = {3, 0, 0, 0, 4};
  EXPECT_EQ(session.SetBytes(QVA_QID_LACEINFO, ByteView(lace, 4), 1), -2);  // the record is cut short
  ASSERT_EQ(session.SetBytes(QVA_QID_LACEINFO, lace, 1), 0);
  // The query hands back a pointer to a record instead of filling one of the caller's, so the
  // fields are copied into a tuple at once.
  const auto interleave = [&](uint32_t qid, int32_t index) {
    QueryValue value{};
    EXPECT_EQ(Table().GetInfo(session.handle(), qid, &value, index), 0);
    const auto* info = static_cast<const InterleaveInfo*>(value.data.pointer);
    return std::tuple{info->interval, info->fixed, info->priority_group};
  };
  EXPECT_EQ(interleave(QVA_QID_INTERLEAVE_VID_INFO, 0), std::tuple(1'000'000, 1u, 0u));
  EXPECT_EQ(interleave(QVA_QID_INTERLEAVE_AUD_INFO, 0), std::tuple(0, 1u, 5u));
  // Only audio track 1 was given the lace record, and only its interval differs from 0. This shows
  // that the record is kept per track.
  EXPECT_EQ(interleave(QVA_QID_INTERLEAVE_AUD_INFO, 1), std::tuple(2'500'000, 1u, 5u));
  // No subtitle track exists at this point, and the query still succeeds with default values.
  EXPECT_EQ(interleave(QVA_QID_INTERLEAVE_SUB_INFO, 0), std::tuple(0, 1u, 5u));
  QueryValue size{};
  // A caller asks for the size first and then passes a buffer with that size in the record. A
  // smaller size, 16 below, is refused with -2.
  ASSERT_EQ(Table().GetInfo(session.handle(), QVA_QID_TRACK_VITALS_SIZE, &size, 0), 0);
  EXPECT_EQ(size.data.u32, 32u);
  // Bytes 0 to 15 are compared at the end with the Segment's identifier, and the eight from byte
  // 16, read as little-endian, with the first track's.
  uint8_t vitals[32] = {};
  QueryValue record{.size = 32};
  record.data.pointer = vitals;
  // Asked for before any block is written, so the identifiers must already be chosen here and must
  // not change by the time they reach the file.
  ASSERT_EQ(Table().GetInfo(session.handle(), QVA_QID_TRACK_VITALS, &record, 0), 0);
  EXPECT_EQ(Table().GetInfo(session.handle(), QVA_QID_TRACK_VITALS, &record, 1 << 16), -1);
  QueryValue short_record{.size = 16};
  short_record.data.pointer = vitals;
  EXPECT_EQ(Table().GetInfo(session.handle(), QVA_QID_TRACK_VITALS, &short_record, 0), -2);
  EXPECT_EQ(Table().GetInfo(session.handle(), 0x123456, &record, 0), 0);  // not listed: nothing happens
  EXPECT_EQ(Table().GetInfo(session.handle(), QVA_QID_TRACK_VITALS, nullptr, 0), -2);

  // Zero-initialised because u16string_view::copy adds no terminator; the zeros that remain end
  // both strings.
  StreamNameProp name{};
  std::u16string_view(u"Kommentar").copy(name.name, 512);
  std::u16string_view(u"ger").copy(name.language, 4);
  ASSERT_EQ(session.Set(QVA_QID_SET_AUD_STREAMNAME_PROP, QueryValue{.data = {.pointer = &name}}, 1), 0);
  // An empty record for audio track 0: its language comes out as "und" below.
  StreamNameProp unnamed{};
  ASSERT_EQ(session.Set(QVA_QID_SET_AUD_STREAMNAME_PROP, QueryValue{.data = {.pointer = &unnamed}}, 0), 0);
  ASSERT_EQ(session.SetText(QVA_QID_CONTAINER_TITLE_NAME, u"Queries"), 0);
  // Stream names count every track; codec ids count audio tracks, and an empty one changes nothing.
  ASSERT_EQ(session.SetText(QVA_QID_STREAM_NAME, u"Picture", 0), 0);
  // There are three tracks, so index 3 is the first one past the end. For codec ids, which count
  // the two audio tracks, that is index 2.
  EXPECT_EQ(session.SetText(QVA_QID_STREAM_NAME, u"None", 3), -1);
  ASSERT_EQ(session.SetText(QVA_QID_AUD_CODEC_ID, u"A_MPEG/L2", 0), 0);
  ASSERT_EQ(session.SetText(QVA_QID_AUD_CODEC_ID, u"", 1), 0);
  EXPECT_EQ(session.SetText(QVA_QID_AUD_CODEC_ID, u"A_AC3", 2), -1);
  const Bytes frame = Noise(200);
  // The first block makes the writer put out the head, so whatever is to appear in it has to be
  // set before this line.
  ASSERT_EQ(session.Write(BlockType::kVideo, 0, {.key = true, .data = frame}), 0);
  // 261'224 units of 100 ns are one frame of 576 samples at 22050 Hz, about 26.12 ms.
  ASSERT_EQ(session.Write(BlockType::kAudio, 0, {.duration = 261'224, .data = frame}), 0);
  // A stream added once the head is written gets a TrackEntry in memory only; its blocks are refused.
  const SubtitleStreamFormat late = SubtitleFormat("UTF8");
  ASSERT_EQ(session.AddStream(BlockType::kSubtitle, &late), 0);
  EXPECT_EQ(session.Write(BlockType::kSubtitle, 0, {.duration = 10'000'000, .data = frame}), -1);
  ASSERT_EQ(session.Finish(), 0);
  ASSERT_EQ(session.Close(), 0);

  const std::string json = "mkvmerge -J '" + out + "'";
  // Three, not four: the subtitle stream added after the head is not in the file.
  EXPECT_EQ(JsonQuery(json, "len(d['tracks'])"), "3");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][0]['properties']['track_name']"), "Picture");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][1]['properties']['codec_id']"), "A_MPEG/L2");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][2]['properties']['codec_id']"), "A_MPEG/L3");
  // In nanoseconds and cut, not rounded: 1001 / 30000 s is 33'366'666.67 ns. The audio value below
  // is cut in the same way, from 26'122'448.98.
  EXPECT_EQ(JsonQuery(json, "d['tracks'][0]['properties']['default_duration']"), "33366666");
  // MPEG audio at 22.05 kHz has 576 samples a frame.
  EXPECT_EQ(JsonQuery(json, "d['tracks'][1]['properties']['default_duration']"), "26122448");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][1]['properties']['language']"), "und");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][2]['properties']['language']"), "ger");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][2]['properties']['track_name']"), "Kommentar");
  // Of the two audio tracks only the first is marked as default.
  EXPECT_EQ(JsonQuery(json, "d['tracks'][1]['properties']['default_track']"), "True");
  EXPECT_EQ(JsonQuery(json, "d['tracks'][2]['properties']['default_track']"), "False");
  EXPECT_EQ(JsonQuery(json, "d['container']['properties']['title']"), "Queries");
  EXPECT_EQ(JsonQuery(json, "d['container']['properties']['writing_application']"), "Test host 1.0");
  EXPECT_EQ(JsonQuery(json, "d['container']['properties']['muxing_application']"), "libQuvoVideoArchive 4.0.0.0578");
  const std::string uid = JsonQuery(json, "d['tracks'][0]['properties']['uid']");
  EXPECT_EQ(LoadLe<uint64_t>(vitals + 16), std::stoull(uid));
  const std::string segment_uid = JsonQuery(json, "d['container']['properties']['segment_uid']");
  std::string hex;
  // High nibble first, so a byte 0xA5 becomes "a5", the way mkvmerge prints the identifier.
  for (int i = 0; i < 16; ++i) hex += "0123456789abcdef"[vitals[i] >> 4], hex += "0123456789abcdef"[vitals[i] & 15];
  EXPECT_EQ(segment_uid, hex);
}

TEST(MkvWriteModule, AacConfigurationsGiveTheirSamplingFrequencies) {
  struct Case {
    Bytes config;
    const char* rate;
    const char* output_rate;
  };
  const Case cases[] = {
      {{0x13, 0x10}, "24000", "24000"},
      {{0x12, 0x08, 0x56, 0xE5, 0x00}, "44100", "44100"},  // sync extension without SBR
      {{0x13, 0x10, 0x56, 0xE5, 0x98}, "24000", "48000"},  // explicit SBR at twice the rate
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string out = dir.Path("aac.mkv");
    // The stream format says 44100 Hz in every case, so the 24000 expected for two of them can
    // only come from the configuration bytes.
    const std::vector<TrackSpec> tracks = {{AudioFormat(0xFF, 44100, 2), c.config}};
    ASSERT_EQ(MuxFile(out, tracks, {{.duration = 213'333, .data = Noise(100)}}), 0);
    const std::string json = "mkvmerge -J '" + out + "'";
    EXPECT_EQ(JsonQuery(json, "int(d['tracks'][0]['properties']['audio_sampling_frequency'])"), c.rate);
    // mkvinfo also exits with a non-zero code for mere warnings; "|| true" keeps that from
    // counting, since only its text matters here.
    const std::string info = Shell("mkvinfo -a '" + out + "' 2>&1 || true");
    EXPECT_NE(info.find("Output sampling frequency: " + std::string(c.output_rate)), std::string::npos)
        << c.output_rate;
  }
}

TEST(MkvWriteModule, TwoTitlesGiveTwoSegments) {
  TempDir dir;
  const std::string out = dir.Path("titles.mkv");
  MkvWriteSession session;
  ASSERT_EQ(session.Create(out), 0);
  int32_t count = 0;
  // The engine adds every title first.
  ASSERT_EQ(Table().AddTitle(session.handle(), &count), 0);
  // A writing application set now is the second title's; the first keeps its own.
  ASSERT_EQ(session.SetText(QVA_QID_SET_TOOL_VERSION, u"Test host 1.0"), 0);
  ASSERT_EQ(Table().AddTitle(session.handle(), &count), 0);
  EXPECT_EQ(count, 2);
  const std::vector<TrackSpec> tracks = AvTracks();
  // Both titles are set up completely before either gets a packet, so settings must be kept per
  // title and follow SetTitle.
  for (int32_t title = 0; title < 2; ++title) {
    ASSERT_EQ(session.SetTitle(title), 0);
    ASSERT_EQ(session.AddStream(BlockType::kVideo, &std::get<VideoStreamFormat>(tracks[0].format)), 0);
    ASSERT_EQ(session.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, tracks[0].codec_private), 0);
    ASSERT_EQ(session.SetText(QVA_QID_CONTAINER_TITLE_NAME, title == 0 ? u"one" : u"two"), 0);
  }
  // Each title is finished before the first block of the next, which puts the Segments one after
  // the other in the file.
  for (int32_t title = 0; title < 2; ++title) {
    ASSERT_EQ(session.SetTitle(title), 0);
    for (const SourcePacket& packet : SourcePackets(ShortVideo())) {
      ASSERT_EQ(session.Write(BlockType::kVideo, 0, packet), 0);
    }
    ASSERT_EQ(session.Finish(), 0);
  }
  ASSERT_EQ(session.Close(), 0);
  const Bytes file = ReadFile(out);
  std::vector<EbmlElement> segments;
  for (const EbmlElement& element : EbmlTopLevel(file)) {
    if (element.id == kSegmentId) segments.push_back(element);
  }
  ASSERT_EQ(segments.size(), 2u);
  // The last Segment ends exactly where the file does: its stored size covers all its content and
  // nothing trails it.
  EXPECT_EQ(segments[1].end(), file.size());
  EXPECT_EQ(CheckStoredPositions(file), "");
  const auto uid = [&](const EbmlElement& segment) {
    const EbmlElement info = *EbmlChild(file, segment, 0x1549A966);
    const EbmlElement element = *EbmlChild(file, info, 0x73A4);
    return Bytes(file.begin() + ptrdiff_t(element.data), file.begin() + ptrdiff_t(element.end()));
  };
  EXPECT_NE(uid(segments[0]), uid(segments[1]));
  // ffmpeg reads on from the first Segment into the second.
  const std::vector<std::string> source = DecodedFrames(ShortVideo(), "v:0");
  std::vector<std::string> twice = source;
  twice.insert(twice.end(), source.begin(), source.end());
  EXPECT_EQ(DecodedFrames(out, "v:0"), twice);
  const std::string info = Shell("mkvinfo -a '" + out + "' 2>&1 || true");
  EXPECT_NE(info.find("Title: one"), std::string::npos);
  // The second search starts where the first name was found, so the test checks the order as well:
  // the built-in name belongs to the first Segment and the host's to the second.
  const size_t first_app = info.find("Writing application: QuvoMKVMux 4.0.0.0578");
  EXPECT_NE(first_app, std::string::npos);
  EXPECT_NE(info.find("Writing application: Test host 1.0", first_app), std::string::npos);
}

TEST(MkvWriteModule, ACallersSchemaFileReplacesTheBuiltInText) {
  TempDir dir;
  std::string text;
  // The cast keeps a char16_t's value only for ASCII, which the schema text is taken to be.
  for (char16_t c : mkv::MkvSchemaText()) text.push_back(static_cast<char>(c));
  // The same definitions spelt otherwise: names, keywords and ids are case-insensitive outside quotes, lines may
  // end in CR LF, and comments are blanks.
  std::string respelt = "/* the built-in definitions, respelt */\r\n";
  bool quoted = false;
  // Each line feed becomes a line comment plus CR LF, and letters outside quotes become upper
  // case. Quoted text is copied as it is, because case counts there.
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == '\n') {
      respelt += " // end of line\r\n";
    } else {
      respelt.push_back(quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  const std::string same = dir.Write("same.edtd", respelt);
  // A default for an element the writer never sets shows in every TrackEntry, and in every BlockGroup.
  std::string changed = text;
  const std::string plain = "MaxBlockAdditionId := e9 uint;";
  // The search needs the exact spelling of the built-in text. If that definition is ever reworded,
  // find gives npos and replace throws std::out_of_range, so these strings have to be changed
  // along with the schema.
  changed.replace(changed.find(plain), plain.size(), "MaxBlockAdditionId := e9 uint [ def:0; ]");
  const std::string priority = "ReferencePriority := fa uint;";
  changed.replace(changed.find(priority), priority.size(), "ReferencePriority := fa uint [ def:0; ]");
  const std::string extended = dir.Write("extended.edtd", changed);
  const std::string broken = dir.Write("broken.edtd", "define elements { A := 80 uint / }");

  // An empty schema name means the built-in text. Otherwise the schema is set right after Create,
  // before the first title is added.
  const auto mux = [&](const std::string& schema, const std::string& out) {
    MkvWriteSession session;
    if (const int32_t result = session.Create(out); result != 0) return result;
    // The query value carries only a pointer into this string, so the string must outlive the call
    // to Set.
    const std::u16string path = Wide(schema);
    if (!schema.empty()) {
      QueryValue value{};
      value.data.pointer = const_cast<char16_t*>(path.c_str());
      if (const int32_t result = session.Set(QVA_QID_EDTD, value); result != 0) return result;
    }
    if (const int32_t result = MuxTitle(session, AvTracks(), AvPackets()); result != 0) return result;
    return session.Close();
  };
  ASSERT_EQ(mux("", dir.Path("builtin.mkv")), 0);
  ASSERT_EQ(mux(same, dir.Path("same.mkv")), 0);
  // Equal byte for byte apart from the random identifiers, so the respelling changed no id, type
  // or default.
  EXPECT_EQ(WithoutIdentifiers(ReadFile(dir.Path("same.mkv"))), WithoutIdentifiers(ReadFile(dir.Path("builtin.mkv"))));
  ASSERT_EQ(mux(extended, dir.Path("extended.mkv")), 0);
  const Bytes file = ReadFile(dir.Path("extended.mkv"));
  size_t defaults = 0;
  size_t groups = 0;
  size_t priorities = 0;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    for (const EbmlElement& top : EbmlChildren(file, segment)) {
      for (const EbmlElement& entry : EbmlChildren(file, top)) {
        if (top.id == 0x1654AE6B) {
          const auto element = EbmlChild(file, entry, 0xE9);
          // The element has to be present with an explicit zero byte; a default that was merely
          // implied would not be counted.
          if (element && element->size == 1 && EbmlUint(file, *element) == 0) ++defaults;
        } else if (top.id == 0x1F43B675 && entry.id == 0xA0) {
          ++groups;
          const auto element = EbmlChild(file, entry, 0xFA);
          if (element && element->size == 1 && EbmlUint(file, *element) == 0) ++priorities;
        }
      }
    }
  }
  // One for each of the two tracks. The BlockGroups are counted against the packets in the same
  // manner, one group per packet, each with the new default.
  EXPECT_EQ(defaults, 2u);
  EXPECT_EQ(groups, AvPackets().size());
  EXPECT_EQ(priorities, groups);
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + dir.Path("extended.mkv") + "'", "len(d['tracks'])"), "2");
  EXPECT_EQ(mux(broken, dir.Path("broken.mkv")), -1);
  // A schema that cannot be read fails like one that cannot be parsed, with no silent return to
  // the built-in text.
  EXPECT_EQ(mux(dir.Path("missing.edtd"), dir.Path("missing.mkv")), -1);
}

TEST(MkvWriteModule, FileAndHostStreamOutputAreTheSameAlsoFromTwoThreads) {
  TempDir dir;
  const std::string file = dir.Path("file.mkv");
  ASSERT_EQ(MuxFile(file, AvTracks(), AvPackets()), 0);
  const Bytes expected = WithoutIdentifiers(ReadFile(file));
  MemoryHostStream host;
  ASSERT_EQ(MuxToStream(host.stream()), 0);
  EXPECT_EQ(WithoutIdentifiers(host.bytes()), expected);

  // Two writers at once share nothing.
  AvTracks();  // made before the threads start
  MemoryHostStream first;
  // Starts at a value no step is expected to return, so a result that was never stored would show.
  int32_t results[2] = {-100, -100};
  // Each thread stores into its own array element and the main thread reads them only after both
  // joins, so no lock is needed.
  std::thread a([&] { results[0] = MuxToStream(first.stream()); });
  std::thread b([&] { results[1] = MuxFile(dir.Path("thread.mkv"), AvTracks(), AvPackets()); });
  a.join();
  b.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(WithoutIdentifiers(first.bytes()), expected);
  EXPECT_EQ(WithoutIdentifiers(ReadFile(dir.Path("thread.mkv"))), expected);
}

// A file name set after the container was created moves the output to that file.
TEST(MkvWriteModule, AFileNameSetLaterTakesTheOutput) {
  TempDir dir;
  MkvWriteSession session;
  ASSERT_EQ(session.Create(dir.Path("first.mkv")), 0);
  const std::u16string second = Wide(dir.Path("second.mkv"));
  ASSERT_EQ(session.SetText(QVA_QID_SET_FILE_NAME, second.c_str()), 0);
  ASSERT_EQ(MuxTitle(session, AvTracks(), AvPackets()), 0);
  ASSERT_EQ(session.Close(), 0);
  // The first file has to stay empty: creating the container must not have put any bytes into it
  // before the name changed.
  EXPECT_TRUE(ReadFile(dir.Path("first.mkv")).empty());
  EXPECT_EQ(DecodedFrames(dir.Path("second.mkv"), "v:0"), DecodedFrames(ShortVideo(), "v:0"));
  EXPECT_EQ(CheckStoredPositions(ReadFile(dir.Path("second.mkv"))), "");
}

TEST(MkvWriteModule, AHostStreamThatFailsAtAnyWriteGivesAnError) {
  // A run without failures shows how many calls there are to fail. The sweep relies on each later
  // run making the same calls up to the failing one.
  FailingHostStream clean(0);
  ASSERT_EQ(MuxToStream(clean.stream()), 0);
  const int calls = clean.calls();
  // Guards against a sweep that would pass because it had next to nothing to try.
  ASSERT_GT(calls, 10);
  // Every position gets a fresh stream and a complete mux, so the failure falls in turn on
  // creating, writing, finishing and closing. Any non-zero result will do, as the code may depend
  // on the stage.
  for (int fail_at = 1; fail_at <= calls; ++fail_at) {
    FailingHostStream failing(fail_at);
    EXPECT_NE(MuxToStream(failing.stream()), 0) << "failing call " << fail_at << " of " << calls;
  }
}

}  // namespace
}  // namespace qva::test
