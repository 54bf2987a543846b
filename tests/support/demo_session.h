#pragma once
// The real program signed in to the demo account of a local backend, as after an earlier run, and
// its command line. Include after defining TALLYFERN_BIN, the program's path.

#include "local_backend_fixture.h"
#include "session_record.h"
#include "session_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace tallyfern::test {

// The program's own credential-store item.
inline SessionStore programCredentialStore()
{
    return SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token"));
}

// Seeds the demo account and puts the session the auth API hands out where the program reads it.
inline bool storeDemoSession(LocalBackendFixture &backend)
{
    if (backend.seedDemo(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")).isEmpty())
        return false;
    const auto session = SessionRecord::fromTokenAnswer(
        backend.signIn(QStringLiteral("demo@example.com"), QStringLiteral("demo-pass-1")),
        QDateTime::currentMSecsSinceEpoch());
    if (!session)
        return false;
    QCoro::waitFor(programCredentialStore().write(session->toStored()));
    return true;
}

// What `tallyfern ARGS` prints on standard output.
inline QString commandOutput(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TALLYFERN_BIN), args);
    if (!process.waitForFinished(60000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The running program's state as `status --json` tells it ("running", "paused", …); empty when
// it does not answer.
inline QString programState()
{
    return QJsonDocument::fromJson(commandOutput({"status", "--json"}).toUtf8()).object().value("state").toString();
}

}  // namespace tallyfern::test
