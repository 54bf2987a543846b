#pragma once
// A failed data request: an error answer from the data API, or a request that could not be made.

#include <QString>
#include <optional>
#include <variant>

namespace tallyfern {

struct DataReply;

struct DataError {
    QString code;
    QString message;
    QString details;
    QString hint;

    // As the data API reported it, for the log: the members that are present, as JSON.
    QString toLogText() const;

    static DataError fromReply(const DataReply &reply);

    bool operator==(const DataError &) const = default;
};

// The result of an operation that fails to its caller.
template <typename T>
class DataResult {
public:
    DataResult() = default;  // an empty success, as coroutine helpers need
    DataResult(T value) : m_outcome(std::move(value)) {}
    DataResult(DataError error) : m_outcome(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_outcome); }
    const T &value() const { return std::get<T>(m_outcome); }
    const DataError &error() const { return std::get<DataError>(m_outcome); }

private:
    std::variant<T, DataError> m_outcome;
};

}  // namespace tallyfern
