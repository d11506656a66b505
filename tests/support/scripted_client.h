#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "middleware/comm_client.h"
#include "middleware/packet.h"

namespace vesk::test {

// One table of answer rows: field names and rows of values.
struct Rows {
    std::vector<std::string> fields;
    std::vector<std::vector<PacketValue>> rows;
};

// A middleware client that answers from a script instead of a server, and records every request.
// Each request's section 0 is decoded, so tests can look at field names and values (the SQL text
// of 6900/6901 is the value of SqlStr).
class ScriptedClient : public TCommClient {
  public:
    struct Request {
        int function = 0;
        std::uint16_t routing = 0;
        bool longForm = false;
        std::vector<std::string> fields;
        std::vector<PacketValue> values;
        std::string Text(const std::string& field) const;  // a value as text
        std::string Sql() const { return Text("SqlStr"); }
    };
    struct Answer {
        int returnCode = 0;  // -1: nothing came back, with errorText
        Rows rows;
        std::string errorText;
    };
    using Handler = std::function<Answer(const Request&)>;

    explicit ScriptedClient(Handler handler) : handler_(std::move(handler)) {}

    static Answer Success(Rows rows = {}) { return {0, std::move(rows), {}}; }
    static Answer Refusal(int code, const std::string& errorInfo, int errorNo = 0);
    static Answer Unreachable(const std::string& text) { return {-1, {}, text}; }

    void Put(std::uint16_t routing, std::uint16_t function, const char* buffer, int length,
             int flag) override;
    void Put(std::uint16_t routing, std::uint16_t function, std::int32_t function32,
             const char* buffer, int length, int sendTime) override;
    int Get(int seconds) override;
    int AnswerFunction() const override { return answerFunction_; }
    int ReturnCode() const override { return returnCode_; }
    const char* AnswerBuffer() const override { return answer_.data(); }
    int AnswerLength() const override { return static_cast<int>(answer_.size()); }
    const char* ErrorText() const override { return errorText_.c_str(); }

    const std::vector<Request>& Requests() const { return requests_; }
    // SQL texts sent, in order.
    std::vector<std::string> SqlSent() const;
    void ClearRequests() { requests_.clear(); }

  private:
    void Record(std::uint16_t routing, std::uint16_t function, bool longForm, const char* buffer,
                int length);

    Handler handler_;
    std::vector<Request> requests_;
    int answerFunction_ = 0;
    int returnCode_ = 0;
    std::string answer_;
    std::string errorText_;
};

// Answer rows for a query whose SQL contains a key, first match wins; anything else is an empty
// success. A handy handler for ScriptedClient.
class SqlTable {
  public:
    SqlTable& On(const std::string& sqlContains, Rows rows);
    ScriptedClient::Answer operator()(const ScriptedClient::Request& request) const;

  private:
    std::vector<std::pair<std::string, Rows>> entries_;
};

}  // namespace vesk::test
