// A font named for an SSA/ASS input reaches the Matroska file reduced to the script's characters, and a renderer
// draws the same picture from it as from the whole font.
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/symbol_font.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

std::string ToUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kScript[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, BackColour, Bold, Italic, BorderStyle, "
    "Outline, Shadow, Alignment, MarginL, MarginR, MarginV\n"
    "Style: Default,DejaVu Sans,28,&H00FFFFFF,&H00000000,&H00000000,0,0,1,2,0,2,10,10,10\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,H\xc3\xa9llo W\xc3\xb6rld fi AV\\NZweite\\hZeile\n"
    "Dialogue: 0,0:00:02.60,0:00:03.50,Default,,0,0,0,,\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c \xce\xa9\n";

// Three rendered frames of `file` with its own attachments as the only fonts.
std::string Rendered(const TempDir& dir, const std::string& file) {
  const std::string config = dir.Write("empty.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n");
  return Shell("FONTCONFIG_FILE=" + config + " ffmpeg -v error -i " + file + " -vf subtitles=" + file +
               " -ss 1 -frames:v 3 -f framemd5 - | grep -v '^#'");
}

// `ours` draws the same frames as the streams muxed by mkvmerge with the `whole` font attached, and others than
// with no font at all.
void ExpectDrawnAsWithTheWholeFont(const TempDir& dir, const std::string& ours, const std::string& video,
                                   const std::string& script, const std::string& whole) {
  const std::string reference = dir.Path("reference.mkv");
  Shell("mkvmerge -q -o " + reference + " " + video + " " + script +
        " --attachment-mime-type application/x-truetype-font --attach-file " + whole);
  const std::string none = dir.Path("none.mkv");
  Shell("mkvmerge -q -o " + none + " " + video + " " + script);

  const std::string drawn = Rendered(dir, ours);
  EXPECT_EQ(drawn, Rendered(dir, reference));
  EXPECT_NE(drawn, Rendered(dir, none));
}

TEST(SubtitleFont, TheReducedFontDrawsWhatTheWholeFontDraws) {
  TempDir dir;
  const std::string video = Ffmpeg("font-video.264", TestPicture(4, "320x240") + "-c:v libx264 -f h264");
  const std::string script = dir.Write("script.ass", kScript);
  const std::string ours = dir.Path("ours.mkv");
  MuxResult mux = MuxFiles(2, ours, {{video}, {script, "eng", "", kDejaVu}});
  ASSERT_TRUE(mux.ok) << mux.errors.size();
  EXPECT_TRUE(mux.warnings.empty());
  EXPECT_EQ(JsonQuery("mkvmerge -J " + ours, "d['attachments'][0]['content_type']"), "application/x-truetype-font");
  const size_t attached = std::stoul(JsonQuery("mkvmerge -J " + ours, "d['attachments'][0]['size']"));
  EXPECT_LT(attached, 40000u);

  // The reference: the same streams with the whole font, without the layout tables the reduction removes.
  const std::string whole = dir.Path("whole.ttf");
  Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + std::string(kDejaVu) +
        "'); [f.__delitem__(t) for t in ('GSUB', 'GPOS', 'GDEF', 'JSTF') if t in f]; f.save('" + whole + "')\"");
  ExpectDrawnAsWithTheWholeFont(dir, ours, video, script, whole);
}

// A symbol font maps its characters from U+F020 on; a renderer finds them there only through the (3,0) cmap.
TEST(SubtitleFont, AReducedSymbolFontDrawsWhatTheWholeFontDraws) {
  TempDir dir;
  const std::string video = Ffmpeg("font-video.264", TestPicture(4, "320x240") + "-c:v libx264 -f h264");
  const std::string font = SymbolFont(kDejaVu, "Qva Symbol");
  std::string text = kScript;
  text.replace(text.find("DejaVu Sans"), 11, "Qva Symbol");
  text.erase(text.find("Dialogue"));
  text += "Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,Hello W\xc3\xb6rld \xc2\xb1\xc2\xa7\n";
  const std::string script = dir.Write("symbol.ass", text);
  const std::string ours = dir.Path("ours.mkv");
  MuxResult mux = MuxFiles(2, ours, {{video}, {script, "eng", "", font}});
  ASSERT_TRUE(mux.ok) << (mux.errors.empty() ? "" : mux.errors[0]);
  EXPECT_TRUE(mux.warnings.empty());
  EXPECT_LT(std::stoul(JsonQuery("mkvmerge -J " + ours, "d['attachments'][0]['size']")), 20000u);
  ExpectDrawnAsWithTheWholeFont(dir, ours, video, script, font);
}

TEST(SubtitleFont, AFontThatCannotBeReducedIsLeftOutWithAWarning) {
  TempDir dir;
  const std::string video = Ffmpeg("font-video.264", TestPicture(4, "320x240") + "-c:v libx264 -f h264");
  const std::string script = dir.Write("script.ass", kScript);
  const std::string junk = dir.Write("junk.ttf", Noise(5000));
  const std::string out = dir.Path("out.mkv");
  MuxResult mux = MuxFiles(2, out, {{video}, {script, "eng", "", junk}});
  ASSERT_TRUE(mux.ok);
  ASSERT_EQ(mux.warnings.size(), 1u);
  EXPECT_EQ(mux.warnings[0], "Unable to create a font subset for the specified font.");
  EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "len(d.get('attachments', []))"), "0");
  EXPECT_EQ(ProbePackets(out, "-select_streams s").size(), 2u);

  // A size limit that only the first entries' characters meet: the font is attached, and the host is told.
  std::string alphabets = std::string(kScript).substr(0, std::string(kScript).find("Dialogue"));
  const char32_t firsts[] = {U'A', 0x410, 0x391, 0xC0, 0x100, 0x1E00};
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (char32_t c = firsts[i]; c < firsts[i] + 48; ++c) text += ToUtf8(std::u32string(1, c));
    alphabets += "Dialogue: 0,0:00:0" + std::to_string(i) + ".10,0:00:0" + std::to_string(i) + ".90,Default,,0,0,0,," +
                 text + "\n";
  }
  const std::string limited = dir.Path("limited.mkv");
  FileInput input{dir.Write("alphabets.ass", alphabets), "eng", "", kDejaVu};
  input.font_buffer_size = 30000;
  mux = MuxFiles(2, limited, {{video}, input});
  ASSERT_TRUE(mux.ok);
  ASSERT_EQ(mux.warnings.size(), 2u);
  EXPECT_TRUE(mux.warnings[0].starts_with("The font subset holds only the characters of the first "))
      << mux.warnings[0];
  // Of the six 0.8 s entries, those that ffprobe does not find in the file are said to be left out at the 4 s
  // video's end.
  const size_t written = ProbePackets(limited, "-select_streams s").size();
  ASSERT_LT(written, 6u);
  EXPECT_EQ(mux.warnings[1], LeftOutWarning(6 - written, 1, "subtitle", 0.8 * double(6 - written)));
  EXPECT_LE(std::stoul(JsonQuery("mkvmerge -J " + limited, "d['attachments'][0]['size']")), 30000u);
}

}  // namespace
}  // namespace qva::test
