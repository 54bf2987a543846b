#pragma once
// The real program against a local backend: started, signed in to the demo account as after an
// earlier run, and its command line. Include after defining TALLYFERN_BIN, the program's path.

#include "local_backend_fixture.h"
#include "session_record.h"
#include "session_store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <utility>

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

// Starts the real program on APP against BACKEND, its deployment file written into FOLDER, in this
// process's environment with EXTRA added; false when either fails.
inline bool startProgram(QProcess &app, const LocalBackendFixture &backend, const QString &folder,
                         const QList<std::pair<QString, QString>> &extra = {})
{
    const QString deployment = backend.writeDeploymentFile(folder);
    if (deployment.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TALLYFERN_BIN), {});
    return app.waitForStarted();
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
