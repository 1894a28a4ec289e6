// The subtitle font reduction end to end: the script is read through the container layer's subtitle reader, and
// the reduced font holds the glyphs of the characters it uses.
#include "fonts/subtitle_font.h"

#include <string>

#include <gtest/gtest.h>

#include "container/container_layer.h"
#include "container/logging_module.h"
#include "subtitles/srt_read_module.h"
#include "tests/support/files.h"
#include "tests/support/tools.h"

namespace qva::fonts {
namespace {

using test::TempDir;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void RegisterReaders() {
  static const ModuleDescriptor* modules[] = {&LoggingModuleDescriptor(), SrtReadModuleDescriptor()};
  ModuleRegistration registration{.modules = modules, .count = 2};
  ASSERT_EQ(L1_RegisterModules(&registration), 0);
}

std::string Script(int entries) {
  std::string text =
      "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,DejaVu "
      "Sans,20\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  const char* lines[] = {"Hello",
                         "W\xc3\xb6rld",
                         "\xc3\x85ngstr\xc3\xb6m\\Nzwei",
                         "caf\xc3\xa9 \xf0\x9f\x98\x80",
                         "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c",
                         "\xce\xa9mega",
                         "The end"};
  for (int i = 0; i < entries; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "Dialogue: 0,0:00:%02d.00,0:00:%02d.50,Default,,0,0,0,,%s\n", i * 2, i * 2 + 1,
                  lines[i % 7]);
    text += line;
  }
  return text;
}

std::u32string Utf32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t lead = uint8_t(utf8[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) c = c << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// The characters that the font maps, as fontTools sees them.
std::string Characters(const std::string& path) {
  return test::Shell(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; import sys; "
      "print(''.join(chr(c) for c in sorted(TTFont(sys.argv[1]).getBestCmap())), end='')\" " +
      path);
}

// DejaVu Sans reduced to a script of seven entries; the members are the arguments that each call passes.
class SubtitleFont : public ::testing::Test {
 protected:
  void SetUp() override { RegisterReaders(); }

  // Reduces the font to the script's entries from `first` on within `limit` bytes (0: any) into `out`, of which
  // `size` bytes may be used.
  int32_t Subset(uint32_t limit) {
    return SubtitleFont_CreateSubset(script.c_str(), 0, limit, &first, font.data(), uint32_t(font.size()), out.data(),
                                     &size, &first_time, &last_time, nullptr, nullptr);
  }

  TempDir dir;
  std::u16string script = test::Wide(dir.Write("s.ass", Script(7)));
  Bytes font = test::ReadFile(kDejaVu);
  Bytes out = Bytes(font.size());
  uint32_t size = static_cast<uint32_t>(out.size()), first = 0;
  uint64_t first_time = 0, last_time = 0;
};

TEST_F(SubtitleFont, ReducesTheFontToTheCharactersOfTheScript) {
  first_time = 1;
  EXPECT_EQ(Subset(0), 0);
  ASSERT_GT(size, 0u);
  EXPECT_LT(size, font.size() / 10);
  EXPECT_EQ(first_time, 0u);
  EXPECT_EQ(last_time, 12 * 10'000'000u);
  out.resize(size);
  const std::string reduced = dir.Write("reduced.ttf", out);
  // Every character of the texts, the spaces behind \h and \N, and the emoji beyond the BMP; besides them only
  // what the kept glyphs also map (components of accented letters, ligatures, the line's other fields).
  const std::u32string mapped = Utf32(Characters(reduced));
  for (char32_t c :
       std::u32string(U" HNTWaceghilmnorstwz\u00a0\u00c5\u00e9\u00f6\u03a9\u0416\u0437\u0438\u043d\u044c\U0001F600"))
    EXPECT_NE(mapped.find(c), std::u32string::npos) << uint32_t(c);
  EXPECT_LT(mapped.size(), 80u);
  EXPECT_EQ(test::TryShell("ots-sanitize " + reduced + " " + dir.Path("o.ttf")).exit_code, 0);
}

TEST_F(SubtitleFont, ASizeLimitCoversFewerEntriesOrFails) {
  ASSERT_EQ(Subset(0), 0);
  const uint32_t whole = size;
  // A little less than the whole subset: fewer entries are covered, and the next call starts behind them.
  size = static_cast<uint32_t>(out.size());
  EXPECT_EQ(Subset(whole - 200), 1);
  EXPECT_GT(size, 0u);
  EXPECT_LE(size, whole - 200);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 7u);
  const uint32_t covered = first;
  size = static_cast<uint32_t>(out.size());
  // The rest of the script ("The end" and what may precede it) needs fewer glyphs: it is covered whole, so the
  // result is 0 and the first entry stays where the call began.
  EXPECT_EQ(Subset(whole - 200), 0);
  EXPECT_EQ(first, covered);
  EXPECT_GT(size, 0u);
  EXPECT_LE(size, whole - 200);
  EXPECT_EQ(last_time, 12 * 10'000'000u);
  EXPECT_EQ(first_time, covered * 2 * 10'000'000ull);
  // A limit no font can meet, told on the standard output.
  size = static_cast<uint32_t>(out.size());
  first = 0;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int32_t unreachable = Subset(100);
  const std::string told = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(unreachable, -3);
  EXPECT_EQ(told, "Failed because could not reduce to requested size!!!\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(size, 0u);
  // An output buffer too small for the subset: no font, but no overrun either.
  size = 1000;
  first = 0;
  EXPECT_EQ(Subset(0), 0);
  EXPECT_EQ(size, 0u);
}

TEST_F(SubtitleFont, MissingInputsFail) {
  size = 1000;
  uint64_t a = 0, b = 0;
  std::u16string missing = test::Wide(dir.Path("none.ass"));
  EXPECT_EQ(SubtitleFont_CreateSubset(missing.c_str(), 0, 0, &first, font.data(), uint32_t(font.size()), out.data(),
                                      &size, &a, &b, nullptr, nullptr),
            -1);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(
      SubtitleFont_CreateSubset(missing.c_str(), 0, 0, &first, nullptr, 0, out.data(), &size, &a, &b, nullptr, nullptr),
      -2);
  // A damaged font gives no subset; the script itself was fine.
  script = test::Wide(dir.Write("s.ass", Script(3)));
  Bytes junk(5000, 0x41);
  size = 1000;
  EXPECT_EQ(SubtitleFont_CreateSubset(script.c_str(), 0, 0, &first, junk.data(), uint32_t(junk.size()), out.data(),
                                      &size, &a, &b, nullptr, nullptr),
            0);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace qva::fonts
