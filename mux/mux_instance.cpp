// Instance initialisation, the output, titles with chapters, inputs with their names and fonts, and the end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "container/container_layer.h"
#include "mux/engine.h"
#include "mux/font_reduction.h"
#include "mux/text_convert.h"
#include "mux/ticks.h"

namespace qva::mux {
namespace {

constexpr int32_t kModuleIdOfChoice[] = {int32_t(ModuleId::kAvi1Write), int32_t(ModuleId::kAvi2Write),
                                         int32_t(ModuleId::kMkvWrite), int32_t(ModuleId::kMkvWrite)};

// Bytes copied from the host's per-type format record.
size_t FormatRecordSize(int32_t type) {
  if (type >= 2 && type <= 127) return sizeof(qva_video_format);
  if ((type >= 131 && type <= 198) || (type >= 201 && type <= 258)) return sizeof(qva_audio_format);
  if ((type >= 281 && type <= 284) || type == 291) return sizeof(qva_subtitle_format);
  if ((type >= 261 && type <= 280) || (type >= 285 && type <= 290) || (type >= 292 && type <= 511)) return 64;
  return 0;
}

// A text of the name set: UTF-16 as it is, 8-bit widened byte by byte.
bool CopyText(MuxInstance& instance, const void* source, bool utf16, HostText& out) {
  if (!source) return true;
  size_t length = utf16 ? Length16(source) : Length8(source);
  if (length == 0) return true;
  size_t bytes = length * 2;
  if (bytes > INT32_MAX - 2) return false;
  auto* text = static_cast<char16_t*>(instance.host.Allocate(bytes + 2));
  if (!text) return false;
  out.text = std::unique_ptr<char16_t, HostFree>(text, HostFree{&instance.host});
  out.bytes = int32_t(bytes);
  if (utf16) {
    std::memcpy(text, source, bytes);
  } else {
    const auto* narrow = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < length; ++i) text[i] = char16_t(narrow[i]);
  }
  text[length] = 0;
  return true;
}

// A file name as given: UTF-16, or 8-bit in the system code page.
std::u16string FileNameOf(const void* name, bool utf16) {
  if (utf16) return std::u16string(static_cast<const char16_t*>(name), Length16(name));
  return Utf8ToUtf16(std::string_view(static_cast<const char*>(name), Length8(name)));
}

struct OpenedFile {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  std::u16string name;
  int64_t size = 0;
};

// Opens a file for reading in byte mode and measures it; 1 after printing on failure.
int32_t MuxOpenInputFile(MuxInstance& instance, const void* name, bool utf16, OpenedFile& out) {
  try {
    out.name = FileNameOf(name, utf16);
  } catch (const std::bad_alloc&) {
    const size_t length = utf16 ? Length16(name) : Length8(name);
    const long long bytes = 2 * static_cast<long long>(length) + 2;  // UTF-16 with its terminator
    instance.host.Error("Unable to allocate %lld for a filename string", bytes);
    return 1;
  }
  std::string path = Utf16ToUtf8(out.name);
  out.file.reset(std::fopen(path.c_str(), "rb"));
  if (!out.file) {
    instance.host.Error("Unable to open the input file");
    return 1;
  }
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error || size > uint64_t(INT64_MAX)) {
    instance.host.Error("Unable to get the file size of the input file");
    out.file.reset();
    return 1;
  }
  out.size = int64_t(size);
  return 0;
}

InputKind KindOf(int32_t type, uint32_t name_flags) {
  if (type >= 2 && type <= 127) return InputKind::kVideo;
  if (type >= 131 && type <= 258) return InputKind::kAudio;
  if ((type >= 281 && type <= 284) || type == 291) return InputKind::kSubtitle;
  if (name_flags & QVA_KIND_VIDEO) return InputKind::kVideo;
  if (name_flags & QVA_KIND_AUDIO) return InputKind::kAudio;
  if (name_flags & QVA_KIND_SUBTITLE) return InputKind::kSubtitle;
  return InputKind::kNone;
}

// Reads the named font and keeps it (stream mode) or its reduction (file mode) for the attachment.
int32_t AttachFont(MuxInstance& instance, MuxStream& input) {
  const bool utf16 = input.settings.names.flags & QVA_FLAG_UTF16;
  OpenedFile font;
  if (MuxOpenInputFile(instance, input.settings.font_file, utf16, font)) return 1;
  input.font_name = font.name;
  if (font.size > int64_t(UINT32_MAX) - 1) {
    instance.host.Error("Unable to allocate %lld bytes for a font buffer", static_cast<long long>(font.size));
    return 1;
  }
  const auto font_size = uint32_t(font.size);
  HostBuffer bytes = HostBuffer::Allocate(instance.host, std::max<uint32_t>(font_size, 1));
  if (!bytes) {
    instance.host.Error("Unable to allocate %u bytes for a font buffer", font_size);
    return 1;
  }
  if (std::fread(bytes.data(), 1, font_size, font.file.get()) != font_size) {
    instance.host.Error("Unable to read %u bytes from font file", font_size);
    return 1;
  }
  font.file.reset();

  uint32_t capacity = input.settings.font_buffer_size ? input.settings.font_buffer_size : kDefaultFontSubsetSize;
  // In stream mode the whole font is attached: the buffer is made to fit it.
  if (!instance.file_mode) capacity = std::max(capacity, font_size);
  input.font_subset = HostBuffer::Allocate(instance.host, std::max<uint32_t>(capacity, 1));
  if (!input.font_subset) {
    instance.host.Error("Unable to allocate %u bytes for a font subset buffer", capacity);
    return 1;
  }
  if (!instance.file_mode) {
    std::memcpy(input.font_subset.data(), bytes.data(), font_size);
    input.font_subset_size = font_size;
  } else {
    FontReduction reduced =
        ReduceSubtitleFont(input.file_name.c_str(), bytes.data(), font_size, input.font_subset.data(), capacity);
    input.font_subset_size = std::min(reduced.size, capacity);
    input.font_out_a = reduced.first_time;
    input.font_out_b = reduced.last_time;
    if (reduced.partial)
      instance.host.Warning("The font subset holds only the characters of the first %u subtitle entries.",
                            reduced.covered);
  }
  if (input.font_subset_size == 0) {
    instance.host.Warning("Unable to create a font subset for the specified font.");
    input.font_subset.reset();
  }
  return 0;
}

// A cleared input, or null after printing why.
HostPtr<MuxStream> NewInput(MuxInstance& instance) {
  HostPtr<MuxStream> input(nullptr, HostDelete<MuxStream>{&instance.host});
  try {
    input = HostNew<MuxStream>(instance.host);
  } catch (const std::bad_alloc&) {  // the host gave the input's memory; its lists come from the process heap
    instance.host.Error("Unable to create an access unit list for input stream.");
    return input;
  }
  if (!input) instance.host.Error("Could not allocate %d bytes for a stream instance.", int(sizeof(MuxStream)));
  return input;
}

// The input's own copy of the settings, pointing at its own copies of the format record and the configuration.
void CopySettings(const qva_stream_settings& settings, MuxStream& input) {
  input.settings = settings;
  if (settings.format) {
    size_t size = FormatRecordSize(settings.stream_type);
    if (size) std::memcpy(input.format_copy, settings.format, size);
    input.settings.format = size ? input.format_copy : nullptr;
  }
  if (settings.config_size && settings.config) {
    input.config.assign(settings.config, settings.config + settings.config_size);
    input.settings.config = input.config.data();
  } else {
    input.settings.config = nullptr;
    input.settings.config_size = 0;
  }
}

// A video format record's frame duration that no engine clock can hold is not given, with a warning.
void KeepUsableFrameDuration(MuxInstance& instance, MuxStream& input) {
  if (!input.settings.format || !IsVideoType(input.settings.stream_type)) return;
  qva_video_format format;
  std::memcpy(&format, input.format_copy, sizeof format);
  if (format.frame_duration <= 0 ||
      HostFrameUsable(instance.host, "frame duration", uint64_t(format.frame_duration), kHundredNsPerSecond))
    return;
  format.frame_duration = 0;
  std::memcpy(input.format_copy, &format, sizeof format);
}

// Titles and inputs join until the container starts: it takes them then, so one added later could never be
// written. `what` names them in the message. True after printing why not.
bool AddingClosed(MuxInstance& instance, const char* what) {
  if (instance.finished) {
    instance.host.Error("Muxer has already been finished.");
    return true;
  }
  if (!instance.container_started) return false;
  instance.host.Error("%s cannot be added once the container has started.", what);
  return true;
}

}  // namespace

uint32_t MuxCheckModuleId(const HostCallbacks* report, const qva_m_settings* settings) {
  if (settings->module_id < 0 || settings->module_id > 3) {
    if (report) report->Error("Invalid module id (%d)", settings->module_id);
    return 0x95001;
  }
  return 0;
}

int32_t MuxInitInstance(MuxInstance& instance, const qva_m_settings& settings) {
  if (MuxCheckModuleId(&instance.host, &settings)) return 1;
  instance.settings = settings;
  instance.module_id = kModuleIdOfChoice[settings.module_id];
  if (L1_Init(nullptr) != 0) {
    instance.host.Error("Could not initialize container.");
    return 1;
  }
  return 0;
}

int32_t MuxOpenOutput(MuxInstance& instance, const qva_init_settings* init, bufstream_tt* output,
                      const void* file_name) {
  if (init) instance.init = *init;
  int32_t result;
  if (output) {
    instance.output = output;
    instance.file_mode = false;
    result = L1_CreateContainerOnStream(&instance.container, instance.module_id, output, nullptr);
  } else {
    const bool utf16 = init && (init->flags & QVA_FLAG_UTF16);
    instance.output_name = FileNameOf(file_name, utf16);
    instance.file_mode = true;
    result = L1_CreateContainer(&instance.container, instance.module_id, instance.output_name.c_str(), nullptr);
  }
  if (result != 0 || !instance.container) {
    instance.container = nullptr;
    instance.host.Error("Could not create container.");
    return 1;
  }
  instance.initialised = true;
  instance.last_progress = -1;
  instance.master_video_ended = false;
  return 0;
}

int32_t MuxCopyNameSet(MuxInstance& instance, const qva_name_set& names, MuxNameSet& out) {
  out = MuxNameSet{};
  out.flags = names.flags;
  const bool utf16 = names.flags & QVA_FLAG_UTF16;
  if (!CopyText(instance, names.language, utf16, out.language) || !CopyText(instance, names.code2, utf16, out.code2) ||
      !CopyText(instance, names.code3, utf16, out.code3) || !CopyText(instance, names.name, utf16, out.name)) {
    instance.host.Error("Unable to allocate memory for a chapter names");
    out = MuxNameSet{};
    return 1;
  }
  return 0;
}

int32_t MuxCreateTitle(MuxInstance& instance, const qva_title_settings* settings) {
  if (!instance.initialised) {
    instance.host.Error("Muxer has not been initialized.");
    return -1;
  }
  if (AddingClosed(instance, "Titles")) return -1;
  if (instance.titles.size() >= kMaxTitles) {
    instance.host.Error("Maximum number of titles (%d) reached.", kMaxTitles);
    return -1;
  }
  HostPtr<MuxTitle> title = HostNew<MuxTitle>(instance.host);
  if (!title) {
    instance.host.Error("Could not allocate %d bytes for a title instance.", int(sizeof(MuxTitle)));
    return -1;
  }
  if (settings) title->settings = *settings;
  if (settings && settings->chapter_count >= 1 && settings->chapters) {
    try {
      title->chapters.reserve(size_t(settings->chapter_count));
    } catch (const std::exception&) {  // std::bad_alloc, or std::length_error beyond what a vector can hold
      instance.host.Error("Unable to create a chapter list.");
      return -1;
    }
    for (int32_t i = 0; i < settings->chapter_count; ++i) {
      const qva_chapter& entry = settings->chapters[i];
      MuxChapter chapter;
      chapter.entry = entry;
      qva_name_set names{};
      names.flags = entry.flags;
      names.language = entry.language;
      names.code2 = entry.code2;
      names.name = entry.name;
      if (MuxCopyNameSet(instance, names, chapter.names)) return -1;
      title->chapters.push_back(std::move(chapter));
    }
  }
  title->container_index = int32_t(instance.titles.size());
  instance.titles.push_back(std::move(title));
  return int32_t(instance.titles.size()) - 1;
}

int32_t MuxAddInput(MuxInstance& instance, const qva_stream_settings& settings, bufstream_tt* stream,
                    const void* file_name) {
  if (AddingClosed(instance, "Streams")) return 1;
  if (instance.titles.empty()) {
    qva_title_settings none{};
    if (MuxCreateTitle(instance, &none) < 0) return 1;
  }
  if (settings.title >= instance.titles.size() || !instance.titles[settings.title]) {
    instance.host.Error("Invalid title number.");
    return 1;
  }
  MuxTitle& title = *instance.titles[settings.title];
  if (title.inputs.size() >= kMaxInputsPerTitle) {
    instance.host.Error("Maximum number of streams (%d) reached.", kMaxInputsPerTitle);
    return 1;
  }
  HostPtr<MuxStream> input = NewInput(instance);
  if (!input) return 1;
  const int32_t type = settings.stream_type;
  CopySettings(settings, *input);
  KeepUsableFrameDuration(instance, *input);
  if (MuxCopyNameSet(instance, settings.names, input->names)) return 1;

  input->kind = KindOf(type, settings.names.flags);
  if (type == 281 || type == 291) {
    if (instance.file_mode) {
      instance.host.Error("QVSA and QVSB streams are not supported in file muxing mode.");
      return 1;
    }
    input->init.stream_type = uint32_t(type);
  } else if (type >= 282 && type <= 284) {
    // Text given with its type is recognised again from its first bytes in file mode, which also keeps the
    // SSA/ASS script header; the type settles nothing that the text does not show.
    if (!instance.file_mode) input->init.stream_type = uint32_t(type);
    if (instance.file_mode) input->settings.stream_type = 0;
  }
  input->instance = &instance;

  if (!stream) {
    OpenedFile opened;
    if (MuxOpenInputFile(instance, file_name, settings.names.flags & QVA_FLAG_UTF16, opened)) return 1;
    input->file = std::move(opened.file);
    input->file_name = std::move(opened.name);
    input->file_size = opened.size;
    input->file_remaining = opened.size;
    input->file_fifo = MuxFifo::Create(kFifoSize, kFifoReserve);
    if (!input->file_fifo) {
      instance.host.Error("Unable to create a file fifo");
      return 1;
    }
    stream = input->file_fifo->reader();
  }
  // Unless the input is kept, the host's slots are put back when it is freed: a failed add leaves the host's stream
  // as it was.
  input->hook.Install(*stream, *input);
  input->max_acquire = stream->max_acquire ? stream->max_acquire(stream) : 0;

  if (input->is_subtitle() && settings.font_file) {
    if (AttachFont(instance, *input)) return 1;
  }
  input->title_index = title.container_index;
  input->position = int32_t(title.inputs.size());
  MuxStream& added = *input;
  title.inputs.push_back(std::move(input));
  added.hook.Keep();
  return 0;
}

namespace {

// Every message in flight on the inputs returns, and every later one is refused, before the end touches what they
// use. No lock is held meanwhile: a message in flight may be waiting for the instance lock.
void CloseInputHooks(MuxInstance& instance) {
  for (auto& title : instance.titles)
    for (auto& input : title->inputs) input->hook.Close();
}

}  // namespace

int32_t MuxFinish(MuxInstance& instance, bool abort) {
  CloseInputHooks(instance);
  int32_t result = 0;
  if (instance.container) {
    if (!abort) {
      std::lock_guard guard(instance.lock);
      for (auto& title : instance.titles)
        for (auto& input : title->inputs)
          if (input->state == InputState::kLive && !instance.failed) {
            // After a stop the files were not read to their ends.
            if (instance.cancelled)
              MuxStopInputLocked(*input);
            else
              MuxEndInputLocked(instance, *input);
          }
      // Every input has ended: the writer pulls what is still announced and runs until every stream is finished.
      if (!instance.failed && instance.container_started) {
        const int32_t drained = MuxWriteBlocks(instance);
        if (drained == 0) instance.host.Error("Could not write every announced unit: the writer still waits for data.");
        if (drained != 2) instance.failed = true;
        if (drained == 2) MuxReportUnitsAfterVideo(instance);
      }
      if (instance.failed) {
        result = 1;  // the failure was reported where it happened
      } else if (!instance.container_started) {
        instance.host.Error(instance.titles.empty() ? "No input was added." : "An input never became ready.");
        result = 1;
      }
    }
    // Titles reach the container when it starts: a container that never started has none to finish.
    if (instance.container_started && L1_FinishTitle(instance.container) != 0) {
      instance.host.Error("Could not finish title.");
      result = 1;
    }
    if (L1_CloseContainer(instance.container) != 0) {
      instance.host.Error("Could not close container.");
      result = 1;
    }
    instance.container = nullptr;
  }
  instance.block_buffer.reset();
  instance.video.clear();
  instance.audio.clear();
  instance.subtitle.clear();
  instance.titles.clear();
  instance.file_mode = false;
  if (instance.initialised) instance.finished = true;
  return result;
}

}  // namespace qva::mux
