#include "run_command.h"

#include "app_manifest.h"
#include "command_line.h"
#include "control_proxy.h"
#include "control_service.h"
#include "status_text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <csignal>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace tallyfern {

namespace {

constexpr int timeoutMs = 40000;  // longer than the panel's backend requests take to give up

struct Answer {
    enum class Outcome { Done, NotRunning, Refused } outcome = Outcome::Done;
    QVariant value;
    QString error;
};

Answer notRunning()
{
    return {Answer::Outcome::NotRunning, {}, QStringLiteral("Tallyfern is not running")};
}

bool nobodyAnswers(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// The running program's control object, addressed by the unique name of the connection that owns
// com.tallyfern.desktop. The desktop's bus may start the program for a call to that name (the
// package's D-Bus service file), never for a call to a unique name: a command never starts
// Tallyfern, it reports that it is not running. Null, with `failure` set, when nothing owns the name.
std::unique_ptr<ControlProxy> runningControl(Answer *failure)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *failure = {Answer::Outcome::NotRunning, {},
                    QStringLiteral("Tallyfern is not running (no session bus: %1)").arg(bus.lastError().message())};
        return nullptr;
    }
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(QLatin1String(ControlService::serviceName));
    if (!owner.isValid()) {
        *failure = nobodyAnswers(owner.error())
            ? notRunning()
            : Answer{Answer::Outcome::Refused, {}, QStringLiteral("Tallyfern did not answer: %1").arg(owner.error().message())};
        return nullptr;
    }
    auto control = std::make_unique<ControlProxy>(owner.value(), QLatin1String(ControlService::objectPath), bus);
    control->setTimeout(timeoutMs);
    return control;
}

Answer answerOf(QDBusPendingCall call)
{
    call.waitForFinished();
    if (!call.isError())
        return {Answer::Outcome::Done, call.reply().arguments().value(0), {}};
    const QDBusError error = call.error();
    if (nobodyAnswers(error))
        return notRunning();  // it ended since it was found
    if (error.name() == QLatin1String(ControlService::errorName))
        return {Answer::Outcome::Refused, {}, error.message()};
    return {Answer::Outcome::Refused, {}, QStringLiteral("Tallyfern did not answer: %1").arg(error.message())};
}

using Request = std::function<QDBusPendingCall(ControlProxy &)>;

Answer ask(const Request &request)
{
    Answer failure;
    const std::unique_ptr<ControlProxy> control = runningControl(&failure);
    return control ? answerOf(request(*control)) : failure;
}

// False when the line could not be written whole (a closed pipe, a full disk).
bool printLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

// Whether the reader of standard output has gone: a pipe or terminal whose other end is closed
// reports an error or a hang-up without anything being written.
bool outputClosed()
{
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

int failed(const Answer &answer)
{
    printLine(stderr, QStringLiteral("tallyfern: ") + answer.error);
    return 1;
}

QJsonObject parsed(const QVariant &status)
{
    return QJsonDocument::fromJson(status.toString().toUtf8()).object();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Prints a status-bar line on every change the program reports, and every second while a timer
// runs; ends when the program does (status 1), and with status 0 as soon as nobody reads its output.
class Follower : public QObject {
public:
    explicit Follower(bool raw) : m_raw(raw) {}

    int run()
    {
        // A bar that ignores SIGPIPE hands that on to this process; a write to a closed pipe must end
        // it either way, and through the write's error it ends with status 0.
        std::signal(SIGPIPE, SIG_IGN);
        const QString service = QLatin1String(ControlService::serviceName);
        QDBusServiceWatcher watcher(service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            gone(QStringLiteral("Tallyfern is not running"));
        });
        Answer first;
        const std::unique_ptr<ControlProxy> control = runningControl(&first);
        if (control) {
            // Listen first, then ask: no change can fall between the answer and the subscription.
            connect(control.get(), &ControlProxy::StatusChanged, this, [this](const QString &status) {
                show(parsed(status));
            });
            first = answerOf(control->Status());
        }
        if (first.outcome == Answer::Outcome::NotRunning) {
            gone(first.error);
            return m_readerGone ? 0 : 1;
        }
        if (first.outcome == Answer::Outcome::Refused)
            return failed(first);
        show(parsed(first.value));
        if (m_readerGone)
            return 0;

        QTimer ticker;
        ticker.setInterval(200);  // the line itself changes once a second; printed only then
        connect(&ticker, &QTimer::timeout, this, [this] {
            if (outputClosed())
                readerGone();
            else
                print();
        });
        ticker.start();
        return QCoreApplication::exec();
    }

private:
    void show(const QJsonObject &status)
    {
        m_status = status;
        print();
    }
    void print()
    {
        const QString line = compact(barLine(m_status, QDateTime::currentMSecsSinceEpoch(), m_raw));
        if (line == m_printed)
            return;
        m_printed = line;
        if (!printLine(stdout, line))
            readerGone();
    }
    void readerGone()
    {
        m_readerGone = true;
        QCoreApplication::exit(0);
    }
    void gone(const QString &why)
    {
        if (m_readerGone)
            return;
        // An empty line clears the bar's module before this process ends.
        if (!printLine(stdout, compact({{QStringLiteral("text"), QString()},
                                        {QStringLiteral("tooltip"), m_raw ? why : markupEscaped(why)},
                                        {QStringLiteral("class"), QStringLiteral("not-running")}}))) {
            readerGone();
            return;
        }
        printLine(stderr, QStringLiteral("tallyfern: ") + why);
        QCoreApplication::exit(1);
    }

    const bool m_raw;
    bool m_readerGone = false;
    QJsonObject m_status;
    QString m_printed;
};

int status(const CommandLine &command)
{
    if (command.follow)
        return Follower(command.raw).run();
    const Answer answer = ask([](ControlProxy &control) { return control.Status(); });
    if (answer.outcome != Answer::Outcome::Done)
        return failed(answer);
    const QJsonObject status = parsed(answer.value);
    printLine(stdout, command.json ? compact(status) : statusLine(status, QDateTime::currentMSecsSinceEpoch()));
    return 0;
}

int request(const Request &request)
{
    const Answer answer = ask(request);
    return answer.outcome == Answer::Outcome::Done ? 0 : failed(answer);
}

int start(const QString &project)
{
    const Answer answer = ask([&project](ControlProxy &control) { return control.Start(project); });
    if (answer.outcome != Answer::Outcome::Done)
        return failed(answer);
    if (answer.value.toString() == QLatin1String("already running"))
        printLine(stdout, QStringLiteral("already running"));
    return 0;
}

}  // namespace

int runCommand(int argc, char **argv, const CommandLine &command)
{
    using Kind = CommandLine::Kind;
    switch (command.kind) {
    case Kind::Help:
        std::fputs(usageText().toUtf8().constData(), stdout);
        return 0;
    case Kind::Version:
        printLine(stdout, QStringLiteral("tallyfern ") + AppManifest::build({}).versionText);
        return 0;
    case Kind::BadUsage:
        printLine(stderr, QStringLiteral("tallyfern: %1\nTry \"tallyfern --help\".").arg(command.error));
        return 2;
    default:
        break;
    }

    QCoreApplication app(argc, argv);  // the bus needs an application object; no display is touched
    switch (command.kind) {
    case Kind::Toggle: return request([](ControlProxy &control) { return control.Toggle(); });
    case Kind::Stop: return request([](ControlProxy &control) { return control.Stop(); });
    case Kind::Resume: return request([](ControlProxy &control) { return control.Resume(); });
    case Kind::Start: return start(command.project);
    case Kind::Open: return askRunningInstanceToOpen();
    case Kind::Panel: return request([](ControlProxy &control) { return control.TogglePanel(); });
    case Kind::Status: return status(command);
    default: return 2;
    }
}

int askRunningInstanceToOpen()
{
    return request([](ControlProxy &control) { return control.ShowPanel(); });
}

}  // namespace tallyfern

