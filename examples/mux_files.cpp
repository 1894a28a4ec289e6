// mux_files: muxes files into one AVI or Matroska file through the library's file mode.
//
//   mux_files [--format avi1|avi2|mkv] -o OUT [--chapter SECONDS=NAME]... [[--lang L] [--name N] [--font F] INPUT]...
//
// Each input's format is found by the library; a name ending in .srt, .ssa or .ass is a subtitle input. The
// options before an input apply to it. Progress goes to a terminal, the library's messages to stderr; Ctrl-C
// stops. Exit status: 0 success, 1 failure, 2 bad usage.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mux/qva_mux.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
bool progress_on_terminal = false;

void OnInterrupt(int) { stop_requested = 1; }

__attribute__((format(printf, 2, 0))) void PrintLine(const char* prefix, const char* format, va_list args) {
  if (progress_on_terminal) std::fputs("\r\033[K", stderr);
  std::fputs(prefix, stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

__attribute__((format(printf, 1, 2))) void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine("error: ", format, args);
  va_end(args);
}

__attribute__((format(printf, 1, 2))) void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintLine("warning: ", format, args);
  va_end(args);
}

void Progress(int32_t percent, const char*, ...) {
  if (progress_on_terminal) std::fprintf(stderr, "\rMultiplexing: %3d%%", percent);
}

int32_t Yield() { return stop_requested; }

void* Lookup(const char* name) {
  const std::string_view n = name;
  if (n == "err_printf") return reinterpret_cast<void*>(&Error);
  if (n == "wrn_printf") return reinterpret_cast<void*>(&Warning);
  if (n == "prg_printf") return reinterpret_cast<void*>(&Progress);
  if (n == "yield") return reinterpret_cast<void*>(&Yield);
  return nullptr;  // the library's heap and a silent information channel
}

// The library takes UTF-16 texts (and 8-bit ones widened byte by byte); command lines are UTF-8.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t code = extra ? lead & (0x3F >> extra) : lead;
    if (i + extra >= text.size()) {
      code = 0xFFFD;  // cut short
      i = text.size();
    } else {
      for (size_t k = 1; k <= extra; ++k) code = code << 6 | (text[i + k] & 0x3F);
      i += extra + 1;
    }
    if (code >= 0x10000) {
      out += char16_t(0xD800 + ((code - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += char16_t(code);
    }
  }
  return out;
}

struct Input {
  std::string path;
  std::u16string path16, language, name, font;
};

struct Chapter {
  int64_t start = 0;
  std::u16string name;
};

int Usage(const char* message) {
  if (message) std::fprintf(stderr, "mux_files: %s\n", message);
  std::fputs(
      "usage: mux_files [--format avi1|avi2|mkv] -o OUT [--chapter SECONDS=NAME]...\n"
      "                 [[--lang L] [--name N] [--font F] INPUT]...\n"
      "Muxes video, audio and subtitle files (SRT, SSA, ASS) into one AVI or Matroska file.\n"
      "  --format F        avi1 (AVI 1.0), avi2 (OpenDML) or mkv (Matroska, the default)\n"
      "  -o OUT            the output file\n"
      "  --chapter S=NAME  a chapter starting S seconds into the file\n"
      "  --lang L          the next input's language (for example eng)\n"
      "  --name N          the next input's track name (Matroska)\n"
      "  --font F          a TrueType font for the next input, an SSA or ASS file (Matroska)\n",
      message ? stderr : stdout);
  return message ? 2 : 0;
}

bool IsSubtitleName(const std::string& path) {
  std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ending == ".srt" || ending == ".ssa" || ending == ".ass";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

// Everything the command line asks for.
struct CommandLine {
  int32_t format = QVA_CONTAINER_MKV;
  std::string output;
  std::vector<Chapter> chapters;
  std::vector<Input> inputs;
};

bool TakesValue(const std::string& arg) {
  return arg == "--format" || arg == "-o" || arg == "--chapter" || arg == "--lang" || arg == "--name" ||
         arg == "--font";
}

// One option with its value; `next` collects the settings of the input that follows. An exit code on bad usage.
std::optional<int> TakeOption(const std::string& arg, const std::string& v, CommandLine& line, Input& next) {
  if (arg == "--format") {
    if (v == "avi1")
      line.format = QVA_CONTAINER_AVI1;
    else if (v == "avi2")
      line.format = QVA_CONTAINER_AVI2;
    else if (v == "mkv")
      line.format = QVA_CONTAINER_MKV;
    else
      return Usage("the format is avi1, avi2 or mkv");
  } else if (arg == "-o") {
    line.output = v;
  } else if (arg == "--chapter") {
    size_t equals = v.find('=');
    char* end = nullptr;
    double seconds = equals == std::string::npos ? -1 : std::strtod(v.substr(0, equals).c_str(), &end);
    if (equals == std::string::npos || !(seconds >= 0) || seconds > 1e9) return Usage("a chapter is SECONDS=NAME");
    line.chapters.push_back({std::llround(seconds * 1e7), Utf16(v.substr(equals + 1))});
  } else if (arg == "--lang") {
    next.language = Utf16(v);
  } else if (arg == "--name") {
    next.name = Utf16(v);
  } else {
    next.font = Utf16(v);
  }
  return std::nullopt;
}

// The whole command line, checked. An exit code when the program should stop here (help, bad usage).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& line) {
  Input next;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (TakesValue(arg)) {
      if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
      if (std::optional<int> stop = TakeOption(arg, argv[++i], line, next)) return stop;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return Usage(("unknown option " + arg).c_str());
    next.path = arg;
    next.path16 = Utf16(arg);
    line.inputs.push_back(next);
    next = Input{};
  }
  if (line.output.empty()) return Usage("no output file (-o OUT)");
  if (line.inputs.empty()) return Usage("no input file");
  for (const Input& input : line.inputs) {
    if (SameFile(input.path, line.output)) {
      std::fprintf(stderr, "mux_files: the output %s is one of the inputs\n", line.output.c_str());
      return 2;
    }
  }
  std::sort(line.chapters.begin(), line.chapters.end(),
            [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
  return std::nullopt;
}

// The title with its chapters, each chapter ending where the next begins.
bool AddTitle(qva_mux_tt* mux, const std::vector<Chapter>& chapters) {
  std::vector<qva_chapter> entries(chapters.size());
  for (size_t i = 0; i < chapters.size(); ++i) {
    entries[i].flags = QVA_FLAG_UTF16;
    entries[i].start_time = chapters[i].start;
    entries[i].end_time = i + 1 < chapters.size() ? chapters[i + 1].start : 0;
    entries[i].name = chapters[i].name.c_str();
  }
  qva_title_settings title{};
  title.chapter_count = int32_t(entries.size());
  title.chapters = entries.empty() ? nullptr : entries.data();
  return qvaMuxAddTitle(mux, &title) == 0;
}

bool AddInput(qva_mux_tt* mux, const Input& input) {
  qva_stream_settings stream{};
  stream.names.flags = QVA_FLAG_UTF16 | (IsSubtitleName(input.path) ? QVA_KIND_SUBTITLE : 0);
  stream.names.language = input.language.empty() ? nullptr : input.language.c_str();
  stream.names.name = input.name.empty() ? nullptr : input.name.c_str();
  stream.font_file = input.font.empty() ? nullptr : input.font.c_str();
  return qvaMuxAddFile(mux, &stream, input.path16.c_str()) == 0;
}

// The library's calls for one file; true when it was written whole.
bool Mux(const CommandLine& line) {
  qva_m_settings settings{};
  settings.module_id = line.format;
  qva_mux_tt* mux = qvaMuxNew(Lookup, &settings);
  if (!mux) return false;
  qva_init_settings init{};
  init.flags = QVA_FLAG_UTF16;
  const std::u16string output16 = Utf16(line.output);
  bool ok = qvaMuxInitFile(mux, &init, output16.c_str()) == 0 && AddTitle(mux, line.chapters);
  for (const Input& input : line.inputs) ok = ok && AddInput(mux, input);
  if (ok) ok = qvaMuxFileMux(mux) == 0;
  if (progress_on_terminal) std::fputs("\r\033[K", stderr);
  if (stop_requested) std::fputs("mux_files: stopped\n", stderr);
  // After a failure or a stop, what was written is still finished as a readable file.
  if (qvaMuxDone(mux, ok ? 0 : 1) != 0) ok = false;
  qvaMuxFree(mux);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (std::optional<int> stop = ParseCommandLine(argc, argv, line)) return *stop;
  progress_on_terminal = isatty(STDERR_FILENO);
  std::signal(SIGINT, OnInterrupt);
  const bool ok = Mux(line);
  if (ok && progress_on_terminal) std::fprintf(stderr, "Wrote %s\n", line.output.c_str());
  return ok ? 0 : 1;
}
