#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The shape of a T-SQL batch, for the plan and statement caches of the back office (database.h).
// Works on UTF-8 text, as the rewriter (sql_rewriter.h) does.
namespace vesk::backoffice {

// A literal taken out of a batch: a whole number or a text (UTF-8, quotes undone).
using SqlLiteral = std::variant<std::int64_t, std::string>;

// A batch with the literals that a bound value can stand for replaced by ?1, ?2, …: batches that
// differ only in such literals (the same lookup for another code) have the same shape, so one
// rewrite and one prepared statement serve them all. The shape's rewrite is a plan like
// RewriteTsql's, with the placeholders left in its statements for the literals to be bound to.
struct BatchShape {
    std::string text;
    std::vector<SqlLiteral> literals;  // the value of ?1 first
};

// nullopt when the batch has no literal to take out, holds parameters of its own, or is refused
// by the rewriter (which then refuses the batch itself, with its own words).
std::optional<BatchShape> ShapeOfBatch(std::string_view utf8Batch);

}  // namespace vesk::backoffice
