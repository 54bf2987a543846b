// Where idle time comes from on Linux: the choice as a table, and GNOME's idle monitor answered by a
// test service (this program started again with --serve-mutter) on the private session bus.

#include "idle_probe.h"
#include "idle_source.h"
#include "mutter_idle.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace tallyfern;

// Q_DECLARE_METATYPE must stand at global scope, outside the namespace of the type. It lets
// IdleSource be stored in a QVariant, which the "source" column of choice_data needs.
Q_DECLARE_METATYPE(tallyfern::IdleSource)

namespace {

// One constant for both processes: serve() claims this name, and startService and stopService
// watch the bus for it.
const QString service = QStringLiteral("org.gnome.Mutter.IdleMonitor");

// Mutter's idle monitor as far as the program uses it, answering a fixed count.
class IdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    // The count is fixed for the life of the process, so a test that wants another one starts the
    // service again.
    explicit IdleMonitor(qulonglong ms) : m_ms(ms) {}
public slots:
    // Qt exports the slot under its own name as the D-Bus method, and qulonglong goes out as an
    // unsigned 64-bit integer.
    qulonglong GetIdletime() { return m_ms; }
private:
    qulonglong m_ms;
};

// One that answers in the wrong type.
class TextIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public slots:
    // The text is itself a number, so a reader that converted it would get 4242000. Only the type
    // of the reply marks it as no answer.
    QString GetIdletime() { return QStringLiteral("4242000"); }
};

// The whole life of the child process. An argument that parses as a number is served as that
// count, and anything else picks the monitor with the wrong type. Returns 1 when the object or the
// name cannot be registered, otherwise runs until stopService kills it.
int serve(const QString &answer)
{
    // The flag decides, not the value, because "0" is a valid count and toULongLong also returns 0
    // on failure.
    bool number = false;
    const qulonglong ms = answer.toULongLong(&number);
    // The bus connection does not own the registered object, so it is held here until exec()
    // returns.
    std::unique_ptr<QObject> monitor;
    if (number)
        monitor = std::make_unique<IdleMonitor>(ms);
    else
        monitor = std::make_unique<TextIdleMonitor>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name. startService takes the name as the sign of
    // readiness, and the other order would leave a moment in which a call finds no object.
    if (!bus.registerObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), monitor.get(),
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(service))
        return 1;
    return QCoreApplication::exec();
}

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own.
int logLinesAboutIdle = 0;

// While installed it swallows every message and counts only those with the idle prefix, so other
// log output does not disturb the count.
void countIdleLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("idle time:")))
        ++logLinesAboutIdle;
}

}  // namespace

class TestIdleSources : public QObject {
    Q_OBJECT

    QProcess m_service;

    // Starts the test service answering `answer` and waits until it owns its name.
    void startService(const QString &answer)
    {
        // Runs this same executable with two arguments, which makes argc 3 in the child and sends
        // main() into serve().
        m_service.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-mutter"), answer});
        QVERIFY(m_service.waitForStarted());
        // A started process has not yet registered anything, so the name is polled until the bus
        // knows it.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(service));
    }
    void stopService()
    {
        // Makes a second call harmless: probeOnGnome stops the service itself, and cleanup() calls
        // this again, also after tests that never started one.
        if (m_service.state() == QProcess::NotRunning)
            return;
        m_service.kill();
        m_service.waitForFinished();
        // The bus drops the name only once it notices the closed connection. Without this wait the
        // next startService could take the old name for its own.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(service));
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes Qt Test skip the test functions.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus: run inside scripts/harness");
        // A Wayland session whose compositor cannot be reached: only the bus can answer.
        qputenv("WAYLAND_DISPLAY", "tallyfern-test-no-such-display");
    }
    // Runs after each data row too, so a row that fails halfway leaves no service for the next
    // one.
    void cleanup() { stopService(); }

    void choice_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("mutter");
        QTest::addColumn<bool>("idleProtocol");
        QTest::addColumn<IdleSource>("source");
        QTest::newRow("X11 only") << false << true << false << false << IdleSource::X11;
        QTest::newRow("Wayland + DISPLAY: XWayland's count is no source") << true << true << false << false << IdleSource::None;
        // Both Mutter and the idle protocol are on offer in this row, which fixes that Mutter goes
        // first.
        QTest::newRow("GNOME") << true << true << true << true << IdleSource::Mutter;
        QTest::newRow("a compositor with an idle protocol") << true << true << false << true << IdleSource::IdleProtocol;
        QTest::newRow("Wayland without XWayland, idle protocol") << true << false << false << true << IdleSource::IdleProtocol;
        QTest::newRow("nothing") << false << false << false << false << IdleSource::None;
    }
    void choice()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, x11);
        QFETCH(bool, mutter);
        QFETCH(bool, idleProtocol);
        QFETCH(IdleSource, source);
        // The four flags are passed by position and are all bool, so a swapped pair would still
        // compile.
        QCOMPARE(chooseIdleSource({wayland, x11, mutter, idleProtocol}), source);
    }

    void mutterAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("milliseconds");  // -1: no answer
        QTest::newRow("a count") << "4242999" << qint64(4242999);
        QTest::newRow("zero") << "0" << qint64(0);
        // "text" does not parse as a number, so serve() chooses TextIdleMonitor.
        QTest::newRow("wrong type") << "text" << qint64(-1);
    }
    void mutterAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, milliseconds);
        startService(answer);
        const std::optional<quint64> read = QCoro::waitFor(mutterIdleMilliseconds());
        // Keeps a count of zero apart from no answer: 0 must come back as a value, while -1 stands
        // for an empty optional.
        QCOMPARE(read.has_value(), milliseconds >= 0);
        if (read)
            QCOMPARE(qint64(*read), milliseconds);
    }

    // On GNOME the probe asks Mutter; when Mutter goes away, idle time reads 0.
    void probeOnGnome()
    {
        startService("4242999");
        IdleProbe probe;
        // 4242999 ms is 4242.999 s, and the expected 4242 shows that the fraction is cut off, not
        // rounded.
        QCOMPARE(QCoro::waitFor(probe.idleSeconds(600)), quint64(4242));
        QVERIFY(probe.source() == IdleSource::Mutter);
        stopService();
        QCOMPARE(QCoro::waitFor(probe.idleSeconds(600)), quint64(0));
    }

    // Nothing can tell: 0, said once in the log.
    void probeWithNothing()
    {
        logLinesAboutIdle = 0;
        // The old handler is put back before the first QCOMPARE, because a failing check returns
        // from the function and would leave the counting handler installed.
        const QtMessageHandler previous = qInstallMessageHandler(countIdleLines);
        IdleProbe probe;
        const quint64 first = QCoro::waitFor(probe.idleSeconds(600));
        const quint64 second = QCoro::waitFor(probe.idleSeconds(600));
        qInstallMessageHandler(previous);
        QCOMPARE(first, quint64(0));
        QCOMPARE(second, quint64(0));
        QVERIFY(probe.source() == IdleSource::None);
        // Two questions were asked, so a probe that logged each time would give 2.
        QCOMPARE(logLinesAboutIdle, 1);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The application object already exists here, as serve() needs it for the bus and the event
    // loop. Other arguments go on to Qt Test.
    if (argc == 3 && qstrcmp(argv[1], "--serve-mutter") == 0)
        return serve(QString::fromLocal8Bit(argv[2]));
    TestIdleSources test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_idle_sources.moc"
