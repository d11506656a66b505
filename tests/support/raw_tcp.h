#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Plain TCP ends for the transport tests: a server that answers each connection with a script,
// and a client connection that sends raw bytes. Loopback only.
namespace vesk::test {

// Accepts connections on 127.0.0.1 (a free port) in a background thread and hands each one to
// `script` with functions to read and write raw bytes; the connection is closed when the script
// returns.
class ScriptedServer {
  public:
    struct Io {
        std::function<std::string(std::size_t)> read;  // exactly n bytes, "" at end of stream
        std::function<void(const std::string&)> write;
    };
    explicit ScriptedServer(std::function<void(Io&)> script);
    ~ScriptedServer();
    std::uint16_t Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RawConnection {
  public:
    RawConnection(const std::string& host, std::uint16_t port);
    ~RawConnection();
    void Write(const std::string& bytes);
    // Reads exactly n bytes; "" when the peer closed first.
    std::string Read(std::size_t n);
    // True when the peer closes the connection within `seconds`.
    bool ClosedByPeer(int seconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::test
