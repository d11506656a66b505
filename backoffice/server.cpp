#include "backoffice/server.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <asio.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "backoffice/connection.h"
#include "backoffice/serving_threads.h"
#include "common/error.h"
#include "common/text.h"
#include "platform/middleware_frame.h"

namespace vesk::backoffice {
namespace {

using asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// How long accepting waits after the process ran out of descriptors: retrying at once would
// spin, since the waiting client stays in the backlog until a descriptor is free.
constexpr std::chrono::milliseconds kAcceptBackOff{100};

bool OutOfDescriptors(const asio::error_code& ec) {
    return ec == asio::error::no_descriptors ||
           ec == asio::error_code(ENFILE, asio::error::get_system_category());
}

std::size_t DefaultMaxConnections() {
    constexpr rlim_t kCeiling = 1 << 16;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kCeiling;
    }
    return static_cast<std::size_t>(std::clamp<rlim_t>(limit.rlim_cur / 2, 1, kCeiling));
}

// The deadlines are checked by one sweep over the connections rather than a timer each, which
// would be set and cancelled around every request; a late frame is closed within a quarter of
// the read timeout (at most a second) after its deadline.
std::chrono::milliseconds SweepInterval(std::chrono::milliseconds readTimeout) {
    return std::clamp(readTimeout / 4, std::chrono::milliseconds(5),
                      std::chrono::milliseconds(1000));
}

// Opens the calling thread's text converters. Once the process is out of descriptors, opening
// one fails (the converters are loaded from files), and the conversion of an error's text would
// hide the error; a converter opened while descriptors were free keeps the conversion tables
// loaded for those that other threads open later.
void OpenTextConverters() {
    try {
        (void)Utf8(Gbk("连接"));
    } catch (const std::exception&) {
        // They open at the first conversion then.
    }
}

// The server's state; Server::Impl is this, under the name the header declares.
struct Core : ConnectionHost {
    DatabasePool databases;
    const FunctionRegistry& registry;
    ServerLimits limits;
    ServerLog log;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::signal_set signals{io};
    asio::steady_timer sweepTimer{io};
    asio::steady_timer acceptTimer{io};
    std::string boundAddress;
    std::uint16_t boundPort = 0;

    mutable std::mutex connectionsMutex;
    std::list<std::shared_ptr<Connection>> connections;
    bool atConnectionLimit = false;  // logged, until a client is admitted below the limit
    bool outOfDescriptors = false;   // logged, until an accept succeeds; the accept chain's own

    ServingThreads threads{io, OpenTextConverters};
    std::once_flag closeOnce;

    Core(DatabaseOpener open, const FunctionRegistry& r, ServerLimits l, ServerLog g)
        : databases(std::move(open)), registry(r), limits(l), log(std::move(g)) {
        OpenTextConverters();
        if (limits.maxConnections == 0) {
            limits.maxConnections = DefaultMaxConnections();
        }
        if (!log) {
            log = [](const std::string& line) {
                std::cerr << "vesk-backoffice: " << line << std::endl;
            };
        }
    }

    Answer Handle(const wire::RequestHeader& request, const std::string& payload) override;
    void Accept();
    void Admit(tcp::socket socket);
    std::shared_ptr<Connection> LongestIdle() const;
    void Forget(Connection& connection) override;
    void Sweep();
    void ScheduleSweep();
    void CloseAll();
    void CloseEverything();
    ServerStatistics Statistics() const;
};

}  // namespace

struct Server::Impl : Core {
    using Core::Core;
};

// Runs one request on a Database of the pool.
Answer Core::Handle(const wire::RequestHeader& request, const std::string& payload) {
    const ServingThreads::Request running = threads.BeginRequest();
    std::optional<DatabasePool::Lease> database;
    try {
        database.emplace(databases.Acquire());
    } catch (const std::exception& error) {
        Answer refusal;
        refusal.Refuse(kRefusedByFunction, error.what());
        return refusal;
    }
    (*database)->SetDeadline(SteadyClock::now() + limits.requestTimeout);
    RequestContext context{request.routing, request.function, request.function32, request.flag,
                           **database};
    Answer answer = registry.Dispatch(payload.data(), payload.size(), context);
    (*database)->ClearDeadline();
    return answer;
}

void Core::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (!ec) {
            outOfDescriptors = false;
            Admit(std::move(socket));
            Accept();
            return;
        }
        if (ec == asio::error::connection_aborted) {
            Accept();  // the client went away before it was taken
            return;
        }
        // Out of descriptors (or another failure that would repeat at once): the client waits
        // in the backlog while accepting pauses.
        if (OutOfDescriptors(ec) && !outOfDescriptors) {
            outOfDescriptors = true;
            log(fmt::format("打开的文件数已达上限（{}），暂停接受新连接，每{}毫秒再试",
                            ec.message(), kAcceptBackOff.count()));
        }
        acceptTimer.expires_after(kAcceptBackOff);
        acceptTimer.async_wait([this](const asio::error_code& waited) {
            if (!waited) {
                Accept();
            }
        });
    });
}

void Core::Admit(tcp::socket socket) {
    asio::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    socket.non_blocking(true, ec);
    if (ec) {
        return;
    }
    std::shared_ptr<Connection> connection;
    std::shared_ptr<Connection> evicted;
    try {
        connection = std::make_shared<Connection>(*this, std::move(socket), limits.readTimeout);
        std::lock_guard lock(connectionsMutex);
        if (connections.size() >= limits.maxConnections) {
            if (!atConnectionLimit) {
                atConnectionLimit = true;
                log(fmt::format("连接数已达上限{}，新的连接到来时关闭空闲最久的连接",
                                limits.maxConnections));
            }
            evicted = LongestIdle();
            if (!evicted) {
                return;  // every connection is busy: the newcomer is closed
            }
            connections.erase(evicted->position);
            evicted->listed = false;
        } else {
            atConnectionLimit = false;
        }
        connection->position = connections.insert(connections.end(), connection);
        connection->listed = true;
    } catch (const std::exception&) {
        return;  // out of memory: the newcomer is closed
    }
    if (evicted) {
        evicted->Shutdown();
    }
    connection->Start();
}

std::shared_ptr<Connection> Core::LongestIdle() const {
    std::shared_ptr<Connection> longest;
    for (const auto& connection : connections) {
        if (connection->Idle() && (!longest || connection->LastActive() < longest->LastActive())) {
            longest = connection;
        }
    }
    return longest;
}

void Core::Forget(Connection& connection) {
    std::lock_guard lock(connectionsMutex);
    if (connection.listed) {
        connections.erase(connection.position);
        connection.listed = false;
    }
}

void Core::Sweep() {
    const auto now = SteadyClock::now();
    std::vector<std::shared_ptr<Connection>> late;
    {
        std::lock_guard lock(connectionsMutex);
        for (const auto& connection : connections) {
            if (connection->Overdue(now)) {
                late.push_back(connection);
            }
        }
    }
    for (const auto& connection : late) {
        connection->Shutdown();
    }
}

void Core::ScheduleSweep() {
    sweepTimer.expires_after(SweepInterval(limits.readTimeout));
    sweepTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            Sweep();
            ScheduleSweep();
        }
    });
}

// Only while no serving thread runs.
void Core::CloseAll() {
    std::call_once(closeOnce, [this] { CloseEverything(); });
}

void Core::CloseEverything() {
    asio::error_code ignored;
    acceptor.close(ignored);
    signals.cancel(ignored);
    sweepTimer.cancel();
    acceptTimer.cancel();
    std::list<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(connectionsMutex);
        open.swap(connections);
        for (const auto& connection : open) {
            connection->listed = false;
        }
    }
    for (const auto& connection : open) {
        connection->CloseSocket();
    }
}

ServerStatistics Core::Statistics() const {
    ServerStatistics statistics;
    {
        std::lock_guard lock(connectionsMutex);
        statistics.connections = connections.size();
        for (const auto& connection : connections) {
            statistics.framesInProgress += connection->Receiving() ? 1 : 0;
            statistics.frameBytesReserved += connection->Reserved();
        }
    }
    statistics.threads = threads.Count();
    statistics.databases = databases.OpenCount();
    return statistics;
}

Server::Server(DatabaseOpener openDatabase, const FunctionRegistry& registry,
               const std::string& address, std::uint16_t port, ServerLimits limits, ServerLog log)
    : impl_(std::make_unique<Impl>(std::move(openDatabase), registry, limits, std::move(log))) {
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
    impl_->ScheduleSweep();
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

ServerStatistics Server::Statistics() const {
    return impl_->Statistics();
}

void Server::Run() {
    impl_->threads.Run();
    impl_->CloseAll();
}

void Server::Stop() {
    impl_->threads.Stop();
    if (impl_->io.get_executor().running_in_this_thread()) {
        return;  // a handler of the server's own (a signal): Run finishes the stop
    }
    impl_->threads.WaitForRun();
    impl_->CloseAll();
}

void Server::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) {
            Stop();
        }
    });
}

}  // namespace vesk::backoffice
