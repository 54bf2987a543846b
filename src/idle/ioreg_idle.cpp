#include "ioreg_idle.h"

#include "signal_wait.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <limits>
#include <optional>

namespace tallyfern {

namespace {

// An optional single "+", then one or more ASCII digits and nothing else, within 64 bits.
std::optional<quint64> plainUnsigned(QStringView text)
{
    if (text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = c.unicode() - '0';
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

quint64 idleSecondsFromIoreg(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output);  // invalid sequences become U+FFFD
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        if (end < text.size() && line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        start = end + 1;
        if (!line.contains(QLatin1String("HIDIdleTime")))
            continue;
        const qsizetype equals = line.lastIndexOf(QLatin1Char('='));
        const QStringView value = (equals < 0 ? line : line.mid(equals + 1)).trimmed();
        const std::optional<quint64> nanoseconds = plainUnsigned(value);
        return nanoseconds ? *nanoseconds / 1'000'000'000u : 0;
    }
    return 0;
}

QCoro::Task<quint64> readIoregIdleSeconds(std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    QProcess ioreg;
    ioreg.setStandardInputFile(QProcess::nullDevice());
    ioreg.setStandardErrorFile(QProcess::nullDevice());
    ioreg.start(QStringLiteral("ioreg"), {QStringLiteral("-c"), QStringLiteral("IOHIDSystem")}, QIODevice::ReadOnly);

    // The event loop runs on meanwhile. Waiting on the state, not on "finished", also ends the wait
    // when the tool cannot be started. One that hangs is given up on rather than left to pile up with
    // every poll.
    const auto deadline = steady_clock::now() + limit;
    while (ioreg.state() != QProcess::NotRunning) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0) || !co_await SignalWait(&ioreg, &QProcess::stateChanged, left)) {
            ioreg.kill();
            ioreg.waitForFinished(1000);
            co_return quint64(0);
        }
    }
    if (ioreg.error() == QProcess::FailedToStart)
        co_return quint64(0);
    co_return idleSecondsFromIoreg(ioreg.readAllStandardOutput());
}

}  // namespace tallyfern
