#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "middleware/packet.h"

// The frames that carry middleware packets over TCP between TcpCommClient and the back-office
// stand-in (docs/wire-format.md). Every frame is a 24-byte header, little-endian, followed by
// `length` bytes of encoded packet. Shared by the client and the server so that both read and
// write exactly the same layout.
namespace vesk::wire {

inline constexpr std::uint8_t kFrameVersion = 1;
inline constexpr std::size_t kFrameHeaderBytes = 24;
// Largest payload a frame may announce (one packet at most); a larger length is a malformed frame.
inline constexpr std::uint32_t kMaxFramePayload = kMaxPacketBytes;

using FrameHeaderBytes = std::array<unsigned char, kFrameHeaderBytes>;

struct RequestHeader {
    std::uint16_t routing = 0;
    std::uint16_t function = 0;
    std::int32_t function32 = 0;
    std::int32_t flag = 0;  // short form: the flag (5); long form: the send time value
    std::uint32_t requestId = 0;
    std::uint32_t length = 0;
};

struct AnswerHeader {
    std::int32_t function = 0;
    std::int32_t returnCode = 0;
    std::uint32_t requestId = 0;
    std::uint32_t length = 0;
};

FrameHeaderBytes EncodeRequestHeader(const RequestHeader& header);
FrameHeaderBytes EncodeAnswerHeader(const AnswerHeader& header);

// Decode a header; throw vesk::Error (GBK text) when the magic, version or kind is wrong or the
// length exceeds kMaxFramePayload. The receiver then closes the connection: after a bad header
// the byte stream can no longer be trusted.
RequestHeader DecodeRequestHeader(const FrameHeaderBytes& bytes);
AnswerHeader DecodeAnswerHeader(const FrameHeaderBytes& bytes);

}  // namespace vesk::wire
