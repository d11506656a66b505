#include "backoffice/serving_threads.h"

#include <system_error>
#include <vector>

namespace vesk::backoffice {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the leader may run one request before another thread takes over the waiting: short
// enough that others hardly notice, long enough that the module's ordinary requests never cause
// a change (and the watcher wakes only this often while requests come).
constexpr std::chrono::milliseconds kRelieveAfter{5};

std::int64_t Now() {
    return SteadyClock::now().time_since_epoch().count();
}

}  // namespace

ServingThreads::ServingThreads(asio::io_context& io, std::function<void()> prepareThread)
    : io_(io), prepareThread_(std::move(prepareThread)) {}

ServingThreads::~ServingThreads() {
    Stop();
    WaitForRun();
}

void ServingThreads::Run() {
    Thread* me = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || running_) {
            return;
        }
        running_ = true;
        me = &threads_.emplace_back();
        leader_ = me;
        try {
            watcher_ = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
            // Without a watcher a long request holds the others up, but they are served.
        }
    }
    Serve(*me);
    std::vector<std::thread> ending;
    {
        std::lock_guard lock(mutex_);
        for (Thread& thread : threads_) {
            if (thread.thread.joinable()) {
                ending.push_back(std::move(thread.thread));
            }
        }
        if (watcher_.joinable()) {
            ending.push_back(std::move(watcher_));
        }
    }
    for (std::thread& thread : ending) {
        thread.join();
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    runEnded_.notify_all();
}

void ServingThreads::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
        leaderChanged_.notify_all();
        watcherWake_.notify_all();
    }
    io_.stop();
}

void ServingThreads::WaitForRun() {
    std::unique_lock lock(mutex_);
    runEnded_.wait(lock, [this] { return !running_; });
}

ServingThreads::Request::~Request() {
    busySince_ = kNotBusy;
}

ServingThreads::Request ServingThreads::BeginRequest() {
    Thread* leader = leader_.load();
    leader->busySince = Now();
    requestsBegun_.fetch_add(1, std::memory_order_relaxed);
    if (watcherAsleep_.load(std::memory_order_relaxed) && watcherAsleep_.exchange(false)) {
        std::lock_guard lock(mutex_);
        watcherWake_.notify_one();
    }
    return Request(leader->busySince);
}

std::size_t ServingThreads::Count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

// Leads while it is the leader, one handler at a time, so that a thread relieved during a
// handler leaves as soon as the handler is done; parks while another leads.
void ServingThreads::Serve(Thread& me) {
    if (prepareThread_) {
        prepareThread_();
    }
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            me.parked = true;
            leaderChanged_.wait(lock, [&] { return stopping_ || leader_.load() == &me; });
            me.parked = false;
            if (stopping_) {
                return;
            }
        }
        while (leader_.load() == &me) {
            if (io_.run_one() == 0) {
                return;  // stopped
            }
        }
    }
}

void ServingThreads::Watch() {
    const auto relieveTicks =
        std::chrono::duration_cast<SteadyClock::duration>(kRelieveAfter).count();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::uint64_t begun = requestsBegun_.load();
        watcherWake_.wait_for(lock, kRelieveAfter);
        if (stopping_) {
            return;
        }
        Thread* leader = leader_.load();
        const std::int64_t busySince = leader->busySince.load();
        if (busySince != kNotBusy && Now() - busySince >= relieveTicks) {
            Relieve(leader);
        } else if (busySince == kNotBusy && requestsBegun_.load() == begun) {
            watcherAsleep_ = true;
            watcherWake_.wait(lock, [this] { return stopping_ || !watcherAsleep_.load(); });
        }
    }
}

void ServingThreads::Relieve(Thread* current) {
    Thread* next = nullptr;
    for (Thread& thread : threads_) {
        if (thread.parked && &thread != current) {
            next = &thread;
            break;
        }
    }
    if (next == nullptr) {
        try {
            next = &threads_.emplace_back();
            next->thread = std::thread([this, next] { Serve(*next); });
        } catch (const std::system_error&) {
            threads_.pop_back();
            return;  // no thread to be had: tried again at the next look
        }
    }
    leader_ = next;
    leaderChanged_.notify_all();
}

}  // namespace vesk::backoffice
