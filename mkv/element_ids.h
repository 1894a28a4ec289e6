// The Matroska element ids that the writer builds and the reader dispatches on, with their marker bits as they
// stand in the file (RFC 8794 5 and the Matroska element list), and the levels that end an element of unknown
// size. The family's extensions are named here too: the track links, the reference frames of a master-linked
// track's BlockGroups, the attachment times and the hierarchical index into the Cues.
#pragma once

#include <cstdint>

namespace qva::mkv::id {

inline constexpr uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kDocType = 0x4282;
inline constexpr uint32_t kSegment = 0x18538067, kVoid = 0xEC, kCrc32 = 0xBF;
inline constexpr uint32_t kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB, kSeekPosition = 0x53AC;
inline constexpr uint32_t kInfo = 0x1549A966, kSegmentUid = 0x73A4, kSegmentFilename = 0x7384, kPrevUid = 0x3CB923,
                          kPrevFilename = 0x3C83AB, kNextUid = 0x3EB923, kNextFilename = 0x3E83BB,
                          kTimecodeScale = 0x2AD7B1, kDuration = 0x4489, kTitle = 0x7BA9, kMuxingApp = 0x4D80,
                          kWritingApp = 0x5741;
inline constexpr uint32_t kCluster = 0x1F43B675, kTimecode = 0xE7, kPosition = 0xA7, kPrevSize = 0xAB,
                          kBlockGroup = 0xA0, kBlock = 0xA1, kSimpleBlock = 0xA3, kBlockDuration = 0x9B,
                          kReferenceBlock = 0xFB, kBlockAdditions = 0x75A1;
// In a master-linked track's key-frame BlockGroup: the track's previous key-frame BlockGroup, as the distance back
// to its id and its time in TimecodeScale ticks.
inline constexpr uint32_t kReferenceFrame = 0xC8, kReferenceOffset = 0xC9, kReferenceTimeCode = 0xCA;
inline constexpr uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5,
                          kTrackType = 0x83, kFlagEnabled = 0xB9, kFlagDefault = 0x88, kFlagForced = 0x55AA,
                          kFlagLacing = 0x9C, kMinCache = 0x6DE7, kMaxCache = 0x6DF8, kDefaultDuration = 0x23E383,
                          kTrackTimecodeScale = 0x23314F, kName = 0x536E, kLanguage = 0x22B59C, kCodecId = 0x86,
                          kCodecPrivate = 0x63A2, kCodecName = 0x258688, kAttachmentLink = 0x7446, kCodecDelay = 0x56AA;
// The track links: a track enhancing another (master link) or enhanced by another (enhanced link).
inline constexpr uint32_t kEnhancedTrackUid = 0xC0, kEnhancedTrackSegUid = 0xC1, kEnhancedTrackFilename = 0xC2,
                          kMasterTrackSegUid = 0xC4, kMasterTrackFilename = 0xC5, kEnhancedTrackFlag = 0xC6,
                          kMasterTrackUid = 0xC7;
inline constexpr uint32_t kVideo = 0xE0, kFlagInterlaced = 0x9A, kPixelWidth = 0xB0, kPixelHeight = 0xBA,
                          kDisplayWidth = 0x54B0, kDisplayHeight = 0x54BA, kDisplayUnit = 0x54B2;
inline constexpr uint32_t kAudio = 0xE1, kSamplingFrequency = 0xB5, kOutputSamplingFrequency = 0x78B5, kChannels = 0x9F,
                          kBitDepth = 0x6264;
inline constexpr uint32_t kContentEncodings = 0x6D80, kContentEncoding = 0x6240, kContentEncodingScope = 0x5032,
                          kContentEncodingType = 0x5033, kContentCompression = 0x5034, kContentCompAlgo = 0x4254,
                          kContentCompSettings = 0x4255;
inline constexpr uint32_t kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3, kCueTrackPositions = 0xB7,
                          kCueTrack = 0xF7, kCueClusterPosition = 0xF1, kCueBlockGroupPositions = 0xF8,
                          kCueBlockGroupPosition = 0xF9;
// Points into the Cues, far fewer than the Cues' own, so that a seek reads only a piece of them.
inline constexpr uint32_t kHierarchicalIndex = 0x2AD1D3, kHierIndexPoint = 0x30A1D9, kHierIndexTime = 0x4A10,
                          kHierIndexPositions = 0x4A11, kHierIndexTrack = 0x4A12, kHierIndexCuePos = 0x4A13;
inline constexpr uint32_t kAttachments = 0x1941A469, kAttachedFile = 0x61A7, kFileDescription = 0x467E,
                          kFileName = 0x466E, kFileMimeType = 0x4660, kFileData = 0x465C, kFileUid = 0x46AE,
                          kAttachmentStartTime = 0x4661, kAttachmentEndTime = 0x4662;
inline constexpr uint32_t kChapters = 0x1043A770, kEditionEntry = 0x45B9, kEditionUid = 0x45BC,
                          kEditionFlagHidden = 0x45BD, kEditionFlagDefault = 0x45DB, kEditionFlagOrdered = 0x45DD,
                          kChapterAtom = 0xB6, kChapterUid = 0x73C4, kChapterTimeStart = 0x91, kChapterTimeEnd = 0x92,
                          kChapterFlagHidden = 0x98, kChapterFlagEnabled = 0x4598, kChapterDisplay = 0x80,
                          kChapString = 0x85, kChapLanguage = 0x437C, kChapCountry = 0x437E;
inline constexpr uint32_t kTags = 0x1254C367, kTag = 0x7373, kTargets = 0x63C0, kTargetTypeValue = 0x68CA,
                          kTargetType = 0x63CA, kTagTrackUid = 0x63C5, kTagEditionUid = 0x63C9, kTagChapterUid = 0x63C4,
                          kTagAttachmentUid = 0x63C6, kSimpleTag = 0x67C8, kTagName = 0x45A3, kTagLanguage = 0x447A,
                          kTagDefault = 0x4484, kTagString = 0x4487, kTagBinary = 0x4485, kTagJpeg = 0x4492;

// Children of a Segment: meeting one ends a Cluster of unknown size.
constexpr bool IsSegmentChild(uint32_t element) {
  switch (element) {
    case kSeekHead:
    case kInfo:
    case kCluster:
    case kTracks:
    case kCues:
    case kAttachments:
    case kChapters:
    case kTags:
    case kHierarchicalIndex: return true;
    default: return false;
  }
}

// Elements at file level: meeting one ends a Segment of unknown size.
constexpr bool IsFileLevel(uint32_t element) { return element == kEbml || element == kSegment; }

}  // namespace qva::mkv::id
