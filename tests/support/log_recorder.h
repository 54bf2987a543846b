#pragma once
// Every message the program logs, kept for the test to read (and still printed as usual).

#include <QStringList>
#include <QtGlobal>

namespace tallyfern::test {

inline QStringList recordedLog;

inline QtMessageHandler &previousMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recordedLog << message;
    previousMessageHandler()(type, context, message);
}

// From now on every message is kept in recordedLog.
inline void recordLog()
{
    previousMessageHandler() = qInstallMessageHandler(recordMessage);
}

}  // namespace tallyfern::test
