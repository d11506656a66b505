#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "backoffice/back_office.h"
#include "middleware/comm_client.h"
#include "middleware/packet.h"
#include "platform/tcp_comm_client.h"
#include "support/temp_dir.h"

namespace vesk::test {

// A back office with the demo data in a temporary folder, served in this process on an
// ephemeral loopback port for the life of the object.
class TestBackOffice {
  public:
    // Requests running longer than `requestTimeout` are stopped.
    explicit TestBackOffice(
        std::chrono::milliseconds requestTimeout = backoffice::kDefaultRequestTimeout);
    ~TestBackOffice();

    backoffice::EmbeddedBackOffice& Server() { return *server_; }
    std::uint16_t Port() const { return port_; }
    const TempDir& Folder() const { return dir_; }
    std::unique_ptr<TcpCommClient> Connect() const;
    // Stops the server (the folder stays) and starts it again on the same port.
    void Stop();
    void Restart();

  private:
    TempDir dir_;
    std::uint16_t port_ = 0;
    std::chrono::milliseconds requestTimeout_;
    std::unique_ptr<backoffice::EmbeddedBackOffice> server_;
};

// The outcome of one SQL exchange as the module makes it (short Put, field SqlStr).
struct SqlOutcome {
    int returnCode = 0;
    std::string errorText;  // the client's text for -1
    TUnpack answer;         // opened for every other code
    TUnpackSection& Rows() { return answer.GetSection(0); }
    std::string ErrorInfo() { return Rows().FieldByName("error_info").GetAsString(); }
};

SqlOutcome ExchangeSql(TCommClient& client, const std::string& gbkSql, int function = 6900,
                       int waitSeconds = 20);

}  // namespace vesk::test
