/*
 * Implements the blocking TCP middleware client on asio, running its own io_context only while a
 * call waits. Put builds a request header with a fresh request id and hands it to Impl::Send,
 * which marks the request pending, reconnects when there is no connection or the idle one has
 * died, and writes the header and payload together; a failure is stored, not thrown. Get reports
 * that stored failure, or reads a header and then its payload before one shared deadline and
 * checks that the answer's id matches the pending one. The accessors expose the answer or failure
 * that Impl keeps from the last Get.
 */
#include "platform/tcp_comm_client.h"

#include <fmt/format.h>
#include <asio.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "platform/middleware_frame.h"

namespace vesk {
namespace {

using SteadyClock = std::chrono::steady_clock;
using asio::ip::tcp;

// Limit for connecting and for sending one request.
constexpr std::chrono::milliseconds kSendTimeout{10'000};

}  // namespace

struct TcpCommClient::Impl {
    std::string host;
    std::uint16_t port;

    asio::io_context io;
    tcp::socket socket{io};
    bool connected = false;

    // The request in flight and the outcome of the last exchange.
    std::uint32_t nextRequestId = 1;
    // pendingId is the id the next answer must carry; pendingFunction is what AnswerFunction
    // reports if the exchange fails.
    std::uint32_t pendingId = 0;
    int pendingFunction = 0;
    bool pending = false;
    std::optional<std::string> putFailure;  // set when Put could not send

    int answerFunction = 0;
    int returnCode = 0;
    // Holds the payload of the last successful Get; AnswerBuffer points into it, so that pointer
    // is only meaningful until the next Put or Get.
    std::vector<char> answer;
    std::string errorText;

    Impl(std::string h, std::uint16_t p) : host(std::move(h)), port(p) {}

    std::string Address() const { return fmt::format("{}:{}", host, port); }

    void Close() {
        // Errors are ignored because Close also runs on sockets that are unconnected or already
        // broken; clearing connected makes the next Send reconnect.
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        connected = false;
    }

    // Runs the handlers until `done` or the deadline. At the deadline the socket is closed and
    // the aborted handlers are run to completion, so none outlives the locals it refers to.
    bool RunUntil(const bool& done, SteadyClock::time_point deadline) {
        // The context stops once it runs out of work, and a stopped context returns at once, so it
        // must be restarted before each wait.
        io.restart();
        while (!done) {
            const auto now = SteadyClock::now();
            if (now >= deadline) {
                break;
            }
            // Waits at most the time left, so the loop cannot run past the deadline by more than
            // one handler.
            io.run_one_for(deadline - now);
        }
        if (done) {
            return true;
        }
        Close();
        io.restart();
        io.run();
        return false;
    }

    // Empty on success, else the failure text (GBK).
    std::string Connect() {
        Close();
        const auto deadline = SteadyClock::now() + kSendTimeout;
        asio::error_code ec;
        tcp::resolver resolver(io);
        // Name resolution is synchronous and not bound by the deadline; only the connect attempt
        // is.
        const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
        if (ec) {
            return Gbk(
                fmt::format("连接中间件失败：{} 无法解析地址（{}）", Address(), ec.message()));
        }
        bool done = false;
        // async_connect tries the resolved endpoints in turn and reports the last error if none of
        // them accepts.
        asio::async_connect(socket, endpoints,
                            [&](const asio::error_code& error, const tcp::endpoint&) {
                                ec = error;
                                done = true;
                            });
        if (!RunUntil(done, deadline)) {
            return Gbk(fmt::format("连接中间件失败：{} 连接超时({}秒)", Address(),
                                   std::chrono::ceil<std::chrono::seconds>(kSendTimeout).count()));
        }
        if (ec == asio::error::connection_refused) {
            Close();
            return Gbk(fmt::format("连接中间件失败：{} 拒绝连接", Address()));
        }
        if (ec) {
            Close();
            return Gbk(fmt::format("连接中间件失败：{} {}", Address(), ec.message()));
        }
        // Disables Nagle's algorithm so that small frames go out at once; the connection counts as
        // made whether or not the option could be set.
        socket.set_option(tcp::no_delay(true), ec);
        connected = true;
        return {};
    }

    // A connection that the server has closed while idle reads as end-of-file at once; finding
    // that before sending lets a restarted server answer the very next request.
    bool IdleConnectionAlive() {
        asio::error_code ec;
        socket.non_blocking(true, ec);
        char byte = 0;
        // Peeks one byte without consuming it, in non-blocking mode, so that an idle socket
        // answers would_block instead of waiting.
        const std::size_t n = socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, ec);
        asio::error_code ignored;
        socket.non_blocking(false, ignored);
        // Would-block means nothing to read: the connection is idle and open. Bytes that nobody
        // asked for, end-of-file or an error all make the connection useless.
        return ec == asio::error::would_block && n == 0;
    }

    void Send(const wire::RequestHeader& header, const char* buffer) {
        // An answer still owed to an earlier request would arrive first: drop that connection.
        if (pending && connected) {
            Close();
        }
        // The previous exchange's results are wiped first, so a failed Send leaves no stale answer
        // for Get to return.
        answer.clear();
        errorText.clear();
        returnCode = 0;
        putFailure.reset();
        pending = true;
        pendingId = header.requestId;
        // Prefers the 32-bit function number: function 0 with function32 3198 records 3198, while
        // a function32 of 0 records the 16-bit function.
        pendingFunction = header.function32 != 0 ? header.function32 : header.function;

        // A dead idle connection is replaced before the write rather than found by a failed write,
        // so the request reaches the live server.
        if (connected && !IdleConnectionAlive()) {
            Close();
        }
        if (!connected) {
            std::string failure = Connect();
            if (!failure.empty()) {
                putFailure = std::move(failure);
                return;
            }
        }
        const wire::FrameHeaderBytes head = wire::EncodeRequestHeader(header);
        // The header and the payload go out as one gather write; for a zero length the payload
        // buffer is empty.
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head),
                                                        asio::buffer(buffer, header.length)};
        bool done = false;
        asio::error_code ec;
        asio::async_write(socket, buffers, [&](const asio::error_code& error, std::size_t) {
            ec = error;
            done = true;
        });
        // On a time-out RunUntil has already closed the socket, so no half-sent frame stays on the
        // connection.
        if (!RunUntil(done, SteadyClock::now() + kSendTimeout)) {
            putFailure =
                Gbk(fmt::format("发送请求到中间件超时({}秒)",
                                std::chrono::ceil<std::chrono::seconds>(kSendTimeout).count()));
            return;
        }
        if (ec) {
            Close();
            putFailure = Gbk("与中间件的连接已断开");
        }
    }

    // Returns -1 with AnswerFunction set to the pending function, so loops waiting for a matching
    // function number stop. Clearing pending makes a repeated Get report that no request is
    // waiting.
    int Fail(std::string text) {
        returnCode = -1;
        answerFunction = pendingFunction;
        answer.clear();
        errorText = std::move(text);
        pending = false;
        return returnCode;
    }

    // Reads exactly `size` bytes into `into` before the deadline; empty on success, else the
    // failure text. Any failure closes the connection.
    std::string Read(void* into, std::size_t size, SteadyClock::time_point deadline, int seconds) {
        bool done = false;
        asio::error_code ec;
        asio::async_read(socket, asio::buffer(into, size),
                         [&](const asio::error_code& error, std::size_t) {
                             ec = error;
                             done = true;
                         });
        if (!RunUntil(done, deadline)) {
            return Gbk(fmt::format("等待中间件应答超时({}秒)", seconds));
        }
        if (ec) {
            Close();
            return Gbk("与中间件的连接已断开");
        }
        return {};
    }

    int Get(int seconds) {
        // A failure stored by Put is reported once and then cleared.
        if (putFailure) {
            std::string text = std::move(*putFailure);
            putFailure.reset();
            return Fail(std::move(text));
        }
        if (!pending) {
            return Fail(Gbk("没有等待应答的请求"));
        }
        // A negative wait counts as zero. One deadline covers header and payload: with Get(5) and
        // a header that arrives after 3 seconds, the payload gets the remaining 2 seconds.
        const auto deadline = SteadyClock::now() + std::chrono::seconds(std::max(seconds, 0));
        wire::FrameHeaderBytes head{};
        if (std::string failure = Read(head.data(), head.size(), deadline, seconds);
            !failure.empty()) {
            return Fail(std::move(failure));
        }
        wire::AnswerHeader header;
        try {
            header = wire::DecodeAnswerHeader(head);
            // An answer with another id is not skipped: the stream is treated as out of step and
            // the connection is closed.
            if (header.requestId != pendingId) {
                throw Error(Gbk(fmt::format("中间件应答格式错误：应答编号{}不是请求编号{}",
                                            header.requestId, pendingId)));
            }
        } catch (const Error& error) {
            Close();
            return Fail(error.what());
        }
        // The size is bounded because DecodeAnswerHeader refused any length over kMaxFramePayload.
        std::vector<char> payload(header.length);
        if (std::string failure = Read(payload.data(), payload.size(), deadline, seconds);
            !failure.empty()) {
            return Fail(std::move(failure));
        }
        pending = false;
        answerFunction = header.function;
        // A positive return code from the server is still a completed exchange: its payload is
        // kept and its code returned as is.
        returnCode = header.returnCode;
        answer = std::move(payload);
        errorText.clear();
        return returnCode;
    }
};

TcpCommClient::TcpCommClient(std::string host, std::uint16_t port)
    : impl_(std::make_unique<Impl>(std::move(host), port)) {}

TcpCommClient::~TcpCommClient() {
    // Shuts the socket down before Impl and its io_context are destroyed.
    impl_->Close();
}

void TcpCommClient::Put(std::uint16_t routing, std::uint16_t function, const char* buffer,
                        int length, int flag) {
    // The short form reuses the 16-bit function as function32 and passes the flag as the send-time
    // field.
    Put(routing, function, function, buffer, length, flag);
}

void TcpCommClient::Put(std::uint16_t routing, std::uint16_t function, std::int32_t function32,
                        const char* buffer, int length, int sendTime) {
    wire::RequestHeader header;
    header.routing = routing;
    header.function = function;
    header.function32 = function32;
    header.flag = sendTime;
    // Ids rise per client so that answers can be matched; an id is used up even when the length
    // check below fails.
    header.requestId = impl_->nextRequestId++;
    // Rejects a negative length, a null buffer with a positive length, or more than one packet;
    // the cast runs only after a negative length has been ruled out.
    if (length < 0 || (buffer == nullptr && length > 0) ||
        static_cast<std::uint32_t>(length) > wire::kMaxFramePayload) {
        // Records a pending request with a stored failure without touching the socket, so the next
        // Get returns -1 with this text at once.
        impl_->pending = true;
        impl_->pendingFunction = function32;
        impl_->putFailure = Gbk(fmt::format("请求数据长度{}无效", length));
        return;
    }
    header.length = static_cast<std::uint32_t>(length);
    impl_->Send(header, buffer);
}

int TcpCommClient::Get(int seconds) {
    return impl_->Get(seconds);
}
int TcpCommClient::AnswerFunction() const {
    return impl_->answerFunction;
}
int TcpCommClient::ReturnCode() const {
    return impl_->returnCode;
}
const char* TcpCommClient::AnswerBuffer() const {
    return impl_->answer.data();
}
int TcpCommClient::AnswerLength() const {
    return static_cast<int>(impl_->answer.size());
}
const char* TcpCommClient::ErrorText() const {
    return impl_->errorText.c_str();
}
bool TcpCommClient::Connected() const {
    return impl_->connected;
}

}  // namespace vesk
