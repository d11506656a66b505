/*
 * Runs an embedded back office over a temporary folder for tests and sends SQL to it the way the
 * module does. The constructor creates and seeds the data, then keeps the port the server chose.
 * Restart reopens the same folder on that same port, so existing clients can reconnect and earlier
 * data is still there. ExchangeSql packs the SQL as the single field SqlStr and reads back either
 * an error text or the answer packet.
 */
#include "support/backoffice_fixture.h"

namespace vesk::test {

TestBackOffice::TestBackOffice(std::chrono::milliseconds requestTimeout)
    : requestTimeout_(requestTimeout) {
    backoffice::BackOfficeOptions options;
    options.requestTimeout = requestTimeout_;
    options.dataFolder = dir_.Path() / "data";
    // init and seedDemo are set only here; Restart leaves them out so it reopens the existing data
    // instead of recreating it.
    options.init = true;
    options.seedDemo = true;
    server_ = std::make_unique<backoffice::EmbeddedBackOffice>(options);
    port_ = server_->Port();
}

TestBackOffice::~TestBackOffice() = default;

std::unique_ptr<TcpCommClient> TestBackOffice::Connect() const {
    return std::make_unique<TcpCommClient>("127.0.0.1", port_);
}

void TestBackOffice::Stop() {
    server_.reset();
}

void TestBackOffice::Restart() {
    server_.reset();
    backoffice::BackOfficeOptions options;
    options.dataFolder = dir_.Path() / "data";
    // Reusing the first port keeps addresses that tests already hold valid across a restart.
    options.port = port_;
    options.requestTimeout = requestTimeout_;
    server_ = std::make_unique<backoffice::EmbeddedBackOffice>(options);
}

SqlOutcome ExchangeSql(TCommClient& client, const std::string& gbkSql, int function,
                       int waitSeconds) {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    section.SetRange(1, 1);
    section.AddField("SqlStr");
    section.AddValue(gbkSql);
    const char* buffer = pack.Buffer();
    client.Put(0, static_cast<std::uint16_t>(function), buffer, pack.Length(), 5);
    SqlOutcome outcome;
    outcome.returnCode = client.Get(waitSeconds);
    // A return code of -1 means no answer arrived, so only the client's error text is kept. Every
    // other code, refusals included, has an answer packet to open.
    if (outcome.returnCode == -1) {
        outcome.errorText = client.ErrorText();
    } else {
        outcome.answer.Open(client.AnswerBuffer(), client.AnswerLength());
    }
    return outcome;
}

}  // namespace vesk::test
