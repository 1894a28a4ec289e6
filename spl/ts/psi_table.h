// A small model of MPEG-2 program-specific information (ISO/IEC 13818-1 2.4.4): a table with the long-form section
// header and the buffer that collects one section, entries with descriptor loops, descriptors and the CRC-32.
// In this library it serves the program stream's system header and stream map, which derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"
#include "spl/core/mem_buf.h"
#include "util/byte_order.h"

namespace SPL_TS {

// CRC-32/MPEG-2 (Annex A) over the bytes, the stored CRC_32 included: true when the register ends at 0.
bool Crc32Mpeg2Check(const uint8_t* bytes, uint32_t count);

}  // namespace SPL_TS

namespace SPL {

class TSDescriptorBase {
 public:
  TSDescriptorBase() = default;
  // From a descriptor's bytes (tag, length, body), copied or referred to.
  TSDescriptorBase(const uint8_t* data, uint32_t size, bool copy);
  TSDescriptorBase(const TSDescriptorBase& other);
  TSDescriptorBase& operator=(const TSDescriptorBase& other);
  virtual ~TSDescriptorBase() = default;

  // Reads descriptor_tag and descriptor_length (8 bits each) from `bits`; the body is left to derived
  // descriptors. The fields start again from Reset. Always true.
  virtual bool Parse(BitstreamReader& bits);
  // Kind, both tags and the length to 0; the bytes stay.
  virtual void Reset();

  // Kind by tag (and registration identifier): 3 AC-3, 13 BSSD, 17 VC-1, 27 subtitling, 4 MPEG-4 audio, 1 (0x83),
  // 16 (0x40), 0 any other.
  void Classify();

  uint8_t GetTag() const { return bytes_ && bytes_->size() > 0 ? bytes_->data()[0] : 0; }
  uint8_t GetLength() const { return bytes_ && bytes_->size() > 1 ? bytes_->data()[1] : 0; }
  uint32_t GetSize() const { return bytes_ ? bytes_->size() : 0; }
  virtual void Serialize(qva::Bytes& out) const;

  uint8_t tag = 0;
  uint8_t length = 0;
  uint32_t kind = 0;
  uint32_t bytesTag = 0;

 private:
  std::unique_ptr<MemBuf> bytes_;
};

using TSDescriptorsList = std::vector<TSDescriptorBase>;

}  // namespace SPL

namespace SPL_TS {

class TSTableEntry : public SPL::BaseHeaderSimple {
 public:
  void Reset() override;
  // Becomes a copy of `other`: its header bytes, and its descriptors.
  virtual void Assign(const TSTableEntry& other);
  virtual void Serialize(qva::Bytes& out) const;
  virtual uint32_t GetSize() const { return static_cast<uint32_t>(headerBytes.size() + descriptorBytes.size()); }
  virtual uint16_t GetKey1() const { return key1; }
  virtual uint16_t GetKey2() const { return key2; }

  void SetHeaderBytes(const uint8_t* data, uint32_t size) { headerBytes.assign(data, data + size); }
  // Replaces the descriptor bytes and the first list with the descriptors of the loop; a descriptor that runs
  // past the end stops the walk.
  void SetDescriptorBytes(const uint8_t* data, uint32_t size);

  SPL::TSDescriptorsList descriptors;
  SPL::TSDescriptorsList secondDescriptors;
  qva::Bytes descriptorBytes;
  uint16_t key1 = 0;
  uint16_t key2 = 0;
  qva::Bytes headerBytes;
};

class TSTable : public SPL::BaseHeaderSimple {
 public:
  ~TSTable() override = default;
  void Reset() override;

  // Collects one section: with `first`, from its header on. `size` is in: the bytes offered, out: those taken.
  [[nodiscard]] bool AddSectionData(const uint8_t* data, uint32_t& size, bool first);
  // The long-form section header; the program-stream tables put their own parse here.
  [[nodiscard]] virtual bool ParseSectionHeader(const uint8_t* data, uint32_t size);
  // Reads the body of the collected section into the table; the base table reads none and answers 0.
  virtual int32_t ParseSectionBody() { return 0; }
  virtual void Serialize(qva::Bytes& out) const { qva::Append(out, output); }

  bool AddEntryDescriptor(uint16_t key1, uint16_t key2, const SPL::TSDescriptorBase& descriptor, bool second,
                          bool replace);
  bool AppendEntryDescriptor(uint16_t key1, uint16_t key2, const SPL::TSDescriptorBase& descriptor, bool second);
  bool AddDescriptor(const SPL::TSDescriptorBase& descriptor, bool second, bool replace);
  bool AddEntry(uint16_t key1, uint16_t key2, std::unique_ptr<TSTableEntry> entry, bool replace);

  uint8_t table_id = 0;
  uint8_t section_syntax_indicator = 0;
  uint8_t private_indicator = 0;
  uint16_t section_length = 0;
  uint16_t table_id_extension = 0xFFFF;
  uint8_t version_number = 32;  // none seen yet
  uint8_t current_next_indicator = 0;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
  qva::Bytes sectionBuffer;
  uint32_t sectionTotal = 0;
  SPL::TSDescriptorsList descriptors;
  SPL::TSDescriptorsList secondDescriptors;
  std::vector<std::unique_ptr<TSTableEntry>> entries;
  qva::Bytes output;

 protected:
  void Invalidate() { BaseHeaderSimple::Reset(); }

 private:
  TSTableEntry* FindEntry(uint16_t key1, uint16_t key2) const;
};

}  // namespace SPL_TS
