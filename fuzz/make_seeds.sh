#!/usr/bin/env bash
# Makes the fuzzers' seed corpora in FOLDER/<fuzzer>/. Each seed is one choice byte (the fuzzer's first byte:
# container, module, file kind or subset format) and a small file made by ffmpeg, fontTools or written here; the
# container readers and the schema parser take the file alone.
# Usage: make_seeds.sh FOLDER   (once per version of this script: an existing folder is kept)
set -euo pipefail
folder=$1
# The marker names this script's version, so that an edited script makes the seeds again.
marker=$folder/.complete-$(sha1sum "$0" | cut -c1-12)
[[ -e $marker ]] && exit 0
rm -rf "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

picture="-f lavfi -i testsrc2=size=176x144:rate=25:duration=0.4"
tone="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 -ac 2"
make() {  # make NAME FFMPEG-ARGUMENTS...: one small file in the work folder
  local name=$1
  shift
  ffmpeg -v error -nostdin -y "$@" "$work/$name"
}
make h264 $picture -c:v libx264 -preset ultrafast -bf 2 -g 5 -f h264
make hevc $picture -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=5 -f hevc
make mpeg4 $picture -c:v mpeg4 -bf 1 -g 5 -f m4v
make mpeg2 $picture -c:v mpeg2video -bf 1 -g 5 -f mpeg2video
make ps $picture $tone -c:v mpeg2video -c:a mp2 -f vob
make ac3 $tone -c:a ac3 -b:a 192k -f ac3
make mp2 $tone -c:a mp2 -f mp2
make mp3 $tone -c:a libmp3lame -f mp3
make aac $tone -c:a aac -f adts
make dts $tone -strict -2 -c:a dca -f dts
printf '1\n00:00:00,100 --> 00:00:00,300\nA cue\n' >"$work/cue.srt"
make ffmpeg.avi $picture $tone -c:v mpeg4 -c:a libmp3lame -f avi
make ffmpeg-ac3.avi $picture $tone -c:v mpeg4 -c:a ac3 -f avi
make ffmpeg.mkv $picture $tone -c:v libx264 -preset ultrafast -c:a ac3 -f matroska
mkvmerge -q -o "$work/mkvmerge.mkv" "$work/hevc" "$work/aac" "$work/cue.srt" || (($? == 1))

# seed FUZZER CHOICE FILE: the choice byte, then the file.
seed() {
  mkdir -p "$folder/$1"
  { printf "\\x$(printf %02x "$2")"; cat "$3"; } >"$folder/$1/$(basename "$3")-$2"
}

choice=0
for file in h264 hevc mpeg4 mpeg2 ps ac3 mp2 mp3 aac dts; do
  seed mux_one_input $((choice++ % 3)) "$work/$file"  # Matroska, AVI 2.0, AVI 1.0 in turn
done
for file in h264 hevc mpeg4 mpeg2 ps ac3 mp2 mp3 aac dts; do
  seed mux_stream_input $((choice++ % 18)) "$work/$file"  # each container, pieces of several sizes
done
for file in h264 hevc mpeg4 mpeg2 ac3 mp2 mp3 aac dts; do
  seed parser_feed $((choice++ % 8)) "$work/$file"  # pieces of several sizes
done
seed parser_feed 32 "$work/ps"  # 4096-byte pieces of a program stream
seed elementary_read 0 "$work/h264"
seed elementary_read 1 "$work/ac3"
seed elementary_read 2 "$work/mp2"
seed elementary_read 2 "$work/mp3"

# The container readers take the whole file (no choice byte).
for file in ffmpeg.avi ffmpeg-ac3.avi; do mkdir -p "$folder/avi_read" && cp "$work/$file" "$folder/avi_read/"; done
for file in ffmpeg.mkv mkvmerge.mkv; do mkdir -p "$folder/mkv_read" && cp "$work/$file" "$folder/mkv_read/"; done

printf '1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>First</i> line\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n<b>Second</b>\r\n<font color="#ff0000">line two</font>\r\n\r\n' >"$work/cues.srt"
cat >"$work/cues.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 384
PlayResY: 288

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,20,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,{\i1}First{\i0} line\NSecond line
Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\pos(100,100)\c&H0000FF&}Placed
ASS
sed -e 's/ScriptType: v4.00+/ScriptType: v4.00/' -e 's/V4+ Styles/V4 Styles/' "$work/cues.ass" >"$work/cues.ssa"
seed subtitle_read 0 "$work/cues.srt"
seed subtitle_read 128 "$work/cues.srt"
seed subtitle_read 1 "$work/cues.ass"
seed subtitle_read 129 "$work/cues.ass"
seed subtitle_read 2 "$work/cues.ssa"

# Small TrueType fonts: a few characters of the installed ones, with and without their layout tables.
subset() {  # subset NAME FONT [OPTIONS...]
  local name=$1 font=$2
  shift 2
  # The interpreter of the Debian package python3-fonttools.
  /usr/bin/python3 -m fontTools.subset "$font" --text="Hello, world! é中" --output-file="$work/$name" "$@"
}
subset sans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --layout-features='*'
subset sans-bare.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --no-hinting --layout-features=
subset serif.ttf /usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf
for format in 0 1 2 8 17; do seed font_subset $format "$work/sans.ttf"; done
seed font_subset 0 "$work/sans-bare.ttf"
seed font_subset 9 "$work/serif.ttf"

# The built-in element definitions (the text between the raw string's delimiters) and small variants of them.
mkdir -p "$folder/schema_parse"
schemas=$folder/schema_parse
sed -n '/uR"(/,/^)";/p' "$(dirname "$0")/../mkv/ebml/schema_text.cpp" | sed -e '1s/.*uR"(//' -e '$d' >"$schemas/builtin.edtd"
sed -e 's/MaxBlockAdditionId := e9 uint;/MaxBlockAdditionId := e9 uint [ def:0; ]/' \
  -e 's/bool := uint \[ range:0..1; \]/bool := uint [ range:0..1; ] flag := bool;/' "$schemas/builtin.edtd" >"$schemas/defaults.edtd"
cat >"$schemas/small.edtd" <<'EDTD'
declare header { DocType := "test"; EBMLVersion := 1; }
define types { bool := uint [ range:0..1; ] name := string [ range:32..126; ] }
define elements {
  EBML := 1a45dfa3 container [ card:+; ] {
    EBMLVersion := 4286 uint [ def:1; card:1; ]
    DocType := 4282 name [ def:"test"; ]
    Salt := 42aa binary [ def:0x00ff; size:2; ]
  }
  /* globals */
  Void := ec binary [ level:1..; card:*; ]
  Top := 18538067 container [ card:*; ordered:yes; ] {
    Flag := 81 bool [ def:0; ]
    Gain := 82 float [ range:>0.0,<=2.5e1; def:1.0; ]
    Offset := 83 int [ range:..5,7..; def:-3; ]
    When := 84 date [ def:0; ]
    Leaf := 85 container [ card:*; parent:top; ] { %children; Depth := 86 uint [ size:1..8; ] }
  }
}
EDTD

touch "$marker"
