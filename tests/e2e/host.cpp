/*
 * Stands in for an application that drives the muxer library: it hands over callbacks and runs
 * whole mux jobs. Lookup gives the library its callbacks by name, and New passes the Host as their
 * context, so messages, progress and allocation counts end up in that object. MuxFiles lets the
 * library open the inputs by path, while MuxStreams feeds their bytes from threads. Both stop
 * setting up at the first failing step, then call qvaMuxDone, qvaMuxFree and copy the messages
 * last.
 */
#include "tests/e2e/host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "tests/support/host_stream.h"

namespace qva::test {
namespace {

Host& Of(void* context) { return *static_cast<Host*>(context); }

void* Allocate(void* context, uint32_t size) {
  Host& host = Of(context);
  // Counts the call even when it fails: with fail_at 2 the third call returns null and later ones
  // succeed again. The default -1 never matches, as the count starts at 0.
  if (host.allocations++ == host.fail_at) return nullptr;
  // A request for 0 bytes gets 1, so null here means only that allocation failed.
  void* p = std::malloc(size ? size : 1);
  if (p) ++host.live;
  return p;
}

void Free(void* context, void* p) {
  // Null was never counted in `live`, so it must return before the decrement.
  if (!p) return;
  --Of(context).live;
  std::free(p);
}

__attribute__((format(printf, 1, 0))) std::string Format(const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

__attribute__((format(printf, 2, 3))) void Error(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Of(context).errors.push_back(Format(format, args));
  va_end(args);
}

__attribute__((format(printf, 2, 3))) void Warning(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Of(context).warnings.push_back(Format(format, args));
  va_end(args);
}

void Progress(void* context, int32_t percent, const char*, ...) { Of(context).progress.push_back(percent); }

int32_t Yield(void* context) {
  Host& host = Of(context);
  // With yield_after 2 the first two calls return 0 and the third and later return 1. While it is
  // negative, `yields` does not advance.
  return host.yield_after >= 0 && host.yields++ >= host.yield_after;
}

// Widens each byte to one code unit, so the text must be ASCII.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The result points into `input`, which must outlive its use. An explicit kind wins over the file
// extension.
qva_stream_settings SettingsOf(const FileInput& input) {
  qva_stream_settings stream{};
  const bool subtitle = input.path.size() > 4 &&
                        (input.path.ends_with(".srt") || input.path.ends_with(".ssa") || input.path.ends_with(".ass"));
  stream.names.flags = input.kind ? input.kind : subtitle ? QVA_KIND_SUBTITLE : 0;
  stream.names.language = input.language.empty() ? nullptr : input.language.c_str();
  stream.names.name = input.name.empty() ? nullptr : input.name.c_str();
  stream.font_file = input.font.empty() ? nullptr : input.font.c_str();
  stream.font_buffer_size = input.font_buffer_size;
  return stream;
}

}  // namespace

Host::Host() = default;
Host::~Host() = default;

void* Host::Lookup(void*, const char* name) {
  const std::string_view n = name;
  if (n == "malloc_ex") return reinterpret_cast<void*>(&Allocate);
  if (n == "free_ex") return reinterpret_cast<void*>(&Free);
  if (n == "err_printf_ex") return reinterpret_cast<void*>(&Error);
  if (n == "wrn_printf_ex") return reinterpret_cast<void*>(&Warning);
  if (n == "prg_printf_ex") return reinterpret_cast<void*>(&Progress);
  if (n == "yield_ex") return reinterpret_cast<void*>(&Yield);
  return nullptr;
}

qva_mux_tt* Host::New(int32_t choice) {
  qva_m_settings settings{};
  settings.module_id = choice;
  return qvaMuxNewEx(Lookup, this, &settings);
}

// For 1 unit of input 2, kind "audio", at 0.5 s: "The video ends before 1 unit of input 2 (audio),
// 0.500 s: it is left out."
std::string LeftOutWarning(size_t units, int index, const std::string& kind, double seconds) {
  char text[256];
  std::snprintf(text, sizeof text, "The video ends before %zu %s of input %d (%s), %.3f s: %s left out.", units,
                units == 1 ? "unit" : "units", index, kind.c_str(), seconds, units == 1 ? "it is" : "they are");
  return text;
}

std::string Host::AllErrors() const {
  std::string all;
  for (const std::string& e : errors) all += e + "\n";
  return all;
}

MuxResult MuxFiles(int32_t choice, const std::string& output, const std::vector<FileInput>& inputs,
                   const std::vector<std::pair<double, std::string>>& chapters, Host* given) {
  Host own;
  Host& host = given ? *given : own;
  MuxResult result;
  qva_mux_tt* mux = host.New(choice);
  if (!mux) {
    result.errors = host.errors;
    return result;
  }
  bool ok = qvaMuxInitFile(mux, nullptr, output.c_str()) == 0;
  std::vector<std::u16string> names;
  std::vector<qva_chapter> entries(chapters.size());
  // All names are stored before any c_str() is taken below, since a growing vector moves its
  // strings and would leave earlier pointers dangling.
  for (const auto& chapter : chapters) names.push_back(Utf16(chapter.second));
  for (size_t i = 0; i < chapters.size(); ++i) {
    entries[i].flags = QVA_FLAG_UTF16;
    // Seconds to 100-ns units: 1.5 becomes 15,000,000.
    entries[i].start_time = int64_t(chapters[i].first * 1e7);
    entries[i].language = u"eng";
    entries[i].name = names[i].c_str();
  }
  if (ok && !chapters.empty()) {
    qva_title_settings title{};
    title.chapter_count = int32_t(entries.size());
    title.chapters = entries.data();
    ok = qvaMuxAddTitle(mux, &title) == 0;
  }
  for (const FileInput& input : inputs) {
    if (!ok) break;
    const qva_stream_settings stream = SettingsOf(input);
    ok = qvaMuxAddFile(mux, &stream, input.path.c_str()) == 0;
  }
  if (ok) ok = qvaMuxFileMux(mux) == 0;
  // Runs after a failure too, passing 1; a nonzero answer turns success into failure.
  if (qvaMuxDone(mux, ok ? 0 : 1) != 0) ok = false;
  qvaMuxFree(mux);
  result.ok = ok;
  result.errors = host.errors;
  result.warnings = host.warnings;
  return result;
}

MuxResult MuxStreams(int32_t choice, const std::string& output, const std::vector<FileInput>& inputs, size_t piece,
                     bool one_after_another) {
  Host host;
  MuxResult result;
  FileHostStream sink(output);
  if (!sink.is_open()) return result;
  qva_mux_tt* mux = host.New(choice);
  bool ok = mux && qvaMuxInitStream(mux, nullptr, sink.stream()) == 0;
  // The library is given pointers into these elements, so the container must not change size while
  // the instance lives.
  std::deque<QueuedHostInput> streams(inputs.size());
  for (size_t i = 0; i < inputs.size() && ok; ++i) {
    const qva_stream_settings settings = SettingsOf(inputs[i]);
    ok = qvaMuxAddStream(mux, &settings, streams[i].stream()) == 0;
  }
  if (ok) {
    std::vector<std::thread> feeders;
    // One char per thread lets each write its own element; packed bools would share bytes and
    // race. An input that cannot be opened leaves its 0, which fails the result.
    std::vector<char> fed(inputs.size(), 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
      // `i` is captured by value because the loop goes on changing it while the thread runs.
      feeders.emplace_back([&, i] {
        QueuedHostInput& input = streams[i];
        std::FILE* file = std::fopen(inputs[i].path.c_str(), "rb");
        if (!file) return;
        // `piece` must be above 0, or the loop reads nothing and the input ends empty.
        std::vector<uint8_t> buffer(piece);
        bool good = true;
        while (size_t count = std::fread(buffer.data(), 1, buffer.size(), file)) {
          qva_au_info unit{};
          unit.size = uint32_t(count);
          unit.time = -1;
          if (!input.Push(ByteView(buffer.data(), count), BSMSG_AU_INFO, &unit, sizeof unit)) {
            good = false;
            break;
          }
        }
        std::fclose(file);
        if (!input.Send(BSMSG_END_OF_STREAM)) good = false;
        fed[i] = good;
      });
      if (one_after_another) feeders.back().join();
    }
    // Threads already joined in the loop above are skipped, as joining twice throws.
    for (auto& feeder : feeders)
      if (feeder.joinable()) feeder.join();
    for (char each : fed) ok = ok && each;
  }
  if (mux && qvaMuxDone(mux, ok ? 0 : 1) != 0) ok = false;
  qvaMuxFree(mux);
  sink.Close();
  result.ok = ok;
  result.errors = host.errors;
  result.warnings = host.warnings;
  return result;
}

}  // namespace qva::test
