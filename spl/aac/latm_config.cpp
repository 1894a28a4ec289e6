#include "spl/aac/latm_config.h"

#include "spl/aac/adts_header.h"

namespace SPL_AAC {
namespace {

// LatmGetValue (ISO/IEC 14496-3 Table 1.44).
uint32_t LatmGetValue(SPL::BitstreamReader& bits) {
  const uint32_t bytes = bits.ReadBits(2);
  uint32_t value = 0;
  for (uint32_t i = 0; i <= bytes; ++i) value = value << 8 | bits.ReadBits(8);
  return value;
}

uint32_t ReadSamplingFrequency(SPL::BitstreamReader& bits) {
  const uint32_t index = bits.ReadBits(4);
  return index == 15 ? bits.ReadBits(24) : SamplingFrequency(index);
}

}  // namespace

bool AACGASpecificConfig::Parse(SPL::BitstreamReader& bits, uint8_t channelConfiguration, uint8_t audioObjectType) {
  Reset();
  bits.SkipBits(1);                         // frameLengthFlag
  if (bits.ReadBits(1)) bits.SkipBits(14);  // dependsOnCoreCoder, coreCoderDelay
  const uint32_t extensionFlag = bits.ReadBits(1);
  // A layout given by a program_config_element is not read here.
  if (channelConfiguration == 0) return false;
  if (audioObjectType == 6 || audioObjectType == 20) bits.SkipBits(3);  // layerNr
  if (extensionFlag) {
    if (audioObjectType == 22) bits.SkipBits(5 + 11);  // numOfSubFrame, layer_length
    if (audioObjectType == 17 || audioObjectType == 19 || audioObjectType == 20 || audioObjectType == 23) {
      bits.SkipBits(3);  // the three resilience flags
    }
    bits.SkipBits(1);  // extensionFlag3
  }
  return Conclude(SPL::ParseResult::kValid);
}

bool AACGASpecificConfig::Parse(const uint8_t* data, uint32_t size, uint8_t channelConfiguration,
                                uint8_t audioObjectType) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data, static_cast<int32_t>(size));
  return Parse(bits, channelConfiguration, audioObjectType);
}

bool AACAudioSpecificConfig::Parse(SPL::BitstreamReader& bits) {
  Reset();
  audioObjectType = static_cast<uint8_t>(bits.ReadBits(5));
  samplingFrequency = ReadSamplingFrequency(bits);
  channelConfiguration = static_cast<uint8_t>(bits.ReadBits(4));
  // Explicit SBR or PS signalling: the extension rate comes first, then the core object type.
  if (audioObjectType == 5 || audioObjectType == 29) {
    ReadSamplingFrequency(bits);
    audioObjectType = static_cast<uint8_t>(bits.ReadBits(5));
  }
  switch (audioObjectType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: break;
    default: return false;
  }
  AACGASpecificConfig ga;
  if (!ga.Parse(bits, channelConfiguration, audioObjectType)) {
    return Conclude(ga.IsIncomplete() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
  }
  if (bits.error()) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  return Conclude(SPL::ParseResult::kValid);
}

bool AACAudioSpecificConfig::Parse(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data, static_cast<int32_t>(size));
  return Parse(bits);
}

bool AACLATMStreamMuxConfig::ParseStream(SPL::BitstreamReader& bits, size_t program, size_t layer) {
  const size_t stream = frameLengthType.size();
  streamID[program][layer] = static_cast<uint8_t>(stream);
  progSIndx.push_back(static_cast<uint8_t>(program));
  laySIndx.push_back(static_cast<uint8_t>(layer));
  const bool useSameConfig = stream == 0 ? false : bits.ReadBits(1) != 0;
  if (useSameConfig) {
    audioSpecificConfig.push_back(audioSpecificConfig.back());
  } else {
    AACAudioSpecificConfig asc;
    if (audioMuxVersion == 1) {
      // The configuration is prefixed with its length in bits, and may be followed by fill bits.
      const uint32_t length = LatmGetValue(bits);
      const int32_t before = bits.GetBitsLeft();
      if (!asc.Parse(bits)) {
        return Conclude(asc.IsIncomplete() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
      }
      const int64_t used = before - bits.GetBitsLeft();
      if (used > length) return false;
      // A length read from damaged data can name billions of fill bits: stop once the reader runs dry.
      for (int64_t left = length - used; left > 0 && !bits.error(); left -= 32)
        bits.SkipBits(static_cast<int>(left < 32 ? left : 32));
    } else if (!asc.Parse(bits)) {
      return Conclude(asc.IsIncomplete() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
    }
    audioSpecificConfig.push_back(asc);
  }
  const uint8_t type = static_cast<uint8_t>(bits.ReadBits(3));
  frameLengthType.push_back(type);
  switch (type) {
    case 0: {
      bits.SkipBits(8);  // latmBufferFullness
      const uint8_t objectType = audioSpecificConfig.back().audioObjectType;
      const uint8_t previous = stream > 0 ? audioSpecificConfig[stream - 1].audioObjectType : 0;
      if (!allStreamsSameTimeFraming && (objectType == 6 || objectType == 20) && (previous == 8 || previous == 24)) {
        bits.SkipBits(6);  // coreFrameOffset
      }
      break;
    }
    case 1: bits.SkipBits(9); break;  // frameLength
    case 2: return false;
    case 3:
    case 4:
    case 5: bits.SkipBits(6); break;  // CELPframeLengthTableIndex
    case 6:
    case 7: bits.SkipBits(1); break;  // HVXCframeLengthTableIndex
  }
  return true;
}

bool AACLATMStreamMuxConfig::Parse(SPL::BitstreamReader& bits) {
  Reset();
  frameLengthType.clear();
  progSIndx.clear();
  laySIndx.clear();
  audioSpecificConfig.clear();
  audioMuxVersion = static_cast<uint8_t>(bits.ReadBits(1));
  audioMuxVersionA = audioMuxVersion ? static_cast<uint8_t>(bits.ReadBits(1)) : 0;
  if (audioMuxVersionA) return false;
  if (audioMuxVersion == 1) LatmGetValue(bits);  // taraBufferFullness
  allStreamsSameTimeFraming = static_cast<uint8_t>(bits.ReadBits(1));
  numSubFrames = static_cast<uint8_t>(bits.ReadBits(6));
  numProgram = static_cast<uint8_t>(bits.ReadBits(4));
  for (size_t program = 0; program <= numProgram; ++program) {
    numLayer[program] = static_cast<uint8_t>(bits.ReadBits(3));
    for (size_t layer = 0; layer <= numLayer[program]; ++layer) {
      if (!ParseStream(bits, program, layer)) return false;
      if (bits.error()) {
        return Conclude(SPL::ParseResult::kIncomplete);
      }
    }
  }
  if (bits.ReadBits(1)) {  // otherDataPresent
    if (audioMuxVersion == 1) {
      LatmGetValue(bits);
    } else {
      // otherDataLenTmp follows every otherDataLenEsc bit, the last (clear) one included.
      bool escape = true;
      while (escape && !bits.error()) {
        escape = bits.ReadBits(1) != 0;  // otherDataLenEsc
        bits.SkipBits(8);                // otherDataLenTmp
      }
    }
  }
  if (bits.ReadBits(1)) bits.SkipBits(8);  // crcCheckPresent, crcCheckSum
  if (bits.error()) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  return Conclude(SPL::ParseResult::kValid);
}

bool AACLATMStreamMuxConfig::Parse(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data, static_cast<int32_t>(size));
  return Parse(bits);
}

void AACPayloadLengthInfo::ReadSlotLength(SPL::BitstreamReader& bits, uint8_t type, size_t stream) {
  if (type == 0) {
    uint32_t length = 0;
    for (uint32_t tmp = 255; tmp == 255 && !bits.error();) {
      tmp = bits.ReadBits(8);
      length += tmp;
    }
    MuxSlotLengthBytes[stream] = static_cast<uint16_t>(length);
  } else if (type == 3 || type == 5 || type == 7) {
    MuxSlotLengthCoded[stream] = static_cast<uint8_t>(bits.ReadBits(2));
  }
}

bool AACPayloadLengthInfo::Parse(SPL::BitstreamReader& bits, const AACLATMStreamMuxConfig& config) {
  Reset();
  const size_t streams = config.StreamCount();
  MuxSlotLengthBytes.assign(streams, 0);
  MuxSlotLengthCoded.assign(streams, 0);
  AuEndFlag.assign(streams, 0);
  progCIndx.clear();
  layCIndx.clear();
  if (config.allStreamsSameTimeFraming) {
    for (size_t program = 0; program <= config.numProgram; ++program) {
      for (size_t layer = 0; layer <= config.numLayer[program]; ++layer) {
        const size_t stream = config.streamID[program][layer];
        ReadSlotLength(bits, config.frameLengthType[stream], stream);
      }
    }
  } else {
    const uint32_t chunks = bits.ReadBits(4) + 1;
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
      const uint32_t index = bits.ReadBits(4);
      if (index >= streams) return false;
      const uint8_t program = config.progSIndx[index];
      const uint8_t layer = config.laySIndx[index];
      progCIndx.push_back(program);
      layCIndx.push_back(layer);
      const size_t stream = config.streamID[program][layer];
      ReadSlotLength(bits, config.frameLengthType[stream], stream);
      if (config.frameLengthType[stream] == 0) AuEndFlag[stream] = static_cast<uint8_t>(bits.ReadBits(1));
    }
  }
  if (bits.error()) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  return Conclude(SPL::ParseResult::kValid);
}

bool AACPayloadLengthInfo::Parse(const uint8_t* data, uint32_t size, const AACLATMStreamMuxConfig& config) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data, static_cast<int32_t>(size));
  return Parse(bits, config);
}

bool AACPayloadLengthInfo::PayloadBits(const AACLATMStreamMuxConfig& config, uint64_t& bits) const {
  bits = 0;
  for (size_t stream = 0; stream < config.StreamCount() && stream < MuxSlotLengthBytes.size(); ++stream) {
    if (config.frameLengthType[stream] != 0) return false;
    bits += uint64_t{MuxSlotLengthBytes[stream]} * 8;
  }
  return true;
}

}  // namespace SPL_AAC
