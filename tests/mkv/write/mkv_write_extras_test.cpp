// Chapters, attached files and tags come back from MKVToolNix as they were set.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "mkv/write/mkv_write_module.h"
#include "tests/mkv/write/ebml_walk.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/record_value.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// Times are passed in 100-ns units, so ten million of them make a second.
constexpr int64_t kSecond = 10'000'000;

// Leaves the type field unset because MkvWriteSession::Set fills it in from the query id.
QueryValue Time(int64_t value) {
  QueryValue query{};
  query.data.i64 = value;
  return query;
}

// Each test starts with an open title holding one video and one subtitle stream, adds its extras,
// then calls WriteAndClose before any tool reads the file. A fatal failure in SetUp keeps the test
// body from running.
class MkvWriteExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = Ffmpeg("extras.mp4", TestPicture(4) + "-c:v libx264 -g 25");
    out_ = dir_.Path("extras.mkv");
    ASSERT_EQ(session_.Create(out_), 0);
    // Without the extension element MKVToolNix reads the file without a warning.
    ASSERT_EQ(session_.SetFlag(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0), 0);
    // AddTitle answers a title index, so 0 here means the first title and not just success.
    ASSERT_EQ(session_.AddTitle(), 0);
    const VideoStreamFormat video = VideoFormat("H264");
    const SubtitleStreamFormat subtitles = SubtitleFormat("UTF8");
    ASSERT_EQ(session_.AddStream(BlockType::kVideo, &video), 0);
    ASSERT_EQ(session_.AddStream(BlockType::kSubtitle, &subtitles), 0);
    // The index defaults to 0, the first video stream, so the stream has to be added before its
    // codec data is set.
    ASSERT_EQ(session_.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, SourceExtradata(video_, "v:0")), 0);
  }

  // The source has a single video stream, so every packet goes to video index 0. The title is
  // finished before the container closes, and the tools can read the complete file only after
  // that.
  void WriteAndClose() {
    for (const SourcePacket& packet : SourcePackets(video_)) ASSERT_EQ(session_.Write(BlockType::kVideo, 0, packet), 0);
    ASSERT_EQ(session_.Finish(), 0);
    ASSERT_EQ(session_.Close(), 0);
  }

  // Members are destroyed in reverse order, so session_ closes its container before dir_ goes
  // away.
  TempDir dir_;
  std::string video_;
  std::string out_;
  MkvWriteSession session_;
};

// Everything is set between opening the title and writing the first packet. The closed file is
// then read back by mkvextract, mkvmerge, an EBML walk and ffprobe, so the writer's own view of
// the data is never the proof.
TEST_F(MkvWriteExtras, ChaptersAttachmentsAndNestedTagsComeBack) {
  ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_BEGIN, {}), 0);
  const char16_t* names[] = {u"Anfang", u"Second part"};
  for (int32_t chapter = 0; chapter < 2; ++chapter) {
    // The chapters meet without a gap: chapter 0 runs from 0 to 20'000'000 units (2 s), chapter 1
    // from there to 40'000'000 (4 s).
    ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_STARTTIME, Time(chapter * 2 * kSecond), chapter), 0);
    ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_ENDTIME, Time((chapter + 1) * 2 * kSecond), chapter), 0);
    ChapterDisplayInfo display{.language = u"ger", .country = nullptr, .name = names[chapter]};
    ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_NAME, RecordValue(display), chapter), 0);
  }
  // The second chapter hidden; the edition ordered whatever the data, and an edition that does not exist is left
  // alone.
  ASSERT_EQ(session_.SetFlag(QVA_QID_CHAPTERS_CHAPTER_HIDDEN, 1, 1), 0);
  ASSERT_EQ(session_.SetFlag(QVA_QID_EDITION_ORDERED, 0, 0), 0);
  // Success is expected although edition 4 is absent; the search for a second EditionEntry below
  // would notice if the call had made one.
  EXPECT_EQ(session_.SetFlag(QVA_QID_EDITION_ORDERED, 1, 4), 0);

  const Bytes font = Noise(3000, 7);
  AttachmentRecord attachment{.data_size = uint32_t(font.size()), .data = font.data()};
  // copy() stops at the given length and writes no terminator, so the end of each string rests on
  // the record starting out zeroed.
  std::u16string_view(u"font.ttf").copy(attachment.file_name, 255);
  std::u16string_view(u"application/x-truetype-font").copy(attachment.mime_type, 255);
  std::u16string_view(u"true type font").copy(attachment.description, 999);
  QueryValue uid{};
  // The writer answers with the UID it gave the attachment. The link below and the later checks on
  // the file all use this value.
  ASSERT_EQ(session_.Set(QVA_QID_SET_ATTACHMENT, RecordValue(attachment), 0, &uid), 0);
  ASSERT_NE(uid.data.u64, 0u);
  QueryValue link{};
  link.data.u64 = uid.data.u64;
  ASSERT_EQ(session_.Set(QVA_QID_SET_SUB_ATTACHMENT_LINK, link, -1), 0);

  // Tags have their own function table, but the list is created on the session's handle and so
  // needs the container open.
  const ModuleMenuTable& tags = *mkv::MkvWriteMenuDescriptor()->table;
  MkvTagList* list = nullptr;
  MkvTag* tag = nullptr;
  MkvSimpleTag* title = nullptr;
  MkvSimpleTag* nested = nullptr;
  int context = 0;
  ASSERT_EQ(tags.CreateList(&list, session_.handle(), nullptr), 0);
  ASSERT_EQ(tags.AddTag(&tag, list, nullptr), 0);
  // This target is checked further down against the UID mkvmerge reports for track 0, the video.
  ASSERT_EQ(tags.AddTrackTarget(tag, 0, 1, nullptr), 0);
  ASSERT_EQ(tags.AddSimpleTag(tag, nullptr, &title, 0), 0);
  ASSERT_EQ(tags.SetTagName(&context, title, u"TITLE"), 0);
  ASSERT_EQ(tags.SetTagString(&context, title, u"Test picture"), 0);
  // Passing title as the parent nests the new tag in it; the null parent used for TITLE and COVER
  // puts those directly under the tag.
  ASSERT_EQ(tags.AddSimpleTag(tag, title, &nested, 0), 0);
  ASSERT_EQ(tags.SetTagName(&context, nested, u"SUBTITLE"), 0);
  ASSERT_EQ(tags.SetTagString(&context, nested, u"in colour"), 0);
  ASSERT_EQ(tags.SetTagLanguage(&context, nested, u"eng"), 0);
  // A cover picture, carried as its bytes in TagJPEG.
  const Bytes cover = ReadFile(Ffmpeg("cover.jpg", TestPicture(1, "32x32") + "-frames:v 1"));
  MkvSimpleTag* picture = nullptr;
  ASSERT_EQ(tags.AddSimpleTag(tag, nullptr, &picture, 0), 0);
  ASSERT_EQ(tags.SetTagName(&context, picture, u"COVER"), 0);
  ASSERT_EQ(tags.SetTagJpeg(tag, picture, cover.data(), uint32_t(cover.size())), 0);
  MkvTag* chapter_tag = nullptr;
  MkvSimpleTag* chapter_name = nullptr;
  // A second tag in the same list carries two targets at once, a chapter and the attachment.
  ASSERT_EQ(tags.AddTag(&chapter_tag, list, nullptr), 0);
  ASSERT_EQ(tags.AddChapterTarget(chapter_tag, 0, 1, nullptr), 0);
  ASSERT_EQ(tags.AddAttachmentTarget(chapter_tag, 0, nullptr), 0);
  ASSERT_EQ(tags.AddSimpleTag(chapter_tag, nullptr, &chapter_name, 0), 0);
  ASSERT_EQ(tags.SetTagName(&context, chapter_name, u"COMMENT"), 0);
  ASSERT_EQ(tags.SetTagString(&context, chapter_name, u"second"), 0);
  ASSERT_EQ(tags.WriteTags(list), 0);
  WriteAndClose();

  const std::string chapters = Shell("mkvextract '" + out_ + "' chapters -");
  EXPECT_NE(chapters.find("<ChapterString>Anfang</ChapterString>"), std::string::npos) << chapters;
  EXPECT_NE(chapters.find("<ChapterString>Second part</ChapterString>"), std::string::npos);
  EXPECT_NE(chapters.find("<ChapterTimeStart>00:00:02.000000000</ChapterTimeStart>"), std::string::npos);
  EXPECT_NE(chapters.find("<ChapterTimeEnd>00:00:04.000000000</ChapterTimeEnd>"), std::string::npos);
  EXPECT_NE(chapters.find("<ChapterLanguage>ger</ChapterLanguage>"), std::string::npos);
  EXPECT_NE(chapters.find("<EditionFlagOrdered>1</EditionFlagOrdered>"), std::string::npos);
  // The flag must stand between the two names, which places it in the second chapter's atom ahead
  // of its display name. If it is missing, find gives npos, larger than any position, and
  // EXPECT_LT fails.
  const size_t hidden = chapters.find("<ChapterFlagHidden>1</ChapterFlagHidden>");
  EXPECT_GT(hidden, chapters.find("Anfang"));
  EXPECT_LT(hidden, chapters.find("Second part"));
  EXPECT_EQ(chapters.find("<ChapterFlagHidden>1</ChapterFlagHidden>", hidden + 1), std::string::npos);
  // One edition holds both chapters.
  EXPECT_EQ(chapters.find("<EditionEntry>", chapters.find("<EditionEntry>") + 1), std::string::npos);

  const std::string extracted = dir_.Path("font.ttf");
  // mkvextract numbers attachments from 1, while the JSON list queried below is indexed from 0.
  Shell("mkvextract '" + out_ + "' attachments 1:'" + extracted + "'");
  EXPECT_EQ(ReadFile(extracted), font);
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + out_ + "'", "d['attachments'][0]['file_name']"), "font.ttf");
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + out_ + "'", "d['attachments'][0]['content_type']"),
            "application/x-truetype-font");
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + out_ + "'", "d['attachments'][0]['properties']['uid']"),
            std::to_string(uid.data.u64));

  const std::string written = Shell("mkvextract '" + out_ + "' tags -");
  const std::string track_uid = JsonQuery("mkvmerge -J '" + out_ + "'", "d['tracks'][0]['properties']['uid']");
  EXPECT_NE(written.find("<TrackUID>" + track_uid + "</TrackUID>"), std::string::npos) << written;
  EXPECT_NE(written.find("<AttachmentUID>" + std::to_string(uid.data.u64) + "</AttachmentUID>"), std::string::npos);
  EXPECT_NE(written.find("<ChapterUID>"), std::string::npos);
  // The search includes the opening element because the bare word TITLE also occurs in SUBTITLE.
  // Were the two tags siblings, the first closing Simple after TITLE would come before SUBTITLE
  // and the two positions compared below would differ.
  const size_t outer = written.find("<Name>TITLE</Name>");
  const size_t inner = written.find("<Name>SUBTITLE</Name>");
  ASSERT_NE(outer, std::string::npos);
  ASSERT_NE(inner, std::string::npos);
  // The nested tag stands inside its parent's Simple element.
  EXPECT_EQ(written.find("</Simple>", outer), written.find("</Simple>", inner));
  EXPECT_NE(written.find("<String>in colour</String>"), std::string::npos);
  // The cover's bytes stand whole in the TagJPEG element, after the COVER TagName, and ffprobe reads them.
  const Bytes file = ReadFile(out_);
  // Stays empty until a simple tag with the wanted child turns up. TITLE has none, so the walk
  // goes on to COVER, and the first hit is kept.
  std::optional<EbmlElement> jpeg;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    const auto tags_element = EbmlChild(file, segment, 0x1254C367);
    // A top-level element without a Tags child yields an empty list, so the loop passes over it.
    for (const EbmlElement& each : tags_element ? EbmlChildren(file, *tags_element) : std::vector<EbmlElement>{}) {
      for (const EbmlElement& simple : EbmlChildren(file, each)) {
        if (simple.id == 0x67C8 && !jpeg) jpeg = EbmlChild(file, simple, 0x4492);
      }
    }
  }
  ASSERT_TRUE(jpeg);
  // data and end() are offsets into the whole file that enclose the payload without the element's
  // header.
  const Bytes carried(file.begin() + ptrdiff_t(jpeg->data), file.begin() + ptrdiff_t(jpeg->end()));
  EXPECT_EQ(carried, cover);
  // The cover was made 32 pixels wide, so reading that width back shows that the extracted bytes
  // are still a picture.
  EXPECT_EQ(Probe(dir_.Write("carried.jpg", carried), "stream=codec_name,width")[0]["width"], "32");
}

// No chapters are set, so edition 3 cannot exist. Adding the target still succeeds; the refusal
// comes from WriteTags, and the title must remain writable after it.
TEST_F(MkvWriteExtras, ATagWhoseTargetIsMissingIsRefusedAndTheFileStaysWhole) {
  const ModuleMenuTable& tags = *mkv::MkvWriteMenuDescriptor()->table;
  MkvTagList* list = nullptr;
  MkvTag* tag = nullptr;
  MkvSimpleTag* simple = nullptr;
  int context = 0;
  ASSERT_EQ(tags.CreateList(&list, session_.handle(), nullptr), 0);
  ASSERT_EQ(tags.AddTag(&tag, list, nullptr), 0);
  ASSERT_EQ(tags.AddEditionTarget(tag, 3, nullptr), 0);
  ASSERT_EQ(tags.AddSimpleTag(tag, nullptr, &simple, 0), 0);
  ASSERT_EQ(tags.SetTagName(&context, simple, u"ARTIST"), 0);
  EXPECT_EQ(tags.WriteTags(list), -1);
  WriteAndClose();
  EXPECT_EQ(TryShell("mkvinfo -a '" + out_ + "' >/dev/null 2>&1").exit_code, 0);
  // Not even part of the refused list may reach the file.
  EXPECT_EQ(Shell("mkvextract '" + out_ + "' tags -").find("ARTIST"), std::string::npos);
}

// Unlike the first test this one never sends QVA_QID_CHAPTERS_BEGIN, so setting a start time has
// to be enough to create a chapter.
TEST_F(MkvWriteExtras, ChaptersWithoutBeginShareTheFirstEdition) {
  EXPECT_EQ(session_.SetFlag(QVA_QID_EDITION_ORDERED, 1, 0), -1);  // no chapters yet
  for (int32_t chapter = 0; chapter < 3; ++chapter) {
    ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_STARTTIME, Time(chapter * kSecond), chapter), 0);
    ChapterDisplayInfo display{.name = u"part"};
    ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_NAME, RecordValue(display), chapter), 0);
  }
  // A negative end time counts as no end. Chapters 1 and 2 are never given one, so the whole
  // output must lack ChapterTimeEnd.
  ASSERT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_ENDTIME, Time(-1), 0), 0);  // no end
  ChapterDisplayInfo empty{};
  // A display record without a name is refused, and the chapter keeps the name it had.
  EXPECT_EQ(session_.Set(QVA_QID_CHAPTERS_CHAPTER_NAME, RecordValue(empty), 0), -1);
  WriteAndClose();
  const std::string chapters = Shell("mkvextract '" + out_ + "' chapters -");
  EXPECT_EQ(chapters.find("<EditionEntry>", chapters.find("<EditionEntry>") + 1), std::string::npos) << chapters;
  size_t atoms = 0;
  // Stepping one past each hit is what ends the loop; without it find would return the same atom
  // forever.
  for (size_t at = 0; (at = chapters.find("<ChapterAtom>", at)) != std::string::npos; ++at) ++atoms;
  EXPECT_EQ(atoms, 3u);
  EXPECT_EQ(chapters.find("ChapterTimeEnd"), std::string::npos);
}

}  // namespace
}  // namespace qva::test
