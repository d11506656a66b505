/*
 * Serves one client socket, one frame at a time. It reads a fixed-size head and then a body of the
 * announced length, hands the frame to the host, encodes the answer with its header, writes it,
 * and then waits for the next frame. Reads and writes go to the socket directly until it would
 * block, and only then fall back to an asio async operation. Each handler keeps the connection
 * alive through shared_from_this. phase_, deadline_ and lastActive_ record progress for the host
 * through Overdue and LastActive. Close releases every buffer and asks the host to forget the
 * connection.
 */
#include "backoffice/connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "common/error.h"

namespace vesk::backoffice {
namespace {

// A frame's body is taken in pieces of this size as they arrive, so that an announced length
// costs nothing until the bytes come.
constexpr std::size_t kBodyPiece = 64 * 1024;
// With the largest value, Overdue is never true while idle, running or finished sending.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The raw tick count lets times live in plain integers such as the atomic lastActive_.
std::int64_t Ticks(Connection::Clock::time_point time) {
    return time.time_since_epoch().count();
}

}  // namespace

Connection::Connection(ConnectionHost& host, asio::ip::tcp::socket socket,
                       std::chrono::milliseconds readTimeout)
    : host_(host),
      socket_(std::move(socket)),
      readTimeout_(readTimeout),
      lastActive_(Ticks(Clock::now())),
      deadline_(kNoDeadline) {}

void Connection::Start() {
    WaitForFrame();
}

void Connection::Shutdown() {
    // The lock and the closed_ flag keep Shutdown from touching a socket that CloseSocket has
    // already closed.
    std::lock_guard lock(mutex_);
    if (!closed_) {
        ::shutdown(socket_.native_handle(), SHUT_RDWR);
    }
}

void Connection::CloseSocket() {
    std::lock_guard lock(mutex_);
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    closed_ = true;
}

Connection::Clock::time_point Connection::LastActive() const {
    return Clock::time_point(Clock::duration(lastActive_.load()));
}

bool Connection::Overdue(Clock::time_point now) const {
    return deadline_ < Ticks(now);
}

void Connection::WaitForFrame() {
    phase_ = Phase::Idle;
    lastActive_ = Ticks(Clock::now());
    // The read timeout is not armed while idle; only the first bytes of a frame start it.
    socket_.async_read_some(asio::buffer(head_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                self->OnBytes(ec, n, true);
                            });
}

void Connection::OnBytes(const asio::error_code& ec, std::size_t n, bool firstOfFrame) {
    if (ec) {
        Close();  // the client closed, or the connection was shut down
        return;
    }
    if (firstOfFrame) {
        phase_ = Phase::Receiving;
        // The deadline is set once per frame, so the whole frame must arrive within readTimeout of
        // its first bytes, however many reads it takes.
        deadline_ = Ticks(Clock::now() + readTimeout_);
    }
    Received(n);
    ContinueFrame();
}

// Reads what has arrived of the frame without waiting, then waits for more in the reactor.
void Connection::ContinueFrame() {
    try {
        for (;;) {
            const asio::mutable_buffer piece = NextPiece();
            if (piece.size() == 0) {
                Respond();
                return;
            }
            asio::error_code ec;
            const std::size_t n = socket_.read_some(piece, ec);
            // The same piece is then awaited asynchronously; its handler passes false, so the
            // frame's deadline stays as it was.
            if (ec == asio::error::would_block) {
                socket_.async_read_some(
                    piece, [self = shared_from_this()](const asio::error_code& e, std::size_t m) {
                        self->OnBytes(e, m, false);
                    });
                return;
            }
            if (ec) {
                Close();
                return;
            }
            Received(n);
        }
    } catch (const std::exception&) {
        // Respond is called inside this try, so an exception from the host or from encoding the
        // answer also closes this connection.
        Close();  // a malformed header, or a failure of the transport: this connection only
    }
}

// Where the next bytes of the frame go; empty when the frame is whole. A malformed header
// throws Error.
asio::mutable_buffer Connection::NextPiece() {
    if (headRead_ < head_.size()) {
        return asio::buffer(head_.data() + headRead_, head_.size() - headRead_);
    }
    if (!request_) {
        // The header is decoded once, when the head is complete; a bad one throws here.
        request_ = wire::DecodeRequestHeader(head_);
    }
    if (bodyRead_ == request_->length) {
        return {};
    }
    if (bodyRead_ == body_.size()) {
        // The body grows by one piece only when the last piece is full. For example, a length of
        // 200000 gives sizes 65536, 131072, 196608 and then 200000.
        body_.resize(std::min<std::size_t>(request_->length, bodyRead_ + kBodyPiece));
        reserved_ = body_.capacity();
    }
    return asio::buffer(body_.data() + bodyRead_, body_.size() - bodyRead_);
}

void Connection::Received(std::size_t n) {
    // A count never spans head and body, since each piece lies within one of them.
    if (headRead_ < head_.size()) {
        headRead_ += n;
    } else {
        bodyRead_ += n;
    }
}

void Connection::ForgetFrame() {
    headRead_ = 0;
    bodyRead_ = 0;
    request_.reset();
    // Swapping with an empty string frees the capacity, which clear would keep.
    std::string().swap(body_);
    reserved_ = 0;
}

void Connection::Respond() {
    phase_ = Phase::Running;
    deadline_ = kNoDeadline;
    // The header is copied because ForgetFrame resets request_ just after the call.
    const wire::RequestHeader request = *request_;
    Answer answer = host_.Handle(request, body_);
    ForgetFrame();
    std::string body;
    try {
        body = answer.Encode();
    } catch (const Error& error) {
        Answer refusal;
        refusal.Refuse(kRefusedByFunction, error.what());
        answer = refusal;
        body = answer.Encode();
    }
    wire::AnswerHeader header;
    // The function and request id are echoed so that the client can match the answer to its
    // request.
    header.function = request.function32;
    header.returnCode = answer.returnCode;
    header.requestId = request.requestId;
    header.length = static_cast<std::uint32_t>(body.size());
    answerHead_ = wire::EncodeAnswerHeader(header);
    answerBody_ = std::move(body);
    sent_ = 0;
    phase_ = Phase::Sending;
    Send();
}

std::array<asio::const_buffer, 2> Connection::Unsent() const {
    if (sent_ < answerHead_.size()) {
        // While the head is unsent, the rest of the head and then the whole body; otherwise only
        // the rest of the body.
        return {asio::buffer(answerHead_) + sent_, asio::buffer(answerBody_)};
    }
    return {asio::buffer(answerBody_) + (sent_ - answerHead_.size()), asio::const_buffer()};
}

// Writes what the socket takes at once, then waits for the client to take the rest; the read
// timeout bounds that wait too.
void Connection::Send() {
    for (;;) {
        const std::array<asio::const_buffer, 2> unsent = Unsent();
        if (asio::buffer_size(unsent) == 0) {
            deadline_ = kNoDeadline;
            std::string().swap(answerBody_);
            WaitForFrame();
            return;
        }
        asio::error_code ec;
        const std::size_t n = socket_.write_some(unsent, ec);
        if (ec == asio::error::would_block) {
            // The deadline is armed at the first block of an answer and is not moved by later
            // progress.
            if (deadline_ == kNoDeadline) {
                deadline_ = Ticks(Clock::now() + readTimeout_);
            }
            socket_.async_write_some(
                unsent, [self = shared_from_this()](const asio::error_code& e, std::size_t m) {
                    if (e) {
                        self->Close();
                        return;
                    }
                    // sent_ is advanced here, and Send loops on what remains.
                    self->sent_ += m;
                    self->Send();
                });
            return;
        }
        if (ec) {
            Close();
            return;
        }
        sent_ += n;
    }
}

void Connection::Close() {
    // The socket is closed before the host forgets the connection; pending handlers still hold the
    // object until they finish.
    CloseSocket();
    ForgetFrame();
    std::string().swap(answerBody_);
    deadline_ = kNoDeadline;
    host_.Forget(*this);
}

}  // namespace vesk::backoffice
