/*
 * Holds the answer a handler builds and the table that routes each request to a handler by its
 * 32-bit function number. Dispatch looks up the handler under a shared lock, decodes the request
 * packet, and runs the handler on section 0. It turns every failure into a refusal answer, so
 * callers always get an Answer back. Encode then writes the columns and the flat value list into
 * one packet section.
 */
#include "backoffice/function_registry.h"

#include <fmt/format.h>

#include <exception>
#include <mutex>

#include "common/error.h"
#include "common/text.h"

namespace vesk::backoffice {

void Answer::SetColumns(std::vector<std::string> gbkNames) {
    columns_ = std::move(gbkNames);
    // Values are kept flat, row after row, so a new column list also drops any rows laid out for
    // the old one.
    values_.clear();
    rowCount_ = 0;
}

void Answer::AddRow(std::vector<PacketValue> values) {
    if (values.size() != columns_.size()) {
        throw Error(Gbk(fmt::format("应答行有{}个值，应有{}个", values.size(), columns_.size())));
    }
    // Values are appended in column order: with 2 columns and 3 rows, values_ holds 6 entries, and
    // row r starts at position 2 * r.
    for (PacketValue& value : values) {
        values_.push_back(std::move(value));
    }
    ++rowCount_;
}

void Answer::SetRows(SqlRows rows) {
    columns_ = std::move(rows.columns);
    values_ = std::move(rows.values);
    rowCount_ = rows.rowCount;
}

void Answer::Refuse(int code, const std::string& gbkErrorInfo) {
    returnCode = code;
    // SetColumns clears any columns and rows set before, so the refusal is the answer's only row.
    SetColumns({"error_no", "error_info"});
    AddRow({static_cast<std::int32_t>(code), gbkErrorInfo});
}

std::string Answer::Encode() {
    TPack pack;
    TPackSection& section = pack.GetSection(0);
    // With no columns the row count is written as 0, so rows added before any columns never reach
    // the packet.
    section.SetRange(static_cast<int>(columns_.size()), columns_.empty() ? 0 : rowCount_);
    for (const std::string& column : columns_) {
        section.AddField(column);
    }
    if (!columns_.empty()) {
        for (PacketValue& value : values_) {
            section.AddValue(std::move(value));
        }
    }
    // The values were moved out, so the list and count are reset to match; a second Encode yields
    // the columns with no rows.
    values_.clear();
    rowCount_ = 0;
    return pack.EncodedBytes();
}

void FunctionRegistry::RegisterFunction(int number, FunctionHandler handler) {
    std::unique_lock lock(mutex_);
    // Handlers are stored as shared pointers to const, so a lookup in Dispatch copies only the
    // pointer under the lock.
    handlers_[number] = std::make_shared<const FunctionHandler>(std::move(handler));
}

Answer FunctionRegistry::Dispatch(const char* request, std::size_t length,
                                  RequestContext& context) const {
    Answer answer;
    std::shared_ptr<const FunctionHandler> handler;  // stays alive if replaced meanwhile
    {
        std::shared_lock lock(mutex_);
        const auto it = handlers_.find(context.function32);
        if (it != handlers_.end()) {
            handler = it->second;
        }
    }
    if (!handler) {
        answer.Refuse(kRefusedUnknownFunction,
                      Gbk(fmt::format("功能号[{}]不存在", context.function32)));
        return answer;
    }
    TUnpack unpack;
    try {
        unpack.Open(request, static_cast<int>(length));
        if (unpack.SectionCount() == 0) {
            throw Error(Gbk("应答数据包格式错误：没有数据段"));
        }
    } catch (const Error& error) {
        // The decoder speaks of answers; here the packet is a request.
        std::string text = error.what();
        const std::string answerPrefix = Gbk("应答数据包格式错误：");
        if (text.starts_with(answerPrefix)) {
            text.erase(0, answerPrefix.size());
        }
        answer.Refuse(kRefusedBadRequest, Gbk("请求数据包格式错误：") + text);
        return answer;
    }
    try {
        (*handler)(unpack.GetSection(0), context, answer);
    } catch (const Refusal& refusal) {
        // A fresh Answer drops the columns, rows and return code the handler set before throwing.
        // Refusal is caught before Error because it derives from Error.
        answer = Answer();
        answer.Refuse(refusal.Code(), refusal.what());
    } catch (const Error& error) {
        answer = Answer();
        answer.Refuse(kRefusedByFunction, error.what());
    } catch (const std::exception& error) {
        answer = Answer();
        answer.Refuse(kRefusedByFunction, Gbk("后台处理出错：") + error.what());
    } catch (...) {
        answer = Answer();
        answer.Refuse(kRefusedByFunction, Gbk("后台处理出错"));
    }
    return answer;
}

}  // namespace vesk::backoffice
