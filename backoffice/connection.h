#pragma once

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backoffice/function_registry.h"
#include "platform/middleware_frame.h"

// One client connection of the server (server.h): reads request frames, has each answered and
// writes the answer, one request at a time.
//
// A frame's body is taken in pieces as it arrives, so a connection holds what its client has
// sent, not what the header announces; between requests it holds nothing but its socket (the
// wait for the next frame reads into the header's own bytes). A frame begun must arrive whole,
// and an answer must be taken, within the read timeout; the server's sweep shuts down a
// connection that is Overdue.
namespace vesk::backoffice {

class Connection;

// What a connection needs of its server.
class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    // The answer to one request; a request's own failure is a refusal, not an exception.
    virtual Answer Handle(const wire::RequestHeader& request, const std::string& payload) = 0;
    // Called once when the connection has closed.
    virtual void Forget(Connection& connection) = 0;
};

// Its own handlers follow one another (at most one read or write is pending at a time), so they
// touch its state without a lock; other threads only read the atomic figures and Shutdown the
// socket, which ends the pending operation and lets the connection close itself.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    using Clock = std::chrono::steady_clock;

    // `socket` is in non-blocking mode.
    Connection(ConnectionHost& host, asio::ip::tcp::socket socket,
               std::chrono::milliseconds readTimeout);

    // Waits for the first request.
    void Start();
    // From any thread.
    void Shutdown();
    // Closes at once, without telling the host; only while no handler of the connection can
    // run (the server stopped).
    void CloseSocket();

    bool Idle() const { return phase_ == Phase::Idle; }
    bool Receiving() const { return phase_ == Phase::Receiving; }
    Clock::time_point LastActive() const;
    // A frame begun, or an answer waiting to be taken, past the read timeout.
    bool Overdue(Clock::time_point now) const;
    // Memory held for the frame being received.
    std::size_t Reserved() const { return reserved_; }

    // The host's bookkeeping: its place in the host's list, under the host's lock.
    std::list<std::shared_ptr<Connection>>::iterator position;
    bool listed = false;

  private:
    enum class Phase { Idle, Receiving, Running, Sending };

    void WaitForFrame();
    void OnBytes(const asio::error_code& ec, std::size_t n, bool firstOfFrame);
    void ContinueFrame();
    asio::mutable_buffer NextPiece();
    void Received(std::size_t n);
    void ForgetFrame();
    void Respond();
    std::array<asio::const_buffer, 2> Unsent() const;
    void Send();
    void Close();

    ConnectionHost& host_;
    asio::ip::tcp::socket socket_;
    const std::chrono::milliseconds readTimeout_;
    std::mutex mutex_;
    bool closed_ = false;

    // Read by other threads (the sweep, the statistics, the choice of a connection to close).
    std::atomic<Phase> phase_{Phase::Idle};
    std::atomic<std::int64_t> lastActive_;  // Clock ticks
    std::atomic<std::int64_t> deadline_;    // Clock ticks
    std::atomic<std::size_t> reserved_{0};

    wire::FrameHeaderBytes head_{};
    std::size_t headRead_ = 0;
    std::optional<wire::RequestHeader> request_;
    std::string body_;
    std::size_t bodyRead_ = 0;

    wire::FrameHeaderBytes answerHead_{};
    std::string answerBody_;
    std::size_t sent_ = 0;
};

}  // namespace vesk::backoffice
