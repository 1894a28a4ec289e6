// Test media for the reader: one ffmpeg source with H.264 (B pictures), AC-3 and SRT, and what other muxers make
// of it.
#pragma once

#include <string>

namespace qva::test {

std::string SubtitleFile();
// ffmpeg's Matroska file with video, audio and subtitles.
std::string FfmpegAvs();
// mkvmerge's remux of it with extra options ("--disable-lacing").
std::string Mkvmerge(const std::string& name, const std::string& options, const std::string& input = "");
// Our writer's file of the same packets (video, audio, subtitles), written through its function table.
std::string OurAvs();

}  // namespace qva::test
