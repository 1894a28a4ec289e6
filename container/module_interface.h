// What a container module is to the container layer: its static information, its table of 36 operations, the
// records it is registered by, and the block record that carries media data in both directions. The slot order of
// the operation table is fixed; an empty slot is null and is never called.
#pragma once

#include <cstdint>

#include "util/bufstream.h"
#include "util/pool_handle.h"
#include "util/query_value.h"

// The module's own state for one open container; opaque to the layer.
using ModuleHandle = void*;

enum class BlockType : int32_t { kAudio = 1, kVideo = 2, kSubtitle = 3, kOther = 4 };

enum class ModuleId : int32_t {
  kMpaRead = 3,
  kMpaWrite = 4,
  kAc3Read = 5,
  kAc3Write = 6,
  kAvi1Write = 8,
  kAviRead = 10,
  kAvi2Write = 11,
  kMkvRead = 12,
  kMkvWrite = 13,
  kSrtRead = 14,
  kAvcRead = 15,
  kLogging = 16,
};

// Block flag: a key frame (sync point).
inline constexpr uint32_t kBlockKeyFrame = 0x10;

// One media block. The caller owns the record and its buffer: a reader fills the caller's buffer without exceeding
// `capacity`; a writer only reads it during the call.
struct ContainerBlock {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
  uint32_t flags = 0;
  int64_t time = 0;      // start, 100-ns units
  int64_t duration = 0;  // 100-ns units
  uint32_t kind = 0;     // BlockType
  int32_t stream = 0;    // index within its kind
  // Where a reader places the payload in `data` (0 from L1_InitReadBlock; a second field goes behind the first).
  uint32_t payload_offset = 0;
  // Optional: makes `data` hold at least `needed` bytes (keeping its contents); 0 when it does.
  int32_t (*grow)(void* context, ContainerBlock* block, uint32_t needed) = nullptr;
  void* grow_context = nullptr;
  // A second buffer that readers may use for side data (L1_InitReadBlock gives it 5000 bytes).
  uint8_t* extra = nullptr;
  uint32_t extra_size = 0;
  uint32_t extra_capacity = 0;
};

// What a writer answers for the interleave queries; the writer owns it until CloseContainer.
struct InterleaveInfo {
  int64_t interval = 0;  // 100-ns units
  uint32_t fixed = 0;    // 1: blocks are never split
  uint32_t priority_group = 0;
};

struct ModuleInfo {
  int32_t flags[6];            // 0 can read, 1 can write, 2 to 5 further capabilities
  const char16_t* extensions;  // comma-separated name endings; exactly u"logging" marks the logging module
  const char16_t* description;
};

struct ModuleDescriptor;
struct ModuleMenuDescriptor;

// Handed to every module's InitModule at registration.
struct ModuleRegistration {
  uint32_t flags = 0;  // bit 0: the default registration
  const ModuleDescriptor* const* modules = nullptr;
  const ModuleMenuDescriptor* const* menus = nullptr;  // null, or one entry per module (null for none)
  uint32_t count = 0;
  uint32_t reserved = 0;
};

struct ModuleFunctionTable {
  int32_t (*InitModule)(const ModuleRegistration* registration);                        // 0
  const ModuleInfo* (*GetModuleInfo)();                                                 // 1
  int32_t (*ProbeContainer)(int32_t* score, const char16_t* name, PoolHandle ctx);      // 2
  int32_t (*OpenContainer)(ModuleHandle* out, const char16_t* name, PoolHandle ctx);    // 3
  int32_t (*CreateContainer)(ModuleHandle* out, const char16_t* name, PoolHandle ctx);  // 4
  int32_t (*OpenContainerEx)(ModuleHandle* out, const char16_t* name, PoolHandle ctx, uintptr_t a,
                             uintptr_t b);                                                      // 5
  int32_t (*CreateContainerOnStream)(ModuleHandle* out, bufstream_tt* stream, PoolHandle ctx);  // 6
  int32_t (*OpenContainerReadWrite)(ModuleHandle* out, const char16_t* name, PoolHandle ctx);   // 7
  int32_t (*CloseContainer)(ModuleHandle handle);                                               // 8
  int32_t (*SetTitle)(ModuleHandle handle, int32_t title_index);                                // 9
  int32_t (*SetMenu)(ModuleHandle handle, int32_t menu_index);                                  // 10
  int32_t (*GetInfo)(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index);      // 11
  // time: in, the wanted time; out, the time reached (100-ns units).
  int32_t (*SetPosition)(ModuleHandle handle, int32_t block_type, int32_t stream, int64_t* time);  // 12
  int32_t (*SetTitleActiveStream)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                  int32_t active);  // 13
  int32_t (*ReadNextBlock)(ModuleHandle handle, int32_t* block_type, int32_t* stream, ContainerBlock* block,
                           uintptr_t word);  // 14
  int32_t (*ReadNextBlockByStream)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                   ContainerBlock* block);  // 15
  int32_t (*WriteNextBlock)(ModuleHandle handle, int32_t block_type, int32_t stream,
                            ContainerBlock* block);  // 16
  // format: the VideoStreamFormat, AudioStreamFormat or SubtitleStreamFormat of the block type.
  int32_t (*AddStream)(ModuleHandle handle, int32_t block_type, const void* format,
                       int32_t* stream_of_type);  // 17
  // answer: where a query has one (the attachment identifier), else null.
  int32_t (*SetInfo)(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index,
                     QueryValue* answer);                                       // 18
  int32_t (*AddTitle)(ModuleHandle handle, int32_t* title_id);                  // 19
  int32_t (*AddMenu)(ModuleHandle handle, uint32_t size, const uint8_t* menu);  // 20
  int32_t (*AddMenuMedia)(ModuleHandle handle);                                 // 21
  int32_t (*SetMenuMedia)(ModuleHandle handle, int32_t index);                  // 22
  int32_t (*SetMenuMediaPosition)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                  int64_t* time);  // 23
  int32_t (*SetMenuMediaActiveStream)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                      int32_t active);  // 24
  int32_t (*ReadNextMenuMediaBlock)(ModuleHandle handle, int32_t* block_type, int32_t* stream, ContainerBlock* block,
                                    uintptr_t word);  // 25
  int32_t (*ReadNextMenuMediaBlockByStream)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                            ContainerBlock* block);  // 26
  int32_t (*WriteNextMenuMediaBlock)(ModuleHandle handle, int32_t block_type, int32_t stream,
                                     ContainerBlock* block);  // 27
  int32_t (*AddMenuMediaStream)(ModuleHandle handle, int32_t block_type, const void* format,
                                int32_t* stream_of_type);  // 28
  void (*unused29)();                                      // 29
  void (*unused30)();                                      // 30
  void (*unused31)();                                      // 31
  int32_t (*FinishTitle)(ModuleHandle handle);             // 32
  int32_t (*FinishMenu)(ModuleHandle handle);              // 33
  int32_t (*FinishMenuMedia)(ModuleHandle handle);         // 34
  void (*unused35)();                                      // 35
};
static_assert(sizeof(ModuleFunctionTable) == 36 * sizeof(void*));

// The second table of a module: only the Matroska writer fills it (its tag builder, slots 4 to 16); nothing in the
// library calls through it. The builder's records are opaque here.
struct MkvTagList;
struct MkvTag;
struct MkvSimpleTag;
struct ModuleMenuTable {
  void (*unused0)();
  void (*unused1)();
  void (*unused2)();
  void (*unused3)();
  int32_t (*CreateList)(MkvTagList** out, ModuleHandle writer, PoolHandle ctx);                        // 4
  int32_t (*AddTag)(MkvTag** out, MkvTagList* list, PoolHandle ctx);                                   // 5
  int32_t (*AddSimpleTag)(MkvTag* tag, MkvSimpleTag* parent, MkvSimpleTag** out, uintptr_t unused);    // 6
  int32_t (*AddTrackTarget)(MkvTag* tag, uintptr_t stored, uint64_t track_number, PoolHandle ctx);     // 7
  int32_t (*AddChapterTarget)(MkvTag* tag, int32_t edition, int32_t chapter, PoolHandle ctx);          // 8
  int32_t (*AddEditionTarget)(MkvTag* tag, int32_t edition, PoolHandle ctx);                           // 9
  int32_t (*AddAttachmentTarget)(MkvTag* tag, uint32_t value, PoolHandle ctx);                         // 10
  int32_t (*SetTagName)(void* ctx, MkvSimpleTag* simple_tag, const char16_t* name);                    // 11
  int32_t (*SetTagString)(void* ctx, MkvSimpleTag* simple_tag, const char16_t* text);                  // 12
  int32_t (*SetTagLanguage)(void* ctx, MkvSimpleTag* simple_tag, const char16_t* text);                // 13
  int32_t (*SetTagBinary)(MkvTag* tag, MkvSimpleTag* simple_tag, const uint8_t* data, uint32_t size);  // 14
  int32_t (*WriteTags)(MkvTagList* list);                                                              // 15
  int32_t (*SetTagJpeg)(MkvTag* tag, MkvSimpleTag* simple_tag, const uint8_t* data, uint32_t size);    // 16
};
static_assert(sizeof(ModuleMenuTable) == 17 * sizeof(void*));

struct ModuleDescriptor {
  int32_t id;
  const ModuleInfo* info;
  const ModuleFunctionTable* functions;
};

struct ModuleMenuDescriptor {
  int32_t id;
  const ModuleMenuTable* table;
  int32_t is_static;  // 1 when the table is static data
};

// The static data of one module.
struct ModuleRecord {
  ModuleInfo info;
  ModuleFunctionTable functions;
  ModuleMenuTable menu;
  ModuleDescriptor descriptor;
  ModuleMenuDescriptor menu_descriptor;
};
