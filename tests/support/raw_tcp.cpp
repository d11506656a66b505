/*
 * Provides loopback TCP endpoints built on Asio. ScriptedServer binds port 0 and runs a chain of
 * asynchronous accepts on a background thread; each accepted socket is handed to the script
 * synchronously inside the accept handler. RawConnection is a blocking client with its own
 * io_context, which ClosedByPeer drives for a bounded time.
 */
#include "support/raw_tcp.h"

#include <asio.hpp>

#include <chrono>

namespace vesk::test {

using asio::ip::tcp;

struct ScriptedServer::Impl {
    asio::io_context io;
    // Port 0 lets the system pick a free port, which Port() reads back from the bound acceptor.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::thread thread;
    std::function<void(Io&)> script;

    void Accept() {
        // The script runs on the io thread inside this handler, so connections are served one at a
        // time: the next accept is armed only after the script returns.
        acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            if (ec) {
                return;
            }
            Io io;
            // read and write capture the socket by reference and are valid only during the script
            // call. Any error, including end of stream before n bytes, makes read return an empty
            // string.
            io.read = [&socket](std::size_t n) {
                std::string bytes(n, '\0');
                asio::error_code error;
                asio::read(socket, asio::buffer(bytes), error);
                return error ? std::string() : bytes;
            };
            io.write = [&socket](const std::string& bytes) {
                asio::error_code error;
                asio::write(socket, asio::buffer(bytes), error);
            };
            script(io);
            asio::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            // The accept is re-armed for the next connection. An accept error, such as the
            // acceptor being closed, ends the chain.
            Accept();
        });
    }
};

ScriptedServer::ScriptedServer(std::function<void(Io&)> script) : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    impl_->Accept();
    // The thread starts after Accept has queued work, so run() has something pending and does not
    // return at once.
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

ScriptedServer::~ScriptedServer() {
    // The destructor asks the io thread to close the acceptor, stops the loop, then joins; a
    // script still running delays the join until it returns.
    asio::post(impl_->io, [this] { impl_->acceptor.close(); });
    impl_->io.stop();
    impl_->thread.join();
}

std::uint16_t ScriptedServer::Port() const {
    return impl_->acceptor.local_endpoint().port();
}

struct RawConnection::Impl {
    asio::io_context io;
    tcp::socket socket{io};
};

RawConnection::RawConnection(const std::string& host, std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
    impl_->socket.connect(tcp::endpoint(asio::ip::make_address(host), port));
}

RawConnection::~RawConnection() {
    asio::error_code ignored;
    impl_->socket.close(ignored);
}

void RawConnection::Write(const std::string& bytes) {
    asio::error_code ignored;
    asio::write(impl_->socket, asio::buffer(bytes), ignored);
}

std::string RawConnection::Read(std::size_t n) {
    std::string bytes(n, '\0');
    asio::error_code error;
    asio::read(impl_->socket, asio::buffer(bytes), error);
    return error ? std::string() : bytes;
}

bool RawConnection::ClosedByPeer(int seconds) {
    bool closed = false;
    bool done = false;
    char byte = 0;
    // This is a one-byte read. Any error, such as end of stream or a reset, counts as closed. A
    // byte that arrives counts as open and is consumed.
    impl_->socket.async_read_some(asio::buffer(&byte, 1),
                                  [&](const asio::error_code& ec, std::size_t) {
                                      closed = static_cast<bool>(ec);
                                      done = true;
                                  });
    // restart() is needed because the io_context may have run out of work on an earlier call.
    impl_->io.restart();
    impl_->io.run_for(std::chrono::seconds(seconds));
    if (!done) {
        // Cancelling and running to completion lets the handler finish before the local flags it
        // captured by reference go out of scope.
        impl_->socket.cancel();
        impl_->io.restart();
        impl_->io.run();
    }
    return closed;
}

}  // namespace vesk::test
