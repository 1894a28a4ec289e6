/*
 * Drives the container layer's L1_ functions with fake modules, then checks helpers that need no
 * module, such as the AAC configuration, text encoding and CRC. Registration belongs to the
 * process, not to a handle, so a module registered in one test can still be chosen in the next;
 * tests that need modules register their own first. Once a container is created, titles, streams
 * and settings go through its handle, and the results are compared with what the module and the
 * interleaver hold.
 */
#include "container/container_layer.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "container/bitmap_info_header.h"
#include "container/interleaver.h"
#include "container/logging_module.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "tests/support/files.h"
#include "tests/support/recording_module.h"
#include "util/status.h"

namespace {

using qva::test::RecordingModule;
using qva::test::TempDir;
using qva::test::Wide;

// Probe-only modules: each scores a fixed value and has the given capability flags.
template <int32_t kId, int32_t kScore, int32_t kRead, int32_t kWrite>
struct ProbeModule {
  static constexpr ModuleInfo info = {{kRead, kWrite, 0, 0, 0, 0}, u".x", u"probe"};
  static int32_t Probe(int32_t* score, const char16_t*, PoolHandle) {
    *score = kScore;
    // The result says that probing worked; a module that does not match still returns 0, with a
    // score of 0.
    return 0;
  }
  static constexpr ModuleFunctionTable functions = {
      .InitModule = [](const ModuleRegistration*) { return 0; },
      .GetModuleInfo = [] { return &info; },
      .ProbeContainer = Probe,
  };
  static constexpr ModuleDescriptor descriptor = {kId, &info, &functions};
};

// The descriptors have to outlive this call, because selection uses them later; the array and the
// registration record do not.
void Register(std::initializer_list<const ModuleDescriptor*> modules) {
  std::vector<const ModuleDescriptor*> list(modules);
  ModuleRegistration registration{.modules = list.data(), .count = uint32_t(list.size())};
  ASSERT_EQ(L1_RegisterModules(&registration), 0);
}

TEST(ContainerLayer, TheBestScoreWinsAndTiesGoToTheLowerId) {
  Register({&ProbeModule<1, 50, 1, 0>::descriptor, &ProbeModule<2, 80, 1, 0>::descriptor,
            &ProbeModule<3, 80, 1, 0>::descriptor, &ProbeModule<4, 100, 0, 1>::descriptor,
            &ProbeModule<5, 0, 1, 1>::descriptor});
  int32_t id = -1;
  // Mode 0 asks for a reader. Ids 1, 2, 3 and 5 can read, with scores 50, 80, 80 and 0; 2 and 3
  // tie, so 2 wins. Id 4 scores 100 but lacks the read flag.
  EXPECT_EQ(L1_SelectModule(&id, u"a.x", 0, nullptr), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(L1_SelectModule(&id, u"a.x", 1, nullptr), 0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(L1_SelectModule(nullptr, u"a.x", 0, nullptr), -2);
  // A registration outside the ids the layer addresses is kept but never chosen; a null entry is skipped.
  const ModuleDescriptor* odd[] = {nullptr, &ProbeModule<40, 100, 1, 1>::descriptor};
  ModuleRegistration registration{.modules = odd, .count = 2};
  EXPECT_EQ(L1_RegisterModules(&registration), 0);
  // Same answer as before: a second registration adds to the first and does not replace it, and
  // the score of 100 under id 40 does not count.
  EXPECT_EQ(L1_SelectModule(&id, u"a.x", 0, nullptr), 0);
  EXPECT_EQ(id, 2);
  // Leave the ids free for the other tests.
  Register({&ProbeModule<1, 0, 0, 0>::descriptor, &ProbeModule<2, 0, 0, 0>::descriptor,
            &ProbeModule<3, 0, 0, 0>::descriptor, &ProbeModule<4, 0, 0, 0>::descriptor});
}

TEST(ContainerLayer, RegistrationStopsAtAModuleThatRefuses) {
  static constexpr ModuleInfo info = {{1, 0, 0, 0, 0, 0}, nullptr, u"no list"};
  static constexpr ModuleFunctionTable refusing = {.InitModule = [](const ModuleRegistration*) { return -1; }};
  // InitModule stays null here, which the layer reports with a different code from an InitModule
  // that fails.
  static constexpr ModuleFunctionTable no_init = {.GetModuleInfo = [] { return &info; }};
  static constexpr ModuleDescriptor a = {6, &info, &refusing}, b = {7, &info, &no_init};
  const ModuleDescriptor* first[] = {&a};
  const ModuleDescriptor* second[] = {&b};
  ModuleRegistration one{.modules = first, .count = 1}, two{.modules = second, .count = 1};
  EXPECT_EQ(L1_RegisterModules(&one), QVA_ERR_LAYER1_MODULE_INIT);
  EXPECT_EQ(L1_RegisterModules(&two), QVA_ERR_LAYER1_FUNC_ERR);
  EXPECT_EQ(L1_RegisterModules(nullptr), -2);
  ContainerHandle* handle = nullptr;
  EXPECT_EQ(L1_CreateContainer(&handle, 7, u"x", nullptr), QVA_ERR_UNSUPPORTED_CONTAINER);  // not registered
  EXPECT_EQ(L1_CreateContainer(&handle, 17, u"x", nullptr), QVA_ERR_UNSUPPORTED_CONTAINER);
  EXPECT_EQ(handle, nullptr);
}

TEST(ContainerLayer, TitlesAreAddressedInTheOrderTheyWereAdded) {
  Register({&RecordingModule::Descriptor()});
  RecordingModule module;
  module.AnswerAsAvi();
  // This has to come before L1_CreateContainer, which then works on this object, so that its
  // counters can be checked below.
  RecordingModule::SetNextContainer(&module);
  ContainerHandle* handle = nullptr;
  ASSERT_EQ(L1_CreateContainer(&handle, 13, u"x", nullptr), 0);
  for (int title = 0; title < 3; ++title) EXPECT_EQ(L1_AddTitle(handle), 0);
  EXPECT_EQ(module.titles_added, 3);
  // Titles count from 0, so 2 is the last of the three; 100 and -1 are refused.
  EXPECT_EQ(L1_SelectTitle(handle, 2), 0);
  EXPECT_EQ(L1_SelectTitle(handle, 100), -1);
  EXPECT_EQ(L1_SelectTitle(handle, -1), -1);
  QueryValue value;
  ASSERT_EQ(L1_GetInfo(handle, QVA_QID_INTERLEAVER_HANDLE, &value, 0), 0);
  EXPECT_NE(value.data.pointer, nullptr);

  // A refused stream is in neither the module nor the interleaver: the next of its kind takes its number.
  VideoStreamFormat video{};
  AudioStreamFormat audio{.bytes_per_second = 16000};
  // Attempts count from 0: the video is taken, the first audio attempt is refused, and the second
  // is taken as audio stream 0.
  module.refuse_stream_at = 1;
  EXPECT_EQ(L1_AddStream(handle, int32_t(BlockType::kVideo), &video), 0);
  EXPECT_EQ(L1_AddStream(handle, int32_t(BlockType::kAudio), &audio), -1);
  EXPECT_EQ(L1_AddStream(handle, int32_t(BlockType::kAudio), &audio), 0);
  // The pointer is borrowed from the layer through the query, so it is used just until the
  // container is closed.
  auto* interleaver = static_cast<qva::Interleaver*>(value.data.pointer);
  EXPECT_NE(interleaver->FindStream(1, 0), nullptr);
  EXPECT_EQ(interleaver->FindStream(1, 1), nullptr);

  QueryValue fixed{.data{.flag = 1}};
  EXPECT_EQ(L1_SetInfo(handle, QVA_QID_INTERLEAVE_AUD_STREAM_FIXED, &fixed, 0, nullptr), 0);
  EXPECT_TRUE(interleaver->FindStream(1, 0)->fixed);
  // The fourth argument is the stream number, and there is no audio stream 5.
  EXPECT_EQ(L1_SetInfo(handle, QVA_QID_INTERLEAVE_AUD_STREAM_FIXED, &fixed, 5, nullptr), -1);
  EXPECT_EQ(L1_ConfigureInterleaver(handle), 0);
  EXPECT_EQ(interleaver->FindStream(1, 0)->group, 5);
  EXPECT_EQ(L1_FinishTitle(handle), 0);
  EXPECT_EQ(module.finished_titles, 1);
  EXPECT_EQ(L1_CloseContainer(handle), 0);
  EXPECT_EQ(module.closed, 1);
  EXPECT_EQ(L1_CloseContainer(nullptr), QVA_ERR_BAD_MODULE_ID);
  EXPECT_EQ(L1_AddTitle(nullptr), QVA_ERR_INVALID_HANDLER);
}

TEST(ContainerLayer, FileSchemeIsSkippedOnlyInLowerCase) {
  EXPECT_EQ(std::u16string_view(L1_SkipFileScheme(u"file://a.mkv")), u"a.mkv");
  EXPECT_EQ(std::u16string_view(L1_SkipFileScheme(u"FILE://a.mkv")), u"FILE://a.mkv");
  EXPECT_EQ(L1_SkipFileScheme(nullptr), nullptr);
}

TEST(ContainerLayer, ReadBlocksCarryAnExtraBuffer) {
  ContainerBlock block;
  ASSERT_EQ(L1_InitReadBlock(&block, 1000), 0);
  EXPECT_EQ(block.capacity, 1000u);
  EXPECT_EQ(block.extra_capacity, 5000u);
  EXPECT_EQ(block.payload_offset, 0u);
  L1_FreeReadBlock(&block);
  EXPECT_EQ(block.data, nullptr);
}

// ISO/IEC 14496-3: object type, sampling-frequency index, channel configuration, then the SBR extension.
TEST(ContainerLayer, AacConfigurationWithExplicitSbr) {
  // The second word is the channel count, the third the core rate, the fourth the output rate. In
  // the first case 0x13 0x10 holds type 2 in five bits, index 6 (24000 Hz) in four and
  // configuration 2 in four. 0x56 0xE5 is the 11-bit sync 0x2B7 and type 5 (SBR); 0x98 starts with
  // the SBR flag, then index 3 (48000 Hz).
  struct Case {
    uint32_t words[5];
    std::vector<uint8_t> expected;
  };
  for (const Case& c : std::vector<Case>{
           {{46, 2, 24000, 48000, 0xFF}, {0x13, 0x10, 0x56, 0xE5, 0x98}},
           {{41, 8, 48000, 96000, 0xFF}, {0x11, 0xB8, 0x56, 0xE5, 0x80}},  // eight channels: configuration 7
           {{41, 2, 44100, 0, 0xFF}, {0x12, 0x10}},                        // no output rate: the plain form
       }) {
    uint8_t out[8];
    // Capacity on the way in, length written on the way out, so it is set anew for each case.
    int32_t size = sizeof out;
    ASSERT_EQ(MakeAacSbrAudioSpecificConfig(out, &size, 0, c.words, 20), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.expected);
  }
  uint8_t out[8];
  int32_t size = 4;
  uint32_t words[5] = {};
  EXPECT_EQ(MakeAacSbrAudioSpecificConfig(out, &size, 0, words, 20), -2);
  size = 8;
  // The last argument is the size of words in bytes, 5 × 4 = 20; 16 is one word short.
  EXPECT_EQ(MakeAacSbrAudioSpecificConfig(out, &size, 0, words, 16), -2);
  uint8_t index = 9;
  EXPECT_EQ(AacSampleRateToIndex(&index, 44100), 0);
  EXPECT_EQ(index, 4);
  uint32_t rate = 0;
  EXPECT_EQ(AacSampleRateFromIndex(16, &rate), -1);
}

TEST(ContainerLayer, TextEncodingFromTheByteOrderMark) {
  TempDir dir;
  // The result is the mark itself as a number, and kind is its class: both UTF-16 orders give 2
  // and differ in the result, UTF-8 gives 3. Without a mark both are 0, as for an empty file.
  struct Case {
    std::string bytes;
    int32_t result;
    uint32_t kind;
  };
  for (const Case& c : std::vector<Case>{{"\xFF\xFE", 0xFFFE, 2},
                                         {"\xFE\xFF\x00\x41", 0xFEFF, 2},
                                         {"\xEF\xBB\xBFx", 0xEFBBBF, 3},
                                         {"1\n00", 0, 0},
                                         {"", 0, 0}}) {
    std::string path = dir.Write("t.srt", c.bytes);
    uint32_t kind = 9;
    EXPECT_EQ(DetectTextFileEncoding(Wide(path).c_str(), &kind), c.result);
    EXPECT_EQ(kind, c.kind);
  }
  EXPECT_EQ(DetectTextFileEncoding(Wide(dir.Path("none")).c_str(), nullptr), -1);
}

TEST(ContainerLayer, BitmapHeaderCarriesTheDisplaySizeInThePelsFields) {
  VideoStreamFormat format{.width = 1440, .height = 1080, .bit_count = 24, .compression = qva::FourCc("H264")};
  format.display_width = 1920;
  format.display_height = 1080;
  BitmapInfoHeader header;
  BitmapInfoHeader_FromVideoFormat(&format, &header);
  auto bytes = qva::SerializeBitmapInfoHeader(header);
  // Fields are little-endian: the coded width 1440 is 0x05A0, stored as A0 05, and the display
  // width 1920 is 0x0780, stored as 80 07 in the horizontal pels field.
  const uint8_t expected[40] = {40, 0, 0, 0, 0xA0, 5, 0, 0, 0x38, 4, 0, 0, 1, 0, 24, 0, 'H', '2', '6', '4',
                                0,  0, 0, 0, 0x80, 7, 0, 0, 0x38, 4, 0, 0, 0, 0, 0,  0, 0,   0,   0,   0};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
}

TEST(ContainerLayer, EveryQueryIdAndResultCodeHasItsName) {
  // Adding an id or a code changes these counts, so they have to be updated together with the
  // tables.
  EXPECT_EQ(qva::QueryIdNames().size(), 236u);
  EXPECT_EQ(qva::ResultCodes().size(), 87u);
  for (const auto& entry : qva::QueryIdNames()) EXPECT_TRUE(entry.name.starts_with(u"QVA_QID_"));
  for (const auto& entry : qva::ResultCodes()) EXPECT_TRUE(entry.name.starts_with(u"QVA_"));
  EXPECT_EQ(qva::QidName(0x800005), u"QVA_QID_INTERLEAVER_HANDLE");
  // An id without a name is given as a signed decimal, hence -1 for 0xFFFFFFFF.
  EXPECT_EQ(qva::QidName(1), u"1");
  EXPECT_EQ(qva::QidName(0xFFFFFFFF), u"-1");
  EXPECT_EQ(qva::FindResultCode(0xC0000030)->message, u"Funtion does not exist in module.");
}

TEST(LoggingModule, CrcIsTheOneOfZlib) {
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(qva::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(int32_t(qva::Crc32(reinterpret_cast<const uint8_t*>("abc"), 3)), 891568578);
}

}  // namespace
