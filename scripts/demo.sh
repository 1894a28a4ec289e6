#!/usr/bin/env bash
# Makes a short clip (H.264 video with B pictures, AAC audio, SRT and ASS subtitles, a TrueType font), muxes it into
# Matroska with chapters, names and languages, and an MPEG-4 Part 2 clip with MP3 into AVI, with the example muxer;
# then shows what each file holds as independent tools see it.
set -euo pipefail
cd "$(dirname "$0")/.."

muxer=build/release/examples/mux_files
[[ -x $muxer ]] || { echo "$muxer is missing: run make first" >&2; exit 1; }
out=build/demo
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -c:v libx264 -preset veryfast -f h264 "$out/clip.264"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -c:v mpeg4 -bf 2 -f m4v "$out/clip.m4v"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 5 -ac 2 -c:a aac -f adts "$out/clip.aac"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 5 -ac 2 -c:a libmp3lame "$out/clip.mp3"
printf '1\n00:00:00,500 --> 00:00:02,000\nqvamux demo\n\n2\n00:00:02,500 --> 00:00:04,500\nSecond cue\n' \
  >"$out/clip.srt"
cat >"$out/clip.ass" <<'SCRIPT'
[Script Info]
ScriptType: v4.00+

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour
Style: Default,DejaVu Sans,28,&H00FFFFFF

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Grüße aus qvamux
SCRIPT

"$muxer" -o "$out/clip.mkv" --chapter 0=Opening --chapter 2.5=Second \
  --lang eng --name Picture "$out/clip.264" --lang eng --name Tone "$out/clip.aac" \
  --lang eng --name Cues "$out/clip.srt" --lang ger --name Greeting --font "$font" "$out/clip.ass"
echo "(the MPEG-4 Part 2 clip's headers give no frame rate: the muxer warns that it assumes one)"
"$muxer" --format avi2 -o "$out/clip.avi" "$out/clip.m4v" "$out/clip.mp3"

echo "(ffprobe calls the AVI's video \"unknown\": it is MPEG-4 Part 2 under the code QV50, which ffmpeg decodes below)"
for file in "$out/clip.mkv" "$out/clip.avi"; do
  echo "== $file"
  ffprobe -v error -show_entries stream=index,codec_type,codec_name,duration:format=duration,size -of compact "$file"
done
echo "== $out/clip.mkv as mkvmerge sees it"
mkvmerge -J "$out/clip.mkv" | python3 -c '
import json, sys
d = json.load(sys.stdin)
for t in d["tracks"]:
    p = t["properties"]
    print("track %d: %-7s %-22s lang %-4s name %s" % (t["id"], t["type"], t["codec"], p.get("language"), p.get("track_name")))
for c in d["chapters"]:
    print("chapters: %d entries" % c["num_entries"])
for a in d["attachments"]:
    print("attachment: %s (%s, %d bytes)" % (a["file_name"], a["content_type"], a["size"]))
'
echo "== decoding"
ffmpeg -v error -i "$out/clip.mkv" -f null - && echo "$out/clip.mkv decodes without an error"
# The AVI's MPEG-4 Part 2 video carries the family's code "QV50": ffmpeg is told which decoder to use.
ffmpeg -v error -c:v mpeg4 -i "$out/clip.avi" -f null - && echo "$out/clip.avi decodes without an error"
