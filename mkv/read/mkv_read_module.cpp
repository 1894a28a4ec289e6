// Module 12: the Matroska reader behind the module layer's function table, with linked Segments: a title whose
// Segment names a previous or next SegmentUID is read as the chain of the files in its directory that carry them.
#include "mkv/read/mkv_read_module.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "mkv/read/mkv_reader.h"
#include "util/directory.h"
#include "util/file.h"
#include "util/guarded.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr size_t kMaxChain = 100;
constexpr uint32_t kMagic = 0x4D4B5652;  // "MKVR"

class MkvReadHandle {
 public:
  uint32_t magic = kMagic;
  MkvReader primary;
  std::vector<std::unique_ptr<MkvReader>> linked;  // the other files of the chain
  std::vector<MkvReader*> chain;                   // in playing order
  size_t current = 0;
  int32_t title = -1;
  // The streams' last activation flags by kind and index, given again to each file as reading enters it.
  std::map<std::pair<int32_t, int32_t>, bool> active;
  // By stream, each stream moves through the chain on its own: the part it is reading, by kind and index.
  std::map<std::pair<int32_t, int32_t>, size_t> stream_part;
  std::vector<std::pair<uint32_t, uint64_t>> settings;  // SetInfo values applied to every file

  MkvReader* reader() { return current < chain.size() ? chain[current] : nullptr; }

  // Titles whose first selection has answered the parse errors of their files: later ones answer none, as each
  // reader answers its own once.
  std::set<int32_t> answered;

  int32_t SetTitle(int32_t title_index);
  void EnterSegment(size_t index);
  // Joins the linked files of the title to the chain; the parse error of the first of them that has one.
  [[nodiscard]] int32_t SearchLinks(PoolHandle pool);
};

MkvReadHandle* Live(ModuleHandle handle) {
  auto* live = static_cast<MkvReadHandle*>(handle);
  return live && live->magic == kMagic ? live : nullptr;
}

std::u16string Directory(const std::u16string& name) {
  size_t slash = name.find_last_of(u'/');
  return slash == std::u16string::npos ? std::u16string(u"./") : name.substr(0, slash + 1);
}

bool EndsWithMkv(std::u16string_view name) {
  if (name.size() <= 4) return false;
  std::u16string_view tail = name.substr(name.size() - 3);
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return lower(tail[0]) == u'm' && lower(tail[1]) == u'k' && lower(tail[2]) == u'v';
}

void MkvReadHandle::EnterSegment(size_t index) {
  current = index;
  MkvReader& next = *chain[index];
  next.Reenter();
  for (auto [stream, flag] : active) (void)next.SetStreamActive(stream.first, stream.second, flag);
}

int32_t MkvReadHandle::SearchLinks(PoolHandle pool) {
  std::u16string directory = Directory(primary.file_name());
  utilDir* dir = nullptr;
  if (utilDirOpenEx(directory.c_str(), &dir, pool) != 0) return 0;
  // The directory is listed once; each candidate is probed once.
  struct Candidate {
    std::u16string path;
    std::optional<Uid> uid;
  };
  std::vector<Candidate> candidates;
  utilDirEntry entry;
  while (utilDirReadNext(dir, &entry) == 0 && entry.name[0] != 0) {
    std::u16string_view name(entry.name);
    if (entry.is_directory || !EndsWithMkv(name)) continue;
    std::u16string path = directory + std::u16string(name);
    if (path == primary.file_name()) continue;
    MkvReader probe;
    if (probe.Open(path.c_str(), pool, 0, 0) != 0 || title >= probe.title_count()) continue;
    SegmentRecord segment = probe.segments()[size_t(title)];
    if (ParseSegmentInfo(probe.source(), segment) != 0 || !segment.uid) continue;
    candidates.push_back({path, segment.uid});
    if (candidates.size() > 4 * kMaxChain) break;
  }
  utilDirClose(dir);

  int32_t parse_error = 0;
  auto open_match = [&](const Uid& uid) -> MkvReader* {
    for (Candidate& candidate : candidates) {
      if (!candidate.uid || *candidate.uid != uid) continue;
      candidate.uid.reset();  // a file joins the chain once
      auto reader = std::make_unique<MkvReader>();
      if (reader->Open(candidate.path.c_str(), pool, 0, 0) != 0 || reader->SelectTitle(title) != 0) return nullptr;
      // A part with a damaged element is read all the same, with what could be read of it.
      if (parse_error == 0) parse_error = reader->TakeParseError();
      linked.push_back(std::move(reader));
      return linked.back().get();
    }
    return nullptr;
  };
  while (chain.size() < kMaxChain) {
    const SegmentRecord* first = chain.front()->segment();
    if (!first->prev_uid) break;
    MkvReader* previous = open_match(*first->prev_uid);
    if (!previous) break;
    chain.insert(chain.begin(), previous);
  }
  while (chain.size() < kMaxChain) {
    const SegmentRecord* last = chain.back()->segment();
    if (!last->next_uid) break;
    MkvReader* next = open_match(*last->next_uid);
    if (!next) break;
    chain.push_back(next);
  }
  return parse_error;
}

int32_t MkvReadHandle::SetTitle(int32_t title_index) {
  stream_part.clear();
  linked.clear();
  chain.clear();
  current = 0;
  if (int32_t result = primary.SelectTitle(title_index); result != 0) return result;
  title = title_index;
  chain.push_back(&primary);
  // A parse error of a file of the chain still selects the title: the host hears the code and may read what could
  // be read.
  int32_t parse_error = primary.TakeParseError();
  const SegmentRecord* segment = primary.segment();
  if (segment->prev_uid || segment->next_uid) {
    const int32_t linked_error = SearchLinks(nullptr);
    if (parse_error == 0) parse_error = linked_error;
  }
  if (!answered.insert(title).second) parse_error = 0;
  for (MkvReader* reader : chain) {
    for (auto [qid, word] : settings) {
      QueryValue value;
      value.data.u64 = word;
      (void)reader->SetInfo(qid, &value, 0);
    }
  }
  if (chain.size() > 1) EnterSegment(0);
  return parse_error;
}

// ---- The table's operations ----

int32_t InitModule(const ModuleRegistration*) { return 0; }

constexpr ModuleInfo kInfo = {{1, 0, 1, 0, 1, 0}, u".mkv", u"MKV read module."};
const ModuleInfo* GetModuleInfo() { return &kInfo; }

int32_t ProbeContainer(int32_t* score, const char16_t* name, PoolHandle pool) {
  if (!score || !name) return kFailure;
  *score = 0;
  IoStream* stream = nullptr;
  if (IoStream_Create(&stream, int32_t(IoStreamKind::kFileStream), pool, 0, 0) != 0) return kFailure;
  if (IoStream_Open(stream, name) == 0) {
    uint8_t head[83] = {};
    uint32_t done = 0;
    int32_t result = IoStream_Read(stream, head, sizeof head, &done, 0);
    IoStream_Close(stream);
    IoStream_Free(stream);
    if (result != 0 || done < sizeof head) return kFailure;
    if (head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) *score = 100;
    return 0;
  }
  IoStream_Free(stream);
  std::u16string_view text(name);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  size_t dot = text.find_last_of(u'.');
  if (dot != std::u16string_view::npos && dot > 0) {
    std::u16string_view ending = text.substr(dot);
    if (ending == u".mkv" || ending == u".qf3") *score = 100;
  }
  return 0;
}

int32_t OpenEx(ModuleHandle* out, const char16_t* name, PoolHandle pool, uintptr_t a, uintptr_t b) {
  if (!out || !name) return kBadArgument;
  *out = nullptr;
  return Guarded([&] {
    auto handle = std::make_unique<MkvReadHandle>();
    if (int32_t result = handle->primary.Open(name, pool, a, b); result != 0) return result;
    *out = handle.release();
    return 0;
  });
}

int32_t Open(ModuleHandle* out, const char16_t* name, PoolHandle pool) { return OpenEx(out, name, pool, 0, 0); }

int32_t Close(ModuleHandle handle) {
  MkvReadHandle* live = Live(handle);
  if (!live) return kFailure;
  live->magic = 0;
  delete live;
  return 0;
}

// Runs an operation on a live handle; no exception leaves the table.
template <class Body>
int32_t OnLive(ModuleHandle handle, Body&& body) {
  MkvReadHandle* live = Live(handle);
  if (!live) return kInvalidHandle;
  return Guarded([&] { return body(*live); });
}

int32_t SetTitle(ModuleHandle handle, int32_t title) {
  return OnLive(handle, [&](MkvReadHandle& h) { return h.SetTitle(title); });
}

int32_t SetActive(ModuleHandle handle, int32_t kind, int32_t index, int32_t active) {
  return OnLive(handle, [&](MkvReadHandle& h) {
    if (h.chain.empty()) return 0;
    for (MkvReader* reader : h.chain) {
      if (int32_t result = reader->SetStreamActive(kind, index, active != 0); result != 0) return result;
    }
    h.active[{kind, index}] = active != 0;
    return 0;
  });
}

template <class Read>
int32_t ReadAcrossChain(MkvReadHandle& h, Read&& read) {
  if (h.chain.empty()) return kFailure;
  for (;;) {
    int32_t result = read(*h.reader());
    if (result != kEndOfStream || h.current + 1 >= h.chain.size()) return result;
    h.EnterSegment(h.current + 1);
  }
}

int32_t ReadNext(ModuleHandle handle, int32_t* kind, int32_t* index, ContainerBlock* block, uintptr_t) {
  return OnLive(handle, [&](MkvReadHandle& h) {
    return ReadAcrossChain(h, [&](MkvReader& reader) { return reader.ReadNextAny(kind, index, block); });
  });
}

int32_t ReadNextByStream(ModuleHandle handle, int32_t kind, int32_t index, ContainerBlock* block) {
  return OnLive(handle, [&](MkvReadHandle& h) {
    if (h.chain.empty()) return kFailure;
    size_t& part = h.stream_part.try_emplace({kind, index}, h.current).first->second;
    for (;;) {
      int32_t result = h.chain[part]->ReadNextOfStream(kind, index, block);
      if (result != kEndOfStream || part + 1 >= h.chain.size()) return result;
      // The next file is read from its start for this stream alone.
      ++part;
      h.chain[part]->RestartStream(kind, index);
    }
  });
}

// The chain part whose Clusters start at or before `time`.
size_t PartAt(MkvReadHandle& h, int64_t time) {
  size_t part = 0;
  for (size_t i = 0; i < h.chain.size(); ++i) {
    SegmentRecord* segment = h.chain[i]->segment();
    if (!segment || segment->clusters.empty()) continue;
    if (segment->TicksTo100ns(int64_t(segment->clusters.front().timecode)) <= time) part = i;
  }
  return part;
}

int32_t SetPosition(ModuleHandle handle, int32_t kind, int32_t index, int64_t* time) {
  return OnLive(handle, [&](MkvReadHandle& h) {
    if (h.chain.empty() || !time) return kFailure;
    size_t part = h.chain.size() > 1 ? PartAt(h, *time) : 0;
    if (part != h.current) h.EnterSegment(part);
    h.stream_part[{kind, index}] = part;
    return h.reader()->SetPosition(kind, index, time);
  });
}

int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  return OnLive(handle, [&](MkvReadHandle& h) -> int32_t {
    if (!value) return kBadArgument;
    if (qid == QVA_QID_TITLE_DURATION) {
      // The parts' durations each fit; a sum beyond the largest time stops there.
      int64_t total = 0;
      for (MkvReader* reader : h.chain) {
        if (__builtin_add_overflow(total, reader->Duration100ns(), &total)) total = INT64_MAX;
      }
      value->type = uint8_t(QueryValueType::kInt64);
      value->size = 8;
      value->data.i64 = total;
      return 0;
    }
    if (qid == QVA_QID_TITLEMEDIA_PREV_SYNC_TIME || qid == QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME) {
      // Asked of the part holding the time, then of the parts before (after) it; the current part stays as it
      // is. No sync point in any of them is the end of the stream.
      if (h.chain.empty()) return h.primary.GetInfo(qid, value, index);
      const bool next = qid == QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME;
      const size_t part = h.chain.size() > 1 ? PartAt(h, value->data.i64) : 0;
      for (size_t i = part; i < h.chain.size(); next ? ++i : --i) {
        QueryValue asked = *value;
        if (h.chain[i]->GetInfo(qid, &asked, index) == 0) {
          *value = asked;
          return 0;
        }
        if (i == 0 && !next) break;
      }
      return kEndOfStream;
    }
    // The file that was opened answers the rest: what SetInfo selected there (tags, chapters, editions) holds
    // wherever reading has got to in the chain.
    return h.primary.GetInfo(qid, value, index);
  });
}

int32_t SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue*) {
  return OnLive(handle, [&](MkvReadHandle& h) -> int32_t {
    if (!value) return kBadArgument;
    // Reading settings hold for every file of the chain.
    if (qid == QVA_QID_DELACE_BLOCKS || qid == QVA_QID_MKV_COMBINE_FIELDS || qid == QVA_QID_USE_HIERARCHICAL_INDEX ||
        qid == QVA_QID_SET_INDX_GAP) {
      h.settings.push_back({qid, value->data.u64});
      for (MkvReader* reader : h.chain) {
        if (reader != &h.primary) (void)reader->SetInfo(qid, value, index);
      }
    }
    return h.primary.SetInfo(qid, value, index);
  });
}

int32_t Nothing(ModuleHandle, int32_t) { return 0; }
int32_t NothingPosition(ModuleHandle, int32_t, int32_t, int64_t*) { return 0; }
int32_t NothingActive(ModuleHandle, int32_t, int32_t, int32_t) { return 0; }
int32_t NothingRead(ModuleHandle, int32_t*, int32_t*, ContainerBlock*, uintptr_t) { return 0; }
int32_t NothingReadByStream(ModuleHandle, int32_t, int32_t, ContainerBlock*) { return 0; }
int32_t NothingMedia(ModuleHandle, int32_t) { return 0; }

constexpr ModuleFunctionTable kFunctions = {
    .InitModule = InitModule,
    .GetModuleInfo = GetModuleInfo,
    .ProbeContainer = ProbeContainer,
    .OpenContainer = Open,
    .OpenContainerEx = OpenEx,
    .CloseContainer = Close,
    .SetTitle = SetTitle,
    .SetMenu = Nothing,
    .GetInfo = GetInfo,
    .SetPosition = SetPosition,
    .SetTitleActiveStream = SetActive,
    .ReadNextBlock = ReadNext,
    .ReadNextBlockByStream = ReadNextByStream,
    .SetInfo = SetInfo,
    .SetMenuMedia = NothingMedia,
    .SetMenuMediaPosition = NothingPosition,
    .SetMenuMediaActiveStream = NothingActive,
    .ReadNextMenuMediaBlock = NothingRead,
    .ReadNextMenuMediaBlockByStream = NothingReadByStream,
};

constexpr ModuleDescriptor kDescriptor = {int32_t(ModuleId::kMkvRead), &kInfo, &kFunctions};

}  // namespace

const ModuleDescriptor* MkvReadModuleDescriptor() { return &kDescriptor; }
const ModuleMenuDescriptor* MkvReadMenuDescriptor() {
  static const ModuleMenuTable empty{};
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kMkvRead), &empty, 0};
  return &d;
}

}  // namespace qva::mkv
