#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

// The threads that run the server's io_context. One of them at a time, the leader, waits for
// events and runs the handlers, requests included: a request then costs no hand-over from one
// thread to another, which would cost more than a short request itself. A watcher looks at the
// leader every few milliseconds while requests come; when the leader has been running one request
// for longer than that, the watcher makes another thread (one parked, or a new one) the leader,
// so that a long request holds up only its own client. A thread relieved that way parks once its
// request is done, until it is needed again; so the threads number as many as the long requests
// that ran at once, not as the clients.
namespace vesk::backoffice {

class ServingThreads {
  public:
    // `prepareThread` runs first on every thread that serves.
    ServingThreads(asio::io_context& io, std::function<void()> prepareThread);
    ~ServingThreads();  // Stop() and wait for Run
    ServingThreads(const ServingThreads&) = delete;
    ServingThreads& operator=(const ServingThreads&) = delete;

    // Serves on the calling thread until Stop, then waits for the threads it started; once.
    void Run();
    // Stops the io_context and lets every thread end. Thread-safe, idempotent.
    void Stop();
    // Waits until Run has returned (at once when it is not running). Not from a serving thread.
    void WaitForRun();

    // Marks the leader as running a request for the life of the object. A request begins in a
    // handler, and only the leader runs handlers, unless it was relieved during the request that
    // is now ending.
    class Request {
      public:
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

      private:
        friend class ServingThreads;
        explicit Request(std::atomic<std::int64_t>& busySince) : busySince_(busySince) {}
        std::atomic<std::int64_t>& busySince_;
    };
    Request BeginRequest();

    std::size_t Count() const;

  private:
    static constexpr std::int64_t kNotBusy = std::numeric_limits<std::int64_t>::min();

    struct Thread {
        std::thread thread;  // none for Run's caller
        // Steady-clock ticks at the start of the request it runs; kNotBusy between requests.
        std::atomic<std::int64_t> busySince{kNotBusy};
        bool parked = false;  // under mutex_
    };

    void Serve(Thread& me);
    void Watch();
    // Makes a parked thread, or a new one, the leader. Called with mutex_ held.
    void Relieve(Thread* current);

    asio::io_context& io_;
    std::function<void()> prepareThread_;
    mutable std::mutex mutex_;
    std::condition_variable leaderChanged_;
    std::condition_variable watcherWake_;
    std::condition_variable runEnded_;
    std::list<Thread> threads_;  // under mutex_; never shrinks while Run runs
    std::atomic<Thread*> leader_{nullptr};
    std::thread watcher_;
    std::atomic<std::uint64_t> requestsBegun_{0};
    // The watcher sleeps without a time limit while no request comes; the next one wakes it.
    std::atomic<bool> watcherAsleep_{false};
    bool stopping_ = false;
    bool running_ = false;
};

}  // namespace vesk::backoffice
