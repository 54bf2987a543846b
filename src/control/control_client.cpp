#include "control_client.h"

#include "app_manifest.h"
#include "command_line.h"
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

Answer call(const QString &method, const QVariantList &arguments = {})
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {Answer::Outcome::NotRunning, {},
                QStringLiteral("Tallyfern is not running (no session bus: %1)").arg(bus.lastError().message())};
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(ControlService::serviceName),
                                                          QLatin1String(ControlService::objectPath),
                                                          QLatin1String(ControlService::interfaceName), method);
    message.setArguments(arguments);
    // The desktop's bus may start the program for a call (its D-Bus service file); a request from
    // the command line reports that it is not running instead.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {Answer::Outcome::Done, reply.arguments().value(0), {}};
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {Answer::Outcome::NotRunning, {}, QStringLiteral("Tallyfern is not running")};
    if (error == QLatin1String(ControlService::errorName))
        return {Answer::Outcome::Refused, {}, reply.errorMessage()};
    return {Answer::Outcome::Refused, {}, QStringLiteral("Tallyfern did not answer: %1").arg(reply.errorMessage())};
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
    Q_OBJECT
public:
    explicit Follower(bool raw) : m_raw(raw) {}

    int run()
    {
        // A bar that ignores SIGPIPE hands that on to this process; a write to a closed pipe must end
        // it either way, and through the write's error it ends with status 0.
        std::signal(SIGPIPE, SIG_IGN);
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QLatin1String(ControlService::serviceName);
        // Listen first, then ask: no change can fall between the answer and the subscription.
        bus.connect(service, QLatin1String(ControlService::objectPath), QLatin1String(ControlService::interfaceName),
                    QStringLiteral("StatusChanged"), this, SLOT(statusChanged(QString)));
        QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForUnregistration);
        connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            gone(QStringLiteral("Tallyfern is not running"));
        });

        const Answer first = call(QStringLiteral("Status"));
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

private slots:
    void statusChanged(const QString &status) { show(parsed(status)); }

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
    const Answer answer = call(QStringLiteral("Status"));
    if (answer.outcome != Answer::Outcome::Done)
        return failed(answer);
    const QJsonObject status = parsed(answer.value);
    printLine(stdout, command.json ? compact(status) : statusLine(status, QDateTime::currentMSecsSinceEpoch()));
    return 0;
}

int request(const QString &method, const QVariantList &arguments = {})
{
    const Answer answer = call(method, arguments);
    return answer.outcome == Answer::Outcome::Done ? 0 : failed(answer);
}

int start(const QString &project)
{
    const Answer answer = call(QStringLiteral("Start"), {project});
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
    case Kind::Toggle: return request(QStringLiteral("Toggle"));
    case Kind::Stop: return request(QStringLiteral("Stop"));
    case Kind::Resume: return request(QStringLiteral("Resume"));
    case Kind::Start: return start(command.project);
    case Kind::Open: return request(QStringLiteral("ShowPanel"));
    case Kind::Status: return status(command);
    default: return 2;
    }
}

int askRunningInstanceToOpen()
{
    return request(QStringLiteral("ShowPanel"));
}

}  // namespace tallyfern

#include "control_client.moc"
