#pragma once

#include <string>

#include "middleware/packet.h"
#include "platform/middleware_frame.h"
#include "support/raw_tcp.h"

// Requests and answers written and read byte for byte, for the tests that hold many plain
// connections to the back office or must pick the connection a request goes on.
namespace vesk::test {

// A 6900 request frame carrying `gbkSql` as the module sends it.
inline std::string SqlRequestFrame(const std::string& gbkSql) {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(gbkSql);
    const std::string& payload = pack.EncodedBytes();
    wire::RequestHeader header;
    header.function = 6900;
    header.function32 = 6900;
    header.flag = 5;
    header.length = static_cast<std::uint32_t>(payload.size());
    const wire::FrameHeaderBytes head = wire::EncodeRequestHeader(header);
    return std::string(head.begin(), head.end()) + payload;
}

struct RawAnswer {
    int returnCode = -1;    // -1: the connection ended before a whole answer came
    std::string errorInfo;  // GBK, for a refusal
};

inline RawAnswer ReadAnswer(RawConnection& connection) {
    RawAnswer answer;
    const std::string headBytes = connection.Read(wire::kFrameHeaderBytes);
    if (headBytes.empty()) {
        return answer;
    }
    wire::FrameHeaderBytes head{};
    std::copy(headBytes.begin(), headBytes.end(), head.begin());
    const wire::AnswerHeader header = wire::DecodeAnswerHeader(head);
    const std::string body = connection.Read(header.length);
    if (body.size() != header.length) {
        return answer;
    }
    answer.returnCode = header.returnCode;
    if (header.returnCode > 0) {
        TUnpack unpack;
        unpack.Open(body.data(), static_cast<int>(body.size()));
        answer.errorInfo = unpack.GetSection(0).FieldByName("error_info").GetAsString();
    }
    return answer;
}

inline RawAnswer ExchangeRaw(RawConnection& connection, const std::string& gbkSql) {
    connection.Write(SqlRequestFrame(gbkSql));
    return ReadAnswer(connection);
}

}  // namespace vesk::test
