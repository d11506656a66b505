/*
 * Packs and unpacks the 24-byte little-endian frame headers exchanged with the middleware. Both
 * kinds start with the two magic bytes, the frame version and a kind byte, and both keep the
 * payload length at offset 20, so one check validates either kind. Decoding refuses a header with
 * the wrong magic, version or kind, or with a length over the limit, by throwing an Error whose
 * GBK text begins with the caller's prefix.
 */
#include "platform/middleware_frame.h"

#include <fmt/format.h>

#include "common/error.h"
#include "common/text.h"

namespace vesk::wire {
namespace {

constexpr unsigned char kMagic0 = 'V';
constexpr unsigned char kMagic1 = 'F';
constexpr unsigned char kKindRequest = 0x01;
constexpr unsigned char kKindAnswer = 0x02;

// Writes the low 16 bits of v, low byte first; any higher bits are dropped.
void Put16(FrameHeaderBytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
// Splits v into two little-endian halves, so 0x12345678 becomes the bytes 78 56 34 12 at at..at+3.
void Put32(FrameHeaderBytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
std::uint32_t Get16(const FrameHeaderBytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}
// Inverse of Put32: the bytes 78 56 34 12 read back as 0x12345678.
std::uint32_t Get32(const FrameHeaderBytes& b, std::size_t at) {
    return Get16(b, at) | (Get16(b, at + 2) << 16);
}

FrameHeaderBytes Start(unsigned char kind) {
    // Value-initialised, so any offset an encoder does not fill stays zero.
    FrameHeaderBytes b{};
    b[0] = kMagic0;
    b[1] = kMagic1;
    b[2] = kFrameVersion;
    b[3] = kind;
    return b;
}

void Check(const FrameHeaderBytes& b, unsigned char kind, const char* utf8Prefix) {
    if (b[0] != kMagic0 || b[1] != kMagic1) {
        throw Error(Gbk(fmt::format("{}帧头标志不是VF", utf8Prefix)));
    }
    if (b[2] != kFrameVersion) {
        throw Error(
            Gbk(fmt::format("{}帧版本{}不受支持（支持版本{}）", utf8Prefix, b[2], kFrameVersion)));
    }
    if (b[3] != kind) {
        throw Error(Gbk(fmt::format("{}帧类型{}不符（应为{}）", utf8Prefix, b[3], kind)));
    }
    // The length is checked here, before a receiver sizes a payload buffer from it.
    const std::uint32_t length = Get32(b, 20);
    if (length > kMaxFramePayload) {
        throw Error(Gbk(
            fmt::format("{}数据长度{}字节超过上限{}字节", utf8Prefix, length, kMaxFramePayload)));
    }
}

}  // namespace

FrameHeaderBytes EncodeRequestHeader(const RequestHeader& h) {
    FrameHeaderBytes b = Start(kKindRequest);
    // Request layout: routing and function are 16-bit fields at 4 and 6, then function32, flag,
    // request id and length are 32-bit fields at 8, 12, 16 and 20.
    Put16(b, 4, h.routing);
    Put16(b, 6, h.function);
    Put32(b, 8, static_cast<std::uint32_t>(h.function32));
    Put32(b, 12, static_cast<std::uint32_t>(h.flag));
    Put32(b, 16, h.requestId);
    Put32(b, 20, h.length);
    return b;
}

FrameHeaderBytes EncodeAnswerHeader(const AnswerHeader& h) {
    FrameHeaderBytes b = Start(kKindAnswer);
    Put32(b, 4, static_cast<std::uint32_t>(h.function));
    Put32(b, 8, static_cast<std::uint32_t>(h.returnCode));
    Put32(b, 12, h.requestId);
    // Answers have no 16-bit fields; offset 16 is written as zero so that the length stays at
    // offset 20, as in requests.
    Put32(b, 16, 0);
    Put32(b, 20, h.length);
    return b;
}

RequestHeader DecodeRequestHeader(const FrameHeaderBytes& b) {
    Check(b, kKindRequest, "请求帧格式错误：");
    RequestHeader h;
    h.routing = static_cast<std::uint16_t>(Get16(b, 4));
    h.function = static_cast<std::uint16_t>(Get16(b, 6));
    h.function32 = static_cast<std::int32_t>(Get32(b, 8));
    h.flag = static_cast<std::int32_t>(Get32(b, 12));
    h.requestId = Get32(b, 16);
    h.length = Get32(b, 20);
    return h;
}

AnswerHeader DecodeAnswerHeader(const FrameHeaderBytes& b) {
    Check(b, kKindAnswer, "中间件应答格式错误：");
    AnswerHeader h;
    h.function = static_cast<std::int32_t>(Get32(b, 4));
    h.returnCode = static_cast<std::int32_t>(Get32(b, 8));
    h.requestId = Get32(b, 12);
    // Offset 16 is not read back, since an answer carries nothing there.
    h.length = Get32(b, 20);
    return h;
}

}  // namespace vesk::wire
