// The PSI table model: sections collected in pieces, descriptor loops, descriptor kinds and entry replacement.
#include "spl/ts/psi_table.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

using qva::Bytes;
using SPL::TSDescriptorBase;
using SPL_TS::TSTable;
using SPL_TS::TSTableEntry;

// The input is longer than the section, so the table has to stop at the section's end by itself:
// section_length does not count the three bytes up to and including itself, which gives 180 + 3 =
// 183.
TEST(TSTable, CollectsASectionFromPieces) {
  // Long-form header with section_length 180: 183 bytes in all.
  Bytes section = {0x02, 0xB0, 180, 0x00, 0x01, 0xC1, 0x00, 0x00};
  section.resize(200, 0xFF);
  TSTable table;
  uint32_t size = 100;
  // The size goes in as the number of bytes offered and comes back as the number taken. The last
  // argument is true for the piece that begins the section.
  ASSERT_TRUE(table.AddSectionData(section.data(), size, true));
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(table.section_length, 180);
  // The byte 0xC1 is 11 00000 1 in bits: two reserved bits, version 0 and the current_next flag.
  EXPECT_EQ(table.version_number, 0);
  // Set again because the call overwrites it.
  size = 100;
  ASSERT_TRUE(table.AddSectionData(section.data() + 100, size, false));
  // Of the 100 bytes offered, only the missing 183 - 100 = 83 are taken. The caller can tell from
  // this where the next section would begin.
  EXPECT_EQ(size, 83u);
  EXPECT_EQ(table.sectionBuffer.size(), 183u);
}

TEST(TSTableEntry, DescriptorLoopStopsAtADescriptorThatRunsPastIt) {
  const Bytes loop = {0x0A, 2, 'e', 'n', 0x05, 10, 'A', 'C'};
  TSTableEntry entry;
  const Bytes header = {1, 2, 3};
  entry.SetHeaderBytes(header.data(), 3);
  entry.SetDescriptorBytes(loop.data(), static_cast<uint32_t>(loop.size()));
  // The second descriptor announces 10 bytes but only two are left, so the loop ends there and the
  // language descriptor before it is kept.
  ASSERT_EQ(entry.descriptors.size(), 1u);
  EXPECT_EQ(entry.descriptors[0].GetTag(), 0x0A);
  // The header bytes stay: only the loop is replaced.
  EXPECT_EQ(entry.headerBytes, header);
  TSTableEntry copy;
  copy.Assign(entry);
  EXPECT_EQ(copy.headerBytes, header);
  EXPECT_EQ(copy.descriptors.size(), 1u);
  const Bytes short_loop = {0x0A, 0};
  // A second call replaces the old list instead of adding to it, and this two-byte loop without a
  // body leaves no descriptor.
  entry.SetDescriptorBytes(short_loop.data(), 2);
  EXPECT_TRUE(entry.descriptors.empty());
}

TEST(TSDescriptorBase, KindsByTagAndRegistration) {
  const Bytes vc1 = {0x05, 4, 'V', 'C', '-', '1'};
  // A registration descriptor is judged by its four-character identifier, because tag 0x05 alone
  // does not tell the codec.
  EXPECT_EQ(TSDescriptorBase(vc1.data(), 6, true).kind, 17u);
  const Bytes short_registration = {0x05, 3, 'V', 'C', '-'};
  // Three bytes cannot hold the identifier, so the kind stays 0 although the letters begin like
  // the one above.
  EXPECT_EQ(TSDescriptorBase(short_registration.data(), 5, true).kind, 0u);
  const Bytes enhanced_ac3 = {0x7A, 1, 0};
  // Here the tag alone decides the kind, and the result is the same kind that an "AC-3"
  // registration gets in the next test.
  EXPECT_EQ(TSDescriptorBase(enhanced_ac3.data(), 3, false).kind, 3u);
  // A copy owns its bytes.
  TSDescriptorBase copy(TSDescriptorBase(vc1.data(), 6, false));
  // The size includes the tag and length bytes, 2 + 4, while the length counts the body only.
  EXPECT_EQ(copy.GetSize(), 6u);
  EXPECT_EQ(copy.GetLength(), 4);
}

// descriptor_tag and descriptor_length lead every descriptor (ISO/IEC 13818-1 2.6): the reader parse takes those
// 16 bits and leaves the reader at the body.
TEST(TSDescriptorBase, ReaderParseTakesTagAndLengthAndResetClears) {
  const Bytes ac3 = {0x05, 4, 'A', 'C', '-', '3'};
  TSDescriptorBase descriptor(ac3.data(), 6, true);
  ASSERT_EQ(descriptor.kind, 3u);
  SPL::BitstreamReader bits(false);
  bits.SetData(ac3.data(), 6);
  const Bytes lfe = {0x6A, 1, 0x40};
  // Starts out as a different descriptor, so that the checks below show values taken from the
  // reader and not left over.
  TSDescriptorBase read(lfe.data(), 3, true);
  EXPECT_TRUE(read.Parse(bits));
  EXPECT_EQ(read.tag, 0x05);
  EXPECT_EQ(read.length, 4);
  // The reader parse does not look at the body, so the kind is 0 even though the same bytes gave
  // kind 3 above.
  EXPECT_EQ(read.kind, 0u);
  EXPECT_EQ(bits.ReadBits(8), uint32_t{'A'});
  descriptor.Reset();
  EXPECT_EQ(descriptor.kind, 0u);
  EXPECT_EQ(descriptor.tag, 0);
  EXPECT_EQ(descriptor.length, 0);
  EXPECT_EQ(descriptor.bytesTag, 0u);
  EXPECT_EQ(descriptor.GetSize(), 6u);  // its bytes stay
  // The base table parses no section body.
  SPL_TS::TSTable table;
  EXPECT_EQ(table.ParseSectionBody(), 0);
}

TEST(TSTable, AddEntryWithReplaceTakesThePlaceOfTheMatch) {
  TSTable table;
  auto first = std::make_unique<TSTableEntry>();
  first->key1 = 0x100;  // key2 0 matches any
  auto other = std::make_unique<TSTableEntry>();
  other->key1 = 0x200;
  ASSERT_TRUE(table.AddEntry(0x100, 0, std::move(first), false));
  ASSERT_TRUE(table.AddEntry(0x200, 0, std::move(other), false));
  auto replacement = std::make_unique<TSTableEntry>();
  replacement->key1 = 0x100;
  replacement->key2 = 7;
  // The lookup for (0x100, 7) finds the first entry through its wildcard key2. The new entry takes
  // index 0, so the order stays and the count remains two.
  ASSERT_TRUE(table.AddEntry(0x100, 7, std::move(replacement), true));
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[0]->key2, 7);
  const Bytes language = {0x0A, 4, 'd', 'e', 'u', 0};
  EXPECT_TRUE(table.AddEntryDescriptor(0x100, 7, TSDescriptorBase(language.data(), 6, true), false, true));
  // No entry has key 0x300, so there is nothing to attach the descriptor to and the call reports
  // failure.
  EXPECT_FALSE(table.AddEntryDescriptor(0x300, 0, TSDescriptorBase(language.data(), 6, true), false, false));
  EXPECT_EQ(table.entries[0]->descriptors.size(), 1u);
}

TEST(Crc32Mpeg2Check, EmptyIsFalse) {
  const uint8_t none[] = {0};
  // With no bytes there is no CRC to confirm, so the check has to fail rather than pass on empty
  // input.
  EXPECT_FALSE(SPL_TS::Crc32Mpeg2Check(none, 0));
}

}  // namespace
