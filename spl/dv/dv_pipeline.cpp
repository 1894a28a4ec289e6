/*
 * Recognises a DV frame and works out its format, size, rate, audio and time code from packs at
 * fixed offsets. DecodeFrameInformation sets defaults from the header and the video source packs,
 * lets the frame-rate pack refine them, and reads the audio pack last. Parse adds the time code,
 * which depends on the system rate found before; Detect leaves it out.
 */
#include "spl/dv/dv_pipeline.h"

namespace SPL_DV {
namespace {

// Byte offsets from the frame's first byte (IEC 61834-2, SMPTE 314M 4.4).
constexpr uint32_t kVauxSourcePack = 448;
constexpr uint32_t kVauxSourceControlPack = 453;
constexpr uint32_t kFrameRatePack = 468;
// The AAUX source pack of DIF sequence 0: in audio block 0, or in audio block 3 as some writers order the packs.
constexpr uint32_t kAauxSourcePacks[] = {483, 4323};
constexpr uint32_t kSubcodeSyncBlocks[] = {83, 163};

// Two decimal digits, one in each half of the byte: 0x25 gives 25.
uint32_t Bcd(uint32_t code) { return (code >> 4) * 10 + (code & 15); }

}  // namespace

// Members are filled in along the way, so after a false return some of them may already be set.
bool DVInfo::DecodeFrameInformation(const uint8_t* data, uint32_t size) {
  if (size < kInfoBytes) return false;
  if (((data[0] >> 4) & 7) != 1 || (data[6] & 0x80)) return false;  // a header block; TF2: video present
  const bool fifty = data[3] & 0x80;                                // DSF: 625/50
  audioPresent = (data[5] & 0x80) == 0;                             // TF1
  dvKind = 1;
  scanCode = 2;
  pulldownKind = 0;
  bool smpte314 = true;  // APT, AP1, AP2 and AP3 all 1
  for (int i = 4; i <= 7; ++i) smpte314 = smpte314 && (data[i] & 7) == 1;

  if (data[kVauxSourcePack] != 0x60 || data[kVauxSourceControlPack] != 0x61) return false;
  const uint8_t source = data[kVauxSourcePack + 3];
  // The 625/50 flag is stored in both the header block and the source pack; a frame where they
  // disagree is refused.
  if (((source >> 5) & 1) != fifty) return false;
  const uint32_t stype = source & 0x1F;
  const uint32_t disp = data[kVauxSourceControlPack + 2] & 7;
  const uint32_t bcsys = data[kVauxSourceControlPack + 3] & 3;
  uint32_t factor = 1;
  // The system's picture rate: 25 or 29.97 a second, twice that for 720-line HD.
  const auto set_system_rate = [&](bool doubled) {
    // The rate codes are decimal digits written in hex. 0x30 stands for 30000/1001, with the
    // fraction kept in the numerator and denominator.
    systemFrameRateCode = doubled ? (fifty ? 0x50 : 0x60) : (fifty ? 0x25 : 0x30);
    frameRateNumerator = (fifty ? 25 : 30000) * (doubled ? 2 : 1);
    frameRateDenominator = fifty ? 1 : 1001;
  };
  // Two bits of stype decide: 20, 21 and 24 go to the HD branch, whereas 18 has the 0x02 bit set
  // and is handled as standard definition.
  const bool hd = (source & 0x10) && !(source & 0x02);
  if (!hd) {
    if (smpte314 || stype == 4) {
      if (stype == 0) {
        dvKind = 2;
      } else if (stype == 4) {
        dvKind = 3;
        factor = 2;
      } else {
        return false;
      }
    }
    const bool wide = (disp == 2 && (smpte314 || bcsys == 0)) || ((disp == 6 || disp == 7) && bcsys == 1);
    aspectNumerator = wide ? 16 : 4;
    aspectDenominator = wide ? 9 : 3;
    set_system_rate(false);
    width = 720;
    height = fifty ? 576 : 480;
  } else {
    aspectNumerator = 16;
    aspectDenominator = 9;
    if (stype == 20 || stype == 21) {
      dvKind = 5;
      width = 1920;
      height = 1080;
      scanCode = 3;
      factor = 4;
      set_system_rate(false);
    } else if (stype == 24) {
      dvKind = 4;
      width = 1280;
      height = 720;
      scanCode = 1;
      factor = 2;
      set_system_rate(true);
    } else {
      return false;
    }
  }
  // Factor 2 gives 288000 bytes for 625/50 and 240000 otherwise.
  frameSize = factor * (fifty ? 144000 : 120000);
  // The system rate is the default and must be set before ReadFrameRatePack, which may replace it.
  frameRateCode = systemFrameRateCode;

  ReadFrameRatePack(data + kFrameRatePack, fifty);
  frameRate = Bcd(frameRateCode) * (frameRateDenominator != 1 ? 1000 : 1);
  // A 720-line frame at 24, 25 or 30 without pulldown takes the pack's rate in place of the
  // doubled system rate: code 0x24 over 1001 becomes 24000/1001.
  if (dvKind == 4 && (frameRateCode == 0x25 || frameRateCode == 0x30 || frameRateCode == 0x24) && pulldownKind == 0) {
    frameRateNumerator = frameRate;
    systemFrameRateCode = frameRateCode;
  }
  // Comes after the frame-rate pack, which can clear audioPresent.
  if (audioPresent) ReadAudio(data, size);
  return true;
}

// The frame-rate pack, where present and its check byte holds, refines the rate, pulldown and scan of the
// source packs.
void DVInfo::ReadFrameRatePack(const uint8_t* pack, bool fifty) {
  // The check byte is the low byte of the sum, XORed with 0x55: 0x20, 0x24 and 0x0F add up to 0x53
  // and need 0x06. If it fails, the defaults stay.
  if (pack[0] != 0x64 || (((pack[1] + pack[2] + pack[3]) & 0xFF) ^ 0x55) != pack[4]) return;
  frameRateDenominator = (pack[1] & 0x20) ? 1 : 1001;
  frameRatePack = (pack[1] >> 4) & 1;
  frameRateCode = pack[2];
  if (dvKind != 4) {
    // Outside 720-line video, 50 and 60 are folded back to the system's 25 and 30.
    if (frameRateCode == 0x60 || frameRateCode == 0x50) frameRateCode = fifty ? 0x25 : 0x30;
    if (frameRateCode == 0x24) {
      pulldownPhase = pack[3] & 15;
      pulldownKind = (pack[1] & 0x40) ? 2 : 1;
    }
  } else {
    if ((frameRateCode == 0x25 || frameRateCode == 0x30) && (pack[1] & 3) < 3) pulldownKind = 3;
    if (frameRateCode == 0x24) {
      pulldownPhase = pack[3] & 15;
      // Phase 15 means no pulldown here, which lets the caller use 24 as the frame rate.
      pulldownKind = pulldownPhase < 15 ? ((pack[1] & 0x40) ? 2 : 1) : 0;
    }
    // Must follow the pulldown decisions above: a reduced rate without pulldown switches audio
    // off.
    if (frameRateCode != 0x50 && frameRateCode != 0x60 && pulldownKind == 0) audioPresent = 0;
  }
  if (pack[1] & 0x80) scanCode = 1;
  if (frameRatePack) {
    frameRateDenominator = 1;
    audioPresent = 0;
  }
}

void DVInfo::ReadAudio(const uint8_t* data, uint32_t size) {
  channels = 0;
  if ((data[5] & 0x80) == 0) {
    for (const uint32_t at : kAauxSourcePacks) {
      // The first source pack found decides. The bounds test matters for the second place, which
      // needs 4328 bytes.
      if (at + 5 > size || data[at] != 0x50) continue;
      static constexpr uint32_t kRates[] = {48000, 44100, 32000};
      const uint32_t smp = (data[at + 4] >> 3) & 7;
      // Codes above 2 have no rate in the table; channels stays 0 and the frame counts as having
      // no audio.
      if (smp > 2) break;
      channels = 2;
      sampleRate = kRates[smp];
      bitsPerSample = 16;
      audioFormat = 4;
      blockAlign = 4;
      break;
    }
  }
  audioPresent = channels > 0;
}

// Takes the first matching pack among six 8-byte sync blocks in each of two subcode blocks. It
// reads up to byte 210 without a size test, so the caller must ensure that much data.
void DVInfo::FindTimeCode(const uint8_t* data) {
  for (const uint32_t block : kSubcodeSyncBlocks) {
    for (uint32_t sync = 0; sync < 6; ++sync) {
      const uint8_t* s = data + block + 8 * sync;
      if (s[3] != 0x13) continue;  // TITLE TIME CODE pack
      tcDropFrame = (s[4] >> 6) & 1;
      frames = (s[4] & 15) + 10 * ((s[4] >> 4) & 3);
      seconds = (s[5] & 15) + 10 * ((s[5] >> 4) & 7);
      minutes = (s[6] & 15) + 10 * ((s[6] >> 4) & 7);
      hours = (s[7] & 15) + 10 * ((s[7] >> 4) & 3);
      timeCodePresent = 1;
      dropFrame = tcDropFrame;
      const uint32_t totalMinutes = hours * 60 + minutes;
      const uint32_t totalSeconds = totalMinutes * 60 + seconds;
      if (dropFrame) {
        // Drop-frame counting skips two numbers each minute except every tenth. 00:01:00 frame 2
        // gives 2 + 1800 - 2 = 1800, and 00:10:00 frame 0 gives 18000 - 20 + 2 = 17982.
        frameNumber = frames + 30 * totalSeconds - 2 * totalMinutes + 2 * (totalMinutes / 10);
      } else {
        const uint32_t rate = systemFrameRateCode == 0x25 || systemFrameRateCode == 0x50 ? 25 : 30;
        frameNumber = totalSeconds * rate + frames;
      }
      return;
    }
  }
}

bool DVInfo::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  static constexpr uint8_t kBlockId[] = {0x1F, 0x07, 0x00};
  if (size < 3) {
    // Only the bytes present are compared; a matching start waits for the rest.
    for (uint32_t i = 0; i < size; ++i) {
      if (data[i] != kBlockId[i]) return false;
    }
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  if (!IsFrameStart(data)) return false;
  // The size is not compared with frameSize later on, so a valid result does not by itself mean
  // that the whole frame is present.
  if (size < kSmallestFrame) return Conclude(SPL::ParseResult::kIncomplete);
  *this = DVInfo{};
  if (!DecodeFrameInformation(data, size)) return false;
  // Needs systemFrameRateCode from the step before to choose 25 or 30 frames a second.
  FindTimeCode(data);
  return Conclude(SPL::ParseResult::kValid);
}

// Starts from a fresh info on each attempt that passes the first tests; after a false return its
// contents are not a usable description.
bool DVStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool /*strict*/) {
  if (data == nullptr || size < DVInfo::kInfoBytes || !IsFrameStart(data)) return false;
  info = DVInfo{};
  return info.DecodeFrameInformation(data, size);
}

}  // namespace SPL_DV
