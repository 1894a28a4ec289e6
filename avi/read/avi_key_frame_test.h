// Whether a video chunk that no index describes holds a key frame, judged from its first bytes by the stream's
// compression code: MPEG-4 Part 2 (an I-VOP, ISO/IEC 14496-2 6.2.5), H.264 (an IDR slice, ISO/IEC 14496-10
// 7.4.1.2), HEVC (an IRAP picture, ISO/IEC 23008-2 7.4.2.2), and the family's own QUV3 and QUV4 frames.
#pragma once

#include <cstdint>
#include <span>

namespace qva::avi {

// The bytes that the test looks at, at most.
inline constexpr uint32_t kKeyFrameTestBytes = 64 * 1024;

bool IsKeyFrameContent(uint32_t compression, std::span<const uint8_t> payload);

}  // namespace qva::avi
