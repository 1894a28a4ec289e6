#!/usr/bin/env bash
# Makes a three-second clip (H.264 video, AAC audio, SRT subtitles), muxes it into Matroska and AVI with the example
# muxer, and shows what each file holds as independent tools see it.
set -euo pipefail
cd "$(dirname "$0")/.."

muxer=build/release/examples/mux_files
[[ -x $muxer ]] || { echo "$muxer is missing: run make first" >&2; exit 1; }
out=build/demo
mkdir -p "$out"

ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 3 -c:v libx264 -preset veryfast -bsf:v h264_mp4toannexb \
  -f h264 "$out/clip.264"
ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -ac 2 -c:a aac -f adts "$out/clip.aac"
printf '1\n00:00:00,500 --> 00:00:02,000\nqvamux demo\n\n' >"$out/clip.srt"

"$muxer" "$out/clip.mkv" "$out/clip.264" "$out/clip.aac" "$out/clip.srt"
"$muxer" "$out/clip.avi" "$out/clip.264" "$out/clip.aac"
for file in "$out/clip.mkv" "$out/clip.avi"; do
  echo "== $file"
  ffprobe -v error -show_entries stream=index,codec_type,codec_name,duration:format=duration,size -of compact "$file"
done
mkvinfo --summary "$out/clip.mkv" | head -n 20
