#include "backoffice/server.h"

#include <fmt/format.h>
#include <asio.hpp>

#include <atomic>
#include <csignal>
#include <list>
#include <mutex>
#include <thread>

#include "common/error.h"
#include "common/text.h"
#include "platform/middleware_frame.h"

namespace vesk::backoffice {
namespace {

using asio::ip::tcp;

// One client connection, served by its own thread with blocking reads and writes. Stop wakes a
// blocked read by shutting the socket down; the serving thread alone closes it.
struct Connection {
    explicit Connection(tcp::socket s) : socket(std::move(s)) {}

    tcp::socket socket;
    std::thread thread;
    std::mutex mutex;
    bool closed = false;
    std::atomic<bool> finished{false};

    void Shutdown() {
        std::lock_guard lock(mutex);
        if (!closed) {
            asio::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
        }
    }
    void Close() {
        std::lock_guard lock(mutex);
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        closed = true;
    }
};

}  // namespace

struct Server::Impl {
    DatabaseOpener openDatabase;
    const FunctionRegistry& registry;
    std::chrono::milliseconds requestTimeout;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io};
    std::mutex connectionsMutex;
    std::list<std::shared_ptr<Connection>> connections;
    bool stopping = false;
    std::string boundAddress;
    std::uint16_t boundPort = 0;

    Impl(DatabaseOpener o, const FunctionRegistry& r, std::chrono::milliseconds t)
        : openDatabase(std::move(o)), registry(r), requestTimeout(t) {}

    // Runs one request on the connection's own data, opened at its first request.
    Answer Handle(const wire::RequestHeader& request, const std::string& payload,
                  std::unique_ptr<Database>& database) {
        if (!database) {
            try {
                database = openDatabase();
            } catch (const std::exception& error) {
                Answer refusal;
                refusal.Refuse(kRefusedByFunction, error.what());
                return refusal;
            }
        }
        database->SetDeadline(std::chrono::steady_clock::now() + requestTimeout);
        RequestContext context{request.routing, request.function, request.function32, request.flag,
                               *database};
        Answer answer = registry.Dispatch(payload.data(), payload.size(), context);
        database->ClearDeadline();
        return answer;
    }

    void Accept() {
        acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            if (ec) {
                if (ec != asio::error::operation_aborted && acceptor.is_open()) {
                    Accept();  // a failed accept (the client went away) ends nothing else
                }
                return;
            }
            asio::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto connection = std::make_shared<Connection>(std::move(socket));
            std::lock_guard lock(connectionsMutex);
            ReapFinished();
            if (stopping) {
                connection->Close();
                return;
            }
            connection->thread = std::thread([this, connection] { Serve(*connection); });
            connections.push_back(std::move(connection));
            Accept();
        });
    }

    // Joins the threads of connections that have ended. Called with connectionsMutex held.
    void ReapFinished() {
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->finished) {
                (*it)->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Serve(Connection& connection) {
        std::unique_ptr<Database> database;
        try {
            for (;;) {
                wire::FrameHeaderBytes head{};
                asio::error_code ec;
                asio::read(connection.socket, asio::buffer(head), ec);
                if (ec) {
                    break;  // the client closed, or Stop
                }
                // A malformed header ends this connection only (the Error leaves the loop).
                const wire::RequestHeader request = wire::DecodeRequestHeader(head);
                std::string payload(request.length, '\0');
                asio::read(connection.socket, asio::buffer(payload), ec);
                if (ec) {
                    break;
                }
                Answer answer = Handle(request, payload, database);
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
                header.function = request.function32;
                header.returnCode = answer.returnCode;
                header.requestId = request.requestId;
                header.length = static_cast<std::uint32_t>(body.size());
                const wire::FrameHeaderBytes answerHead = wire::EncodeAnswerHeader(header);
                const std::array<asio::const_buffer, 2> buffers{asio::buffer(answerHead),
                                                                asio::buffer(body)};
                asio::write(connection.socket, buffers, ec);
                if (ec) {
                    break;
                }
            }
        } catch (const std::exception&) {
            // Malformed frame or a failure of the transport: only this connection ends.
        }
        connection.Close();
        connection.finished = true;
    }

    void Stop() {
        {
            std::lock_guard lock(connectionsMutex);
            if (stopping) {
                return;
            }
            stopping = true;
        }
        asio::post(io, [this] {
            asio::error_code ignored;
            acceptor.close(ignored);
            signals.cancel(ignored);
        });
        io.stop();
        std::list<std::shared_ptr<Connection>> open;
        {
            std::lock_guard lock(connectionsMutex);
            open.swap(connections);
        }
        for (const auto& connection : open) {
            connection->Shutdown();
        }
        for (const auto& connection : open) {
            if (connection->thread.joinable()) {
                connection->thread.join();
            }
        }
    }
};

Server::Server(DatabaseOpener openDatabase, const FunctionRegistry& registry,
               const std::string& address, std::uint16_t port,
               std::chrono::milliseconds requestTimeout)
    : impl_(std::make_unique<Impl>(std::move(openDatabase), registry, requestTimeout)) {
    asio::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) {
        throw Error(Gbk(fmt::format("监听地址{}无效", address)));
    }
    const tcp::endpoint endpoint(ip, port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        impl_->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw Error(Gbk(fmt::format("无法监听{}:{}：{}", address, port, ec.message())));
    }
    const tcp::endpoint bound = impl_->acceptor.local_endpoint(ec);
    impl_->boundAddress = bound.address().to_string();
    impl_->boundPort = bound.port();
    impl_->Accept();
}

Server::~Server() {
    Stop();
}

std::string Server::Address() const {
    return impl_->boundAddress;
}

std::uint16_t Server::Port() const {
    return impl_->boundPort;
}

void Server::Run() {
    {
        std::lock_guard lock(impl_->connectionsMutex);
        if (impl_->stopping) {
            return;
        }
    }
    impl_->io.run();
}

void Server::Stop() {
    impl_->Stop();
}

void Server::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) {
            impl_->Stop();
        }
    });
}

}  // namespace vesk::backoffice
