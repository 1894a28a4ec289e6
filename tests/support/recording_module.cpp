/*
 * Implements a module function table with free functions that record their calls in a
 * RecordingModule. A test passes its object to SetNextContainer, a create call hands out that
 * pointer as the module handle, and later calls cast the handle back through Self to reach the
 * same object. Closing only counts, so the records can still be read afterwards. The next
 * container is one pointer for the whole program: it stays set until it is replaced, and
 * successive create calls share it.
 */
#include "tests/support/recording_module.h"

namespace qva::test {
namespace {

RecordingModule* next_container = nullptr;

// The cast is unchecked, so the handle must be one that RecordingModule::handle() returned.
RecordingModule& Self(ModuleHandle handle) { return *static_cast<RecordingModule*>(handle); }

int32_t InitModule(const ModuleRegistration*) { return 0; }

const ModuleInfo kInfo = {{0, 1, 0, 0, 0, 0}, u".rec", u"recording write module."};
const ModuleInfo* GetModuleInfo() { return &kInfo; }

int32_t ProbeContainer(int32_t* score, const char16_t*, PoolHandle) {
  *score = 0;
  return 0;
}

int32_t CreateContainer(ModuleHandle* out, const char16_t*, PoolHandle) {
  *out = next_container;
  return next_container ? 0 : -3;
}

int32_t CreateContainerOnStream(ModuleHandle* out, bufstream_tt*, PoolHandle) {
  *out = next_container;
  return next_container ? 0 : -3;
}

int32_t CloseContainer(ModuleHandle handle) {
  ++Self(handle).closed;
  return 0;
}

int32_t SetTitle(ModuleHandle handle, int32_t index) {
  // The index is recorded even when it is refused. With one title added, 0 is accepted and 1 gives
  // -1.
  Self(handle).selected_title = index;
  return index < Self(handle).titles_added ? 0 : -1;
}

int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t) {
  RecordingModule& self = Self(handle);
  // The answer points into the container itself, so it is valid only while that object lives, and
  // it shows later changes to the fields.
  switch (qid) {
    case 0x800311: value->data.pointer = &self.video; break;
    case 0x800321: value->data.pointer = &self.audio; break;
    case 0x800331: value->data.pointer = &self.subtitle; break;
    default: return static_cast<int32_t>(0xC0000027u);
  }
  value->type = 1;
  return 0;
}

int32_t WriteNextBlock(ModuleHandle handle, int32_t kind, int32_t stream, ContainerBlock* block) {
  RecordingModule& self = Self(handle);
  // The payload is copied, so the record does not depend on the caller's buffer after the call.
  self.blocks.push_back(
      {kind, stream, block->time, block->duration, block->flags, Bytes(block->data, block->data + block->size)});
  // size() - 1 is the number of the block just stored. With fail_write_at at 2, the third write
  // fails and three blocks are recorded; the default of -1 matches no write.
  return int64_t(self.blocks.size()) - 1 == self.fail_write_at ? self.fail_code : 0;
}

int32_t AddStream(ModuleHandle handle, int32_t, const void*, int32_t* stream_of_type) {
  RecordingModule& self = Self(handle);
  // The counter advances for a refused stream too. With refuse_stream_at at 1, three calls answer
  // 0, -1, 0 and streams_added ends at 3.
  if (self.streams_added++ == self.refuse_stream_at) return -1;
  if (stream_of_type) *stream_of_type = 0;
  return 0;
}

int32_t SetInfo(ModuleHandle, uint32_t, QueryValue*, int32_t, QueryValue*) { return 0; }

// Ids start at 100 while SetTitle takes an index from 0, so passing the first id as an index is
// refused.
int32_t AddTitle(ModuleHandle handle, int32_t* title_id) {
  *title_id = 100 + Self(handle).titles_added++;
  return 0;
}

int32_t FinishTitle(ModuleHandle handle) {
  ++Self(handle).finished_titles;
  return 0;
}

const ModuleFunctionTable kFunctions = {
    .InitModule = InitModule,
    .GetModuleInfo = GetModuleInfo,
    .ProbeContainer = ProbeContainer,
    .CreateContainer = CreateContainer,
    .CreateContainerOnStream = CreateContainerOnStream,
    .CloseContainer = CloseContainer,
    .SetTitle = SetTitle,
    .GetInfo = GetInfo,
    .WriteNextBlock = WriteNextBlock,
    .AddStream = AddStream,
    .SetInfo = SetInfo,
    .AddTitle = AddTitle,
    .FinishTitle = FinishTitle,
};

const ModuleDescriptor kDescriptor = {13, &kInfo, &kFunctions};

}  // namespace

void RecordingModule::AnswerAsAvi() {
  audio = {5'000'000, 0, 5};
  video = subtitle = {0, 1, 0};
}

void RecordingModule::AnswerAsMatroska() {
  video = {1'000'000, 1, 0};
  audio = subtitle = {0, 1, 5};
}

const ModuleDescriptor& RecordingModule::Descriptor() { return kDescriptor; }

void RecordingModule::SetNextContainer(RecordingModule* module) { next_container = module; }

}  // namespace qva::test
