#pragma once
// What every fuzz target shares: a quiet Qt, the input as text, and a check that stops the run.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tallyfern::fuzz {

// The readers log what they refuse; at thousands of inputs a second that is all the run would do.
inline const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString textOf(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Inputs of two parts (a status and a body, a table and a query): the first line and the rest.
// Without a line break the first part is empty and the rest is all.
struct Parts {
    QByteArray first;
    QByteArray rest;
};

inline Parts partsOf(const uint8_t *data, size_t size)
{
    const QByteArray input = bytesOf(data, size);
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return {{}, input};
    return {input.left(newline), input.mid(newline + 1)};
}

}  // namespace tallyfern::fuzz

// A property that must hold for every input: when it does not, the input is a finding.
#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                            \
        }                                                                                            \
    } while (false)
