#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "middleware/comm_client.h"

namespace vesk {

// The middleware client over TCP (frames of docs/wire-format.md) to vesk-backoffice or to an
// EmbeddedBackOffice. One request at a time, blocking the calling thread: Put sends, Get waits.
//
// Connection: made by the first Put and kept open; a Put after any failure connects anew. Put
// never throws: when it cannot connect or send, the failure is kept and the next Get returns -1
// with its text at once. A time-out in Get closes the connection, so that a late answer can
// never be taken for the answer of the next request; so does a Put while the answer of the
// previous one was not fetched.
//
// Error texts (GBK) for return code -1:
//   "连接中间件失败：HOST:PORT 拒绝连接"   (also "… 连接超时(N秒)" or "… " + the system's reason)
//   "与中间件的连接已断开"                 (the server closed or reset the connection)
//   "等待中间件应答超时(N秒)"
//   "中间件应答格式错误：…"                (a malformed answer frame; the connection is closed)
//   "没有等待应答的请求"                   (Get without a Put)
// After -1, AnswerFunction() is the function number of the failed request, so that callers that
// call Get until the function numbers match stop.
//
// Not thread-safe: one object per thread (the module uses it from the user-interface thread).
class TcpCommClient final : public TCommClient {
  public:
    TcpCommClient(std::string host, std::uint16_t port);
    ~TcpCommClient() override;
    TcpCommClient(const TcpCommClient&) = delete;
    TcpCommClient& operator=(const TcpCommClient&) = delete;

    void Put(std::uint16_t routing, std::uint16_t function, const char* buffer, int length,
             int flag) override;
    void Put(std::uint16_t routing, std::uint16_t function, std::int32_t function32,
             const char* buffer, int length, int sendTime) override;
    int Get(int seconds) override;

    int AnswerFunction() const override;
    int ReturnCode() const override;
    const char* AnswerBuffer() const override;
    int AnswerLength() const override;
    const char* ErrorText() const override;

    bool Connected() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk
