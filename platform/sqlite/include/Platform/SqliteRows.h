#pragma once

#include <Platform/Result.h>
#include <Platform/SqliteStatement.h>

#include <optional>
#include <type_traits>
#include <utility>

namespace Platform {

// The loops every statement needs, written once. Each runs the statement
// from where it stands, leaves it reset (bindings cleared) whether it
// finished or failed, and answers the failed step's error.

// Runs a statement whose rows, if any, are not wanted (writes, schema).
Status stepUntilDone(SqliteStatement& statement);

// Calls `function(const SqliteRow&)` for every row. A function that returns
// a Status stops the walk at its first error, which is answered.
template<typename Function>
Status forEachRow(SqliteStatement& statement, Function&& function)
{
    using Answer = std::invoke_result_t<Function&, const SqliteRow&>;
    while (true) {
        auto hasRow = statement.step();
        TOLVAN_TRY(hasRow);
        if (!*hasRow)
            break;
        if constexpr (std::is_same_v<Answer, Status>) {
            if (auto status = function(statement.row()); !status) {
                statement.reset();
                return status;
            }
        } else {
            static_assert(std::is_void_v<Answer>, "a row function answers nothing or a Status");
            function(statement.row());
        }
    }
    statement.reset();
    return {};
}

// What `function(const SqliteRow&)` makes of the first row; none without a row.
template<typename Function>
auto firstRow(SqliteStatement& statement, Function&& function)
    -> Result<std::optional<std::invoke_result_t<Function&, const SqliteRow&>>>
{
    using Made = std::invoke_result_t<Function&, const SqliteRow&>;
    auto hasRow = statement.step();
    TOLVAN_TRY(hasRow);
    std::optional<Made> value;
    if (*hasRow)
        value.emplace(function(statement.row()));
    statement.reset();
    return value;
}

// The first column of the first row as qint64, double, bool, QString,
// QByteArray (bytes) or SqliteValue; none without a row or when it is null.
template<typename T>
Result<std::optional<T>> singleValue(SqliteStatement& statement)
{
    auto value = firstRow(statement, [](const SqliteRow& row) -> std::optional<T> {
        if (row.isNull(0))
            return std::nullopt;
        if constexpr (std::is_same_v<T, qint64>)
            return row.integer(0);
        else if constexpr (std::is_same_v<T, double>)
            return row.real(0);
        else if constexpr (std::is_same_v<T, bool>)
            return row.integer(0) != 0;
        else if constexpr (std::is_same_v<T, QString>)
            return row.text(0);
        else if constexpr (std::is_same_v<T, QByteArray>)
            return row.blob(0);
        else {
            static_assert(std::is_same_v<T, SqliteValue>, "no reading of this type");
            return row.value(0);
        }
    });
    TOLVAN_TRY(value);
    return value->value_or(std::nullopt);
}

} // namespace Platform
