#pragma once
// What every statement the local backend builds must look like, whatever the request said:
// names only as quoted identifiers, values only as numbered parameters, each of them used.

#include "fuzz_support.h"
#include "rest_statement.h"

#include <QSet>

namespace tallyfern::fuzz {

inline void checkStatement(const backend::Statement &statement)
{
    const QByteArray &sql = statement.sql;
    QSet<qsizetype> used;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '"') {  // a quoted identifier, "" inside it standing for one quote
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == '"' && i + 1 < sql.size() && sql[i + 1] == '"')
                    ++i;
                else if (sql[i] == '"')
                    break;
            }
            FUZZ_CHECK(i < sql.size());
        } else if (c == '\'') {  // only the statement's own literals
            const qsizetype end = sql.indexOf('\'', i + 1);
            FUZZ_CHECK(end > i);
            const QByteArray literal = sql.mid(i + 1, end - i - 1);
            FUZZ_CHECK(literal == "[]" || literal == "array");
            i = end;
        } else if (c == '$') {
            qsizetype end = i + 1;
            while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
                ++end;
            const qsizetype number = sql.mid(i + 1, end - i - 1).toLongLong();
            FUZZ_CHECK(number >= 1 && number <= statement.params.size());
            used.insert(number);
            i = end - 1;
        } else {
            FUZZ_CHECK(QByteArrayView("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ .,()*=<>:[]")
                           .contains(c));
        }
    }
    FUZZ_CHECK(used.size() == statement.params.size());
}

}  // namespace tallyfern::fuzz
