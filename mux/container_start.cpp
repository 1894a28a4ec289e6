// Starting the container once every input is ready: the tool version, titles, streams with their formats, codec
// private data, names and font attachments, the interleaver, then the chapters.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "container/container_layer.h"
#include "container/query_ids.h"
#include "mux/engine.h"
#include "mux/version.h"

namespace qva::mux {
namespace {

// Inputs left out for want of a single unit are not waited for.
bool EveryInputReady(const MuxInstance& instance) {
  // A title is complete when its three stream lists together hold as many entries as it has inputs
  // to write: three inputs with one left out need two entries. A title without inputs passes with
  // 0 on both sides.
  for (const auto& title : instance.titles) {
    const auto written = size_t(std::ranges::count(title->inputs, false, &MuxStream::left_out));
    if (title->video.size() + title->audio.size() + title->other.size() != written) return false;
    for (const auto& input : title->inputs)
      if (!input->ready && !input->left_out) return false;
  }
  return true;
}

// Copies at most the field's characters; a text that fills the field has no terminator.
template <size_t N>
bool CopyField(char16_t (&field)[N], const HostText& text) {
  // False leaves the field untouched, which lets SendNames tell whether there is anything to send.
  if (!text.present()) return false;
  std::copy_n(text.get(), std::min(N, text.length()), field);
  return true;
}

// The value borrows the memory and does not own it, so the data has to outlive the query it is
// passed to.
QueryValue Buffer(const void* data, size_t size) {
  QueryValue value;
  value.type = uint8_t(QueryValueType::kBuffer);
  value.size = uint32_t(size);
  value.data.pointer = const_cast<void*>(data);
  return value;
}

void SendNames(MuxInstance& instance, const MuxStream& input, int32_t block_type, int32_t index) {
  const MuxNameSet& names = input.names;
  if (!names.any()) return;
  StreamNameProp prop;
  bool send = CopyField(prop.language, names.language);
  // AVI output takes the two code fields in place of the name; the language goes to both kinds of
  // output. The |= keeps every copy running even after one has succeeded, where || would skip the
  // rest.
  if (instance.avi_output()) {
    send |= CopyField(prop.code2, names.code2);
    send |= CopyField(prop.code3, names.code3);
  } else {
    send |= CopyField(prop.name, names.name);
  }
  if (!send) return;
  // Any block type other than video or audio is treated as a subtitle. The query's result is
  // dropped, so a name that is refused does not stop the start.
  const uint32_t qid = block_type == int32_t(BlockType::kVideo)   ? QVA_QID_SET_VID_STREAMNAME_PROP
                       : block_type == int32_t(BlockType::kAudio) ? QVA_QID_SET_AUD_STREAMNAME_PROP
                                                                  : QVA_QID_SET_SUB_STREAMNAME_PROP;
  QueryValue value = Buffer(&prop, sizeof prop);
  (void)L1_SetInfo(instance.container, qid, &value, index, nullptr);
}

// The attachment names the font by its file name alone: the host's folders stay on the host.
std::u16string_view LastComponent(const std::u16string& path) {
  // Both separators count, whatever the platform: "a\b/c.ttf" gives "c.ttf". The result is a view
  // into the path, which has to outlive it.
  size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string_view(path) : std::u16string_view(path).substr(slash + 1);
}

void SendFont(MuxInstance& instance, const MuxStream& input) {
  if (!input.font_subset || !input.font_subset_size) return;
  auto record = std::make_unique<AttachmentRecord>();
  std::u16string_view name = LastComponent(input.font_name);
  // Cut to one character less than the field, which leaves room for a terminator.
  std::copy_n(name.begin(), std::min(name.size(), std::size(record->file_name) - 1), record->file_name);
  std::u16string_view mime = u"application/x-truetype-font";
  std::copy(mime.begin(), mime.end(), record->mime_type);
  std::u16string_view description = u"true type font";
  std::copy(description.begin(), description.end(), record->description);
  record->data_size = input.font_subset_size;
  // Points into the input's own buffer; no copy of the font is made here.
  record->data = input.font_subset.data();
  record->start_time = input.font_out_a;
  record->end_time = input.font_out_b;
  QueryValue value = Buffer(record.get(), sizeof *record);
  QueryValue answer;
  (void)L1_SetInfo(instance.container, QVA_QID_SET_ATTACHMENT, &value, 0, &answer);
  QueryValue link;
  link.type = uint8_t(QueryValueType::kUInt64);
  link.size = 8;
  // The attachment query's answer identifies the attachment for the link, so the attachment has to
  // be sent first.
  link.data.u64 = answer.data.u64;
  (void)L1_SetInfo(instance.container, QVA_QID_SET_SUB_ATTACHMENT_LINK, &link, -1, nullptr);
}

// Adds one stream and then everything that belongs to it. The index counts streams of one kind
// within a title, and the later queries use it to address the stream, so L1_AddStream comes first.
// Returns 1 after reporting an error to the host. Only a refused stream or refused codec private
// data counts as a failure; names and fonts do not.
int32_t MuxAddStreamToContainer(MuxInstance& instance, MuxStream& input, int32_t block_type, int32_t index) {
  const void* format = block_type == int32_t(BlockType::kVideo)   ? static_cast<const void*>(&input.video)
                       : block_type == int32_t(BlockType::kAudio) ? static_cast<const void*>(&input.audio)
                                                                  : static_cast<const void*>(&input.subtitle);
  if (int32_t result = L1_AddStream(instance.container, block_type, format)) {
    instance.host.Error("Could not add stream %d to title, error %d.", index, result);
    return 1;
  }
  if (!input.config.empty()) {
    const uint32_t qid = block_type == int32_t(BlockType::kVideo)   ? QVA_QID_VIDEO_CODEC_PRIVATE_DATA
                         : block_type == int32_t(BlockType::kAudio) ? QVA_QID_AUDIO_CODEC_PRIVATE_DATA
                                                                    : QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA;
    QueryValue value = Buffer(input.config.data(), input.config.size());
    if (int32_t result = L1_SetInfo(instance.container, qid, &value, index, nullptr)) {
      instance.host.Error("Could not set decoder config data for stream %d, error %d.", index, result);
      return 1;
    }
  }
  SendNames(instance, input, block_type, index);
  SendFont(instance, input);
  return 0;
}

int32_t SelectTitle(MuxInstance& instance, int32_t index) {
  if (int32_t result = L1_SelectTitle(instance.container, index)) {
    instance.host.Error("Could not select title %d, error %d.", index, result);
    return 1;
  }
  return 0;
}

// Writes to whichever title is selected in the container, so the caller selects one first. Each
// call opens its own chapter list, and chapter indices start again at 0.
void SendChapters(MuxInstance& instance, const MuxTitle& title) {
  QueryValue begin;
  begin.type = uint8_t(QueryValueType::kFlagOrRecord);
  begin.size = 1;
  begin.data.flag = 1;
  (void)L1_SetInfo(instance.container, QVA_QID_CHAPTERS_BEGIN, &begin, 0, nullptr);
  for (size_t j = 0; j < title.chapters.size(); ++j) {
    const MuxChapter& chapter = title.chapters[j];
    const auto index = int32_t(j);
    QueryValue time;
    time.type = uint8_t(QueryValueType::kInt64);
    time.size = 8;
    time.data.i64 = chapter.entry.start_time;
    (void)L1_SetInfo(instance.container, QVA_QID_CHAPTERS_CHAPTER_STARTTIME, &time, index, nullptr);
    // An end at or before the start is not sent. The comparison is unsigned, so an end of -1
    // counts as the largest value and does go out.
    if (uint64_t(chapter.entry.end_time) > uint64_t(chapter.entry.start_time)) {
      time.data.i64 = chapter.entry.end_time;
      (void)L1_SetInfo(instance.container, QVA_QID_CHAPTERS_CHAPTER_ENDTIME, &time, index, nullptr);
    }
    if (chapter.names.language.present() || chapter.names.name.present()) {
      // Holds pointers to the chapter's own texts, valid for the query below.
      ChapterDisplayInfo display{chapter.names.language.get(), nullptr, chapter.names.name.get()};
      QueryValue value = Buffer(&display, sizeof display);
      (void)L1_SetInfo(instance.container, QVA_QID_CHAPTERS_CHAPTER_NAME, &value, index, nullptr);
    }
  }
}

// The container layer writes through the interleaver of its current title: all inputs must share one title.
int32_t TitleOfInputs(MuxInstance& instance) {
  // Returns the title's index, -1 when no title has an input to write, or -2 after reporting that
  // several have.
  int32_t found = -1;
  for (size_t i = 0; i < instance.titles.size(); ++i) {
    // all_of is true for an empty list, so titles without inputs are passed over along with those
    // whose inputs are all left out.
    if (std::ranges::all_of(instance.titles[i]->inputs, &MuxStream::left_out)) continue;
    if (found >= 0) {
      instance.host.Error("Inputs in more than one title are not supported; put every input in one title.");
      return -2;
    }
    found = int32_t(i);
  }
  return found;
}

}  // namespace

// Can be called repeatedly: it returns 0 without doing anything until every input is ready, and
// again once the container has started. So 0 does not tell that the start has happened;
// container_started does. 1 means a failure that has been reported to the host.
int32_t MuxStartContainer(MuxInstance& instance) {
  if (instance.container_started || !EveryInputReady(instance)) return 0;
  const int32_t input_title = TitleOfInputs(instance);
  if (input_title == -2) return 1;
  // An AVI writer holds one title: only the title of the inputs reaches it, as its title 0.
  const bool one_title = instance.avi_output();
  // Is -1 when no title has inputs and the output is not AVI; the uses below check input_title
  // first.
  const int32_t written_title = one_title ? 0 : input_title;
  // The loop below appends to these tables, so they have to start empty.
  instance.video.clear();
  instance.audio.clear();
  instance.subtitle.clear();

  char narrow[64];
  std::snprintf(narrow, sizeof narrow, "QuvoMKVMux %d.%d.%d.%04d", kVersion.major, kVersion.minor, kVersion.patch,
                kVersion.build);
  std::u16string tool(narrow, narrow + std::strlen(narrow));
  QueryValue version;
  version.type = uint8_t(QueryValueType::kText);
  // The size is in bytes and includes the terminator: "QuvoMKVMux 1.2.3.0004" has 21 characters
  // and gives 44.
  version.size = uint32_t(tool.size() * 2 + 2);
  version.data.text = tool.c_str();
  (void)L1_SetInfo(instance.container, QVA_QID_SET_TOOL_VERSION, &version, 0, nullptr);

  for (size_t i = 0; i < instance.titles.size(); ++i) {
    MuxTitle& title = *instance.titles[i];
    // With no inputs at all, input_title is -1 and AVI output falls back to the first title.
    if (one_title && int32_t(i) != std::max(input_title, 0)) continue;
    if (int32_t result = L1_AddTitle(instance.container)) {
      instance.host.Error("Could not add title %d, error %d.", int(i), result);
      return 1;
    }
    if (SelectTitle(instance, one_title ? 0 : title.container_index)) return 1;
    // The members are references, so pushing to kind.table fills the instance's own tables even
    // though Kind is copied in the loop.
    struct Kind {
      std::vector<MuxStream*>& inputs;
      BlockType type;
      std::vector<MuxStream*>& table;
    };
    // Tracks follow the order in which the host added the inputs, not the order in which their formats were found
    // (which, with inputs fed from several threads, is a matter of timing).
    for (auto* table : {&title.video, &title.audio, &title.other})
      std::stable_sort(table->begin(), table->end(),
                       [](const MuxStream* a, const MuxStream* b) { return a->position < b->position; });
    for (Kind kind :
         {Kind{title.video, BlockType::kVideo, instance.video}, Kind{title.audio, BlockType::kAudio, instance.audio},
          Kind{title.other, BlockType::kSubtitle, instance.subtitle}}) {
      // j becomes the stream index given to the container, so it depends on the sort above and
      // restarts for each kind and title.
      for (size_t j = 0; j < kind.inputs.size(); ++j) {
        MuxStream& input = *kind.inputs[j];
        if (MuxAddStreamToContainer(instance, input, int32_t(kind.type), int32_t(j))) return 1;
        kind.table.push_back(&input);
        input.block_counter = 0;
      }
    }
  }
  // With several video streams, the last one added becomes the master.
  if (!instance.video.empty()) instance.video.back()->master_video = true;
  // The loop leaves the title it added last selected. With two titles and the inputs in the first,
  // the interleaver would otherwise start on the second.
  if (input_title >= 0 && SelectTitle(instance, written_title)) return 1;
  if (int32_t result = L1_StartInterleaver(instance.container)) {
    instance.host.Error("Could not initialize the container, error %d.", result);
    return 1;
  }
  if (int32_t result = L1_ConfigureInterleaver(instance.container)) {
    instance.host.Error("Could not initialize the title, error %d.", result);
    return 1;
  }
  // Only the title of the inputs is written: the chapters of a title without inputs join it, each title's list as
  // an edition of its own, rather than being lost with their title.
  bool any_chapters = false;
  for (size_t i = 0; i < instance.titles.size(); ++i) {
    const MuxTitle& title = *instance.titles[i];
    if (title.chapters.empty()) continue;
    // Without any inputs there is no common title to join, and each chapter list stays with its
    // own title.
    if (SelectTitle(instance, input_title >= 0 ? written_title : int32_t(i))) return 1;
    SendChapters(instance, title);
    any_chapters = true;
  }
  if (any_chapters && input_title >= 0 && SelectTitle(instance, written_title)) return 1;
  // Set last, so that a failure on the way leaves the container marked as not started.
  instance.container_started = true;
  return 0;
}

}  // namespace qva::mux
