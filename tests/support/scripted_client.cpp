/*
 * Implements a middleware client with no server behind it. Put decodes section 0 of the outgoing
 * packet and records it as a Request. Get calls the handler with the most recent Request, so each
 * Get must follow a Put. Get then stores the return code and error text and encodes the handler's
 * rows as the answer packet that AnswerBuffer and AnswerLength expose. SqlTable is a ready-made
 * handler that picks rows by substring of the SQL.
 */
#include "support/scripted_client.h"

#include <variant>

namespace vesk::test {
namespace {

std::string EncodeAnswer(const Rows& rows) {
    TPack pack(true);
    auto& section = pack.GetSection(0);
    // The range is fields by rows; values are then added row after row, in field order within each
    // row.
    section.SetRange(static_cast<int>(rows.fields.size()), static_cast<int>(rows.rows.size()));
    for (const auto& field : rows.fields) {
        section.AddField(field);
    }
    for (const auto& row : rows.rows) {
        for (const auto& value : row) {
            std::visit(
                [&section](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, PacketFloat>) {
                        // Floats carry their own precision into the packet, while every other
                        // value type is added as it is.
                        section.AddValue(v.value, v.precision);
                    } else {
                        section.AddValue(v);
                    }
                },
                value);
        }
    }
    // The bytes are copied out because the pack is local and its buffer ends with this function.
    return std::string(pack.Buffer(), static_cast<size_t>(pack.Length()));
}

}  // namespace

std::string ScriptedClient::Request::Text(const std::string& field) const {
    // The loop is bounded by both lists, the first field with the name wins, and a missing field
    // gives an empty string.
    for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        if (fields[i] == field) {
            return TUnpackField(&values[i]).GetAsString();
        }
    }
    return {};
}

ScriptedClient::Answer ScriptedClient::Refusal(int code, const std::string& errorInfo,
                                               int errorNo) {
    // Refusals carry their text in rows named error_no and error_info, the same names that
    // SqlOutcome::ErrorInfo reads.
    return {code, Rows{{"error_no", "error_info"}, {{std::int32_t{errorNo}, errorInfo}}}, {}};
}

void ScriptedClient::Record(std::uint16_t routing, std::uint16_t function, bool longForm,
                            const char* buffer, int length) {
    TUnpack unpack(true);
    unpack.Open(buffer, length);
    auto& section = unpack.GetSection(0);
    Request request;
    request.function = function;
    request.routing = routing;
    request.longForm = longForm;
    // Read the one row field by field through the public reader.
    section.First();
    for (const auto& name : section.Fields()) {
        request.fields.push_back(name);
    }
    for (const auto& name : request.fields) {
        request.values.push_back(section.FieldByName(name).Value());
    }
    requests_.push_back(std::move(request));
}

void ScriptedClient::Put(std::uint16_t routing, std::uint16_t function, const char* buffer,
                         int length, int) {
    // The short and long Put forms differ only in the recorded longForm flag; the flag and
    // send-time arguments are ignored.
    Record(routing, function, false, buffer, length);
}

void ScriptedClient::Put(std::uint16_t routing, std::uint16_t function, std::int32_t,
                         const char* buffer, int length, int) {
    Record(routing, function, true, buffer, length);
}

// The wait time is ignored and the handler runs synchronously.
int ScriptedClient::Get(int) {
    const auto answer = handler_(requests_.back());
    answerFunction_ = requests_.back().function;
    returnCode_ = answer.returnCode;
    errorText_ = answer.errorText;
    // An answer of -1 leaves the buffer empty, so AnswerLength is 0; any other code, refusals
    // included, gets an encoded packet.
    answer_ = answer.returnCode == -1 ? std::string() : EncodeAnswer(answer.rows);
    return returnCode_;
}

std::vector<std::string> ScriptedClient::SqlSent() const {
    std::vector<std::string> sql;
    for (const auto& request : requests_) {
        sql.push_back(request.Sql());
    }
    return sql;
}

SqlTable& SqlTable::On(const std::string& sqlContains, Rows rows) {
    entries_.emplace_back(sqlContains, std::move(rows));
    return *this;
}

ScriptedClient::Answer SqlTable::operator()(const ScriptedClient::Request& request) const {
    const std::string sql = request.Sql();
    // Keys are tried in the order On added them. A query that matches none gets a success with no
    // fields, which HostFixture::WithSystemInfo treats as unanswered.
    for (const auto& [key, rows] : entries_) {
        if (sql.find(key) != std::string::npos) {
            return ScriptedClient::Success(rows);
        }
    }
    return ScriptedClient::Success();
}

}  // namespace vesk::test
