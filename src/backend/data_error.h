#pragma once
// The one convention for the outcome of every data operation, read or write: success with its
// value, or a failure of one of three kinds. The kind decides what happens next: a write that
// could not reach the backend is kept and sent again, one refused for want of a session waits for
// the same user's next session, and one the backend refused is shown with the backend's text.

#include <QString>
#include <optional>
#include <variant>

namespace tallyfern {

struct DataReply;

struct DataError {
    enum class Kind {
        Unreachable,  // no answer, a server fault (5xx), a timeout (408) or a rate limit (429)
        SignedOut,    // nothing sent for want of a session, or the backend said 401
        Refused,      // any other error answer, or an answer of the wrong shape
    };

    QString code;
    QString message;
    QString details;
    QString hint;
    Kind kind = Kind::Refused;

    // Worth sending again later: the request may never have reached the backend.
    bool retryable() const { return kind != Kind::Refused; }
    // A few words for the panel: why the operation did not happen.
    QString reason() const;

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

// The value of a write that succeeded: there is nothing more to it.
struct Done {
    bool operator==(const Done &) const = default;
};
using WriteResult = DataResult<Done>;

}  // namespace tallyfern
