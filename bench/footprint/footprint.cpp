// Memory, CPU and response times of the real program beside a bare Qt tray program (the floor),
// one after the other on the harness's virtual display:
//   scripts/harness build/bench/footprint/footprint
// The real program runs against a throwaway local backend, signed in. A first run signs in through
// the sign-in view and starts the timer; the measured runs start from the stored session, so
// "before the panel was first shown" is a real start:
//   - run 1, a timer running: start, memory, CPU; then the glyph stops the timer (memory after its
//     chime, CPU with nothing running);
//   - run 2, no entries (so nothing is paused and a click on the item shows and hides the panel):
//     first show, hide, show again while the view is kept, hide; a timer started from the command
//     line; memory once the panel has been hidden for the release delay; the first show after it,
//     from the item's menu (on a square slot a click on the item stops a running timer).
// FOOTPRINT_CPU_SECONDS shortens the CPU windows (60 s); FOOTPRINT_HIDDEN_SECONDS is how long the
// panel stays hidden before the second memory figure (300 s, the release delay; a shorter time is
// given to the program as its release delay). FOOTPRINT_PROGRAM measures another build of the program;
// FOOTPRINT_KEEP keeps the smaps and thread names at each measuring point (see keep()).

#include "local_backend_fixture.h"
#include "session_store.h"
#include "x_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

using namespace tallyfern::test;

namespace {

constexpr int settleMs = 10000;  // after the tray item appears: session restored, week loaded

// The program measured: the one built here, or FOOTPRINT_PROGRAM (another build's, e.g. a copy of
// the one before a change, so that both can be measured on one machine under the same load).
QString program()
{
    const QString other = qEnvironmentVariable("FOOTPRINT_PROGRAM");
    return other.isEmpty() ? QStringLiteral(TALLYFERN_BIN) : other;
}

struct Memory {
    double rssMb = 0;
    double pssMb = 0;
    double anonMb = 0;  // RssAnon: what system monitors show, and what only swap could reclaim
    // Resident anonymous memory by where it lies (MB), largest first.
    QList<std::pair<QString, double>> anonymous;
};

// Use of the CPU over a window: the whole process's percent of one core, and per thread name
// (threads of one name summed) its percent and wake-ups per minute, busiest first.
struct CpuUse {
    double percent = -1;
    struct Thread {
        QString name;
        double percent = 0;
        double wakeupsPerMinute = 0;
    };
    QList<Thread> threads;
};

struct Figures {
    qint64 startMs = -1;
    Memory before;
    Memory after;
    Memory afterChime;  // the stop chime has sounded and its output is closed again
    CpuUse cpuRunning;
    std::optional<CpuUse> cpuIdle;
    qint64 firstShowMs = -1;     // the very first show
    qint64 keptShowMs = -1;      // shown again soon after hiding
    qint64 releasedShowMs = -1;  // shown after the panel was hidden for the release delay
};

void wait(qint64 ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// Milliseconds until `ready` holds, polled as fast as xdotool answers; -1 after `timeoutMs`.
qint64 msUntil(const std::function<bool()> &ready, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (ready())
            return elapsed.elapsed();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return -1;
}

// The value in kB of a "Name:   value kB" line of a /proc file, or -1.
double kilobytes(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == name)
            return fields[1].toDouble();
    }
    return -1;
}

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Anonymous resident memory per mapping, summed by where it lies: the heap, the malloc arenas of
// helper threads, other anonymous mappings (thread stacks, large allocations, Qt's and the
// libraries' own mappings), and each file's copied-on-write pages with the zero-filled data that follows it
// (a library's relocated data and its .bss).
QList<std::pair<QString, double>> anonymousByPlace(qint64 pid)
{
    QHash<QString, double> kb;
    QString place;
    quintptr previousEnd = 0;
    QString previousFile;
    for (const QByteArray &line : procFile(pid, "smaps").split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        if (!fields[0].endsWith(':')) {  // a mapping's first line: range perms offset dev inode [path]
            const QList<QByteArray> range = fields[0].split('-');
            const quintptr start = range.value(0).toULongLong(nullptr, 16);
            const QString path = fields.size() >= 6 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
            if (path == QLatin1String("[heap]"))
                place = QStringLiteral("heap");
            else if (path.startsWith(QLatin1Char('[')))
                place = path;
            else if (!path.isEmpty())
                place = path.section(QLatin1Char('/'), -1);
            else if (start % (64 << 20) == 0)  // glibc aligns its helper threads' heaps to their 64 MiB size
                place = QStringLiteral("malloc arenas of helper threads");
            else if (start == previousEnd && !previousFile.isEmpty())
                place = previousFile;
            else
                place = QStringLiteral("other anonymous mappings");
            const bool writableFile = !path.isEmpty() && !path.startsWith(QLatin1Char('[')) && fields[1] == "rw-p";
            previousFile = writableFile ? place : QString();
            previousEnd = range.value(1).toULongLong(nullptr, 16);
        } else if (fields[0] == "Anonymous:" && fields.size() >= 2) {
            kb[place] += fields[1].toDouble();
        }
    }
    QList<std::pair<QString, double>> places;
    for (auto it = kb.cbegin(); it != kb.cend(); ++it)
        if (it.value() > 0)
            places.append({it.key(), it.value() / 1024});
    std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return places;
}

// With FOOTPRINT_KEEP naming a folder, the process's smaps and its threads' names at a measuring
// point go there as `<point>.smaps` and `<point>.threads`, for a closer look at where memory lies.
void keep(qint64 pid, const QString &point)
{
    const QString folder = qEnvironmentVariable("FOOTPRINT_KEEP");
    if (folder.isEmpty())
        return;
    QFile smaps(QDir(folder).filePath(point + QStringLiteral(".smaps")));
    if (smaps.open(QIODevice::WriteOnly))
        smaps.write(procFile(pid, "smaps"));
    QFile threads(QDir(folder).filePath(point + QStringLiteral(".threads")));
    if (!threads.open(QIODevice::WriteOnly))
        return;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            threads.write(task.toUtf8() + ' ' + comm.readAll());
    }
}

Memory memoryOf(qint64 pid, const QString &point)
{
    keep(pid, point);
    const QByteArray rollup = procFile(pid, "smaps_rollup");
    Memory memory;
    memory.rssMb = kilobytes(rollup, "Rss:") / 1024;
    memory.pssMb = kilobytes(rollup, "Pss:") / 1024;
    memory.anonMb = kilobytes(procFile(pid, "status"), "RssAnon:") / 1024;
    memory.anonymous = anonymousByPlace(pid);
    return memory;
}

// Per thread (by task id): its name, nanoseconds on a CPU (finer than the clock ticks of
// /proc/PID/stat) and the times it was put on a CPU, each a wake-up.
struct ThreadTimes {
    QString name;
    qint64 nanoseconds = 0;
    qint64 runs = 0;
};

QHash<QString, ThreadTimes> threadTimes(qint64 pid)
{
    QHash<QString, ThreadTimes> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!schedstat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
        // The main thread is named for the program: one name for both programs' main threads.
        const QString name = task == QString::number(pid) ? QStringLiteral("(main thread)")
                                                           : QString::fromUtf8(comm.readAll().trimmed());
        threads.insert(task, {name, fields.value(0).toLongLong(), fields.value(2).toLongLong()});
    }
    return threads;
}

CpuUse cpuUse(qint64 pid, int seconds)
{
    const QHash<QString, ThreadTimes> before = threadTimes(pid);
    QElapsedTimer wall;
    wall.start();
    wait(seconds * 1000LL);
    const QHash<QString, ThreadTimes> after = threadTimes(pid);
    const double wallNs = double(wall.nsecsElapsed());
    QHash<QString, CpuUse::Thread> byName;
    qint64 total = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadTimes start = before.value(it.key());  // a thread started meanwhile counts from zero
        const qint64 ns = it->nanoseconds - start.nanoseconds;
        total += ns;
        CpuUse::Thread &thread = byName[it->name];
        thread.name = it->name;
        thread.percent += 100.0 * double(ns) / wallNs;
        thread.wakeupsPerMinute += double(it->runs - start.runs) * 60e9 / wallNs;
    }
    CpuUse use;
    use.percent = 100.0 * double(total) / wallNs;
    use.threads = byName.values();
    std::sort(use.threads.begin(), use.threads.end(), [](const auto &a, const auto &b) { return a.percent > b.percent; });
    return use;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// A window of `windowClass` other than its tray item: the panel, or the floor's menu.
bool shownBesideTray(const QString &windowClass)
{
    for (const QRect &window : visibleWindows(windowClass))
        if (window.width() > 64 || window.height() > 32)
            return true;
    return false;
}

int ignoreXError(Display *, XErrorEvent *)
{
    return 0;  // a window gone meanwhile is no window wanted
}

// Clicks at `at` through XTEST and times until a viewable window of `windowClass` whose geometry
// `wanted` accepts was last drawn into before 100 ms without drawing, as the X server's DAMAGE
// extension reports it: the window as a person sees it settle (the server may clear it before the
// program draws), with no tool started and nothing polled inside the figure.
qint64 clickToDrawn(QPoint at, int button, const QByteArray &windowClass, const std::function<bool(QRect)> &wanted)
{
    Display *display = XOpenDisplay(nullptr);
    int damageEvent = 0;
    int damageError = 0;
    if (!display)
        return -1;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        XCloseDisplay(display);
        return -1;
    }
    const auto previousHandler = XSetErrorHandler(ignoreXError);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);  // no window manager: top-levels are the root's children
    // Every top-level, there now or made from now on, reports being drawn into.
    const auto watch = [&](Window window) { XDamageCreate(display, window, XDamageReportNonEmpty); };
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            watch(children[i]);
        XFree(children);
    }
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XSync(display, False);
    QElapsedTimer elapsed;
    elapsed.start();
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    XFlush(display);
    const auto matches = [&](Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint))
            return false;
        const bool sameClass = windowClass.compare(hint.res_name, Qt::CaseInsensitive) == 0
                               || windowClass.compare(hint.res_class, Qt::CaseInsensitive) == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes attributes;
        return sameClass && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable
               && wanted(QRect(attributes.x, attributes.y, attributes.width, attributes.height));
    };
    constexpr qint64 settledMs = 100;
    qint64 result = -1;
    while (elapsed.elapsed() < 10000 && (result < 0 || elapsed.elapsed() - result < settledMs)) {
        if (!XPending(display)) {
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            poll(&readable, 1, 10);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            watch(event.xcreatewindow.window);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
            XDamageSubtract(display, damage.damage, None, None);  // so that the next drawing is reported too
            if (matches(damage.drawable))
                result = elapsed.elapsed();
        }
    }
    XCloseDisplay(display);
    XSetErrorHandler(previousHandler);
    return result;
}

bool largerThanTrayItem(QRect window)
{
    return window.width() > 64 || window.height() > 32;
}

bool isPanel(QRect window)
{
    return window.width() == 660;
}

int envSeconds(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

Figures measureFloor(int cpuSeconds, int hiddenSeconds)
{
    const QString cls = QStringLiteral("footprint_floor");
    const auto menuShown = [&] { return shownBesideTray(cls); };
    Figures figures;
    QProcess floor;
    QElapsedTimer started;
    started.start();
    floor.start(QStringLiteral(FLOOR_BIN), {});
    if (msUntil([&] { return trayItem(cls).isValid(); }, 20000) < 0)
        qFatal("the floor's tray item did not appear");
    figures.startMs = started.elapsed();
    wait(settleMs);
    const qint64 pid = floor.processId();
    figures.before = memoryOf(pid, QStringLiteral("floor-before"));
    figures.cpuRunning = cpuUse(pid, cpuSeconds);

    // Its menu stands in for the panel.
    const QPoint tray = trayItem(cls).center();
    figures.firstShowMs = clickToDrawn(tray, 3, cls.toLatin1(), largerThanTrayItem);
    xdotool({"key", "Escape"});
    msUntil([&] { return !menuShown(); }, 5000);
    wait(1000);
    figures.keptShowMs = clickToDrawn(tray, 3, cls.toLatin1(), largerThanTrayItem);
    xdotool({"key", "Escape"});
    msUntil([&] { return !menuShown(); }, 5000);
    wait(hiddenSeconds * 1000LL);
    figures.after = memoryOf(pid, QStringLiteral("floor-after"));
    figures.releasedShowMs = clickToDrawn(tray, 3, cls.toLatin1(), largerThanTrayItem);
    xdotool({"key", "Escape"});

    floor.terminate();
    floor.waitForFinished(10000);
    return figures;
}

class Tallyfern {
public:
    bool prepare()
    {
        if (!m_fixture.isReady() || !m_dir.isValid()) {
            std::fprintf(stderr, "local backend: %s\n", qPrintable(m_fixture.errorString()));
            return false;
        }
        m_userId = m_fixture.seedDemo(QStringLiteral("demo@example.com"), demoPassword);
        forgetSession();
        const QString deployment = m_dir.filePath(QStringLiteral("deployment.json"));
        QFile file(deployment);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{"projectUrl", m_fixture.projectUrl().toString()},
                                             {"publishableKey", m_fixture.publishableKey()},
                                             {"webAppLoginUrl", m_fixture.projectUrl().toString() + "/login"}})
                       .toJson());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("TALLYFERN_DEPLOYMENT"), deployment);
        return !m_userId.isEmpty();
    }

    // Signs in through the sign-in view and starts a timer from today's first row, then quits:
    // the session stays in the credential store and the entry stays open.
    bool signInAndStartTimer()
    {
        QProcess app;
        app.setProcessEnvironment(m_environment);
        app.start(program(), {});
        if (msUntil([] { return trayItem().isValid(); }, 20000) < 0)
            return false;
        click(trayItem().center());
        if (msUntil([this] { return panel().isValid(); }, 10000) < 0)
            return false;
        const QPoint origin = panel().topLeft();
        wait(500);
        click(origin + QPoint(330, 212));  // e-mail field
        xdotool({"type", "--delay", "20", "demo@example.com"});
        click(origin + QPoint(330, 264));  // password field
        QProcess typing;  // the password goes through xdotool's input, never a command line
        typing.start(QStringLiteral("xdotool"), {"type", "--delay", "20", "--file", "-"});
        typing.write(demoPassword.toUtf8());
        typing.closeWriteChannel();
        typing.waitForFinished(10000);
        xdotool({"key", "Return"});
        wait(3000);
        click(origin + QPoint(625, 144));  // play on today's first row
        const bool running = msUntil([this] { return openEntries() == 1; }, 10000) >= 0;
        app.terminate();
        app.waitForFinished(10000);
        return running;
    }

    std::optional<Figures> measure(int cpuSeconds, int hiddenSeconds)
    {
        Figures figures;
        if (!measureTimerRunning(figures, cpuSeconds) || !measurePanel(figures, hiddenSeconds))
            return std::nullopt;
        return figures;
    }

    // Run 1: a timer running from the start, the panel never shown.
    bool measureTimerRunning(Figures &figures, int cpuSeconds)
    {
        QProcess app;
        app.setProcessEnvironment(m_environment);
        QElapsedTimer started;
        started.start();
        app.start(program(), {});
        if (msUntil([] { return trayItem().isValid(); }, 20000) < 0)
            return false;
        figures.startMs = started.elapsed();
        wait(settleMs);
        const qint64 pid = app.processId();
        figures.before = memoryOf(pid, QStringLiteral("before"));
        figures.cpuRunning = cpuUse(pid, cpuSeconds);

        // The glyph stops the timer: proof that the program had it running.
        click(trayItem().center());
        const bool stopped = msUntil([this] { return openEntries() == 0; }, 10000) >= 0;
        if (!stopped)
            std::fprintf(stderr, "the program did not stop the running timer from the tray\n");
        else {
            wait(8000);  // the stop chime has sounded and its output is closed
            figures.afterChime = memoryOf(pid, QStringLiteral("after-chime"));
            figures.cpuIdle = cpuUse(pid, cpuSeconds);
        }
        app.terminate();
        app.waitForFinished(10000);
        return stopped;
    }

    // Run 2: the panel shown, hidden, shown again, released, shown after its release.
    bool measurePanel(Figures &figures, int hiddenSeconds)
    {
        m_fixture.execute(QStringLiteral("delete from time_entries where user_id = $1"), {m_userId});
        QProcessEnvironment environment = m_environment;
        if (hiddenSeconds < 300)
            environment.insert(QStringLiteral("TALLYFERN_PANEL_RELEASE_SECONDS"), QString::number(hiddenSeconds));
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(program(), {});
        if (msUntil([] { return trayItem().isValid(); }, 20000) < 0)
            return false;
        wait(settleMs);
        const qint64 pid = app.processId();
        const QPoint tray = trayItem().center();
        const auto shown = [this] { return panel().isValid(); };
        const auto hide = [&] {
            click(tray);
            return msUntil([&] { return !shown(); }, 5000) >= 0;
        };
        figures.firstShowMs = clickToDrawn(tray, 1, "tallyfern", isPanel);
        wait(2000);
        bool ok = hide();
        wait(1000);
        figures.keptShowMs = ok ? clickToDrawn(tray, 1, "tallyfern", isPanel) : -1;
        wait(1000);
        ok = ok && hide();
        if (ok) {
            QProcess start;  // the project's name is no secret
            start.setProcessEnvironment(environment);
            start.start(program(), {QStringLiteral("start"), QStringLiteral("Mobile app")});
            start.waitForFinished(10000);
            ok = msUntil([this] { return openEntries() == 1; }, 10000) >= 0;
            if (!ok)
                std::fprintf(stderr, "the command line did not start a timer\n");
        } else {
            std::fprintf(stderr, "the panel did not hide on a click on the item\n");
        }
        if (ok) {
            wait(hiddenSeconds * 1000LL + 5000);
            figures.after = memoryOf(pid, QStringLiteral("after"));
            click(tray, 3);
            QRect menu;
            msUntil([&] { menu = this->menu(); return menu.isValid(); }, 5000);
            figures.releasedShowMs =
                clickToDrawn(QPoint(menu.center().x(), menu.top() + menu.height() / 4), 1, "tallyfern", isPanel);
            wait(1000);
        } else {
            figures.after = {-1, -1, -1, {}};
        }
        app.terminate();
        app.waitForFinished(10000);
        return true;
    }

    void forgetSession()
    {
        QCoro::waitFor(tallyfern::SessionStore(QStringLiteral("Tallyfern"), QStringLiteral("sb-127-auth-token")).remove());
    }

private:
    // The item's menu: neither the item nor the panel.
    static QRect menu()
    {
        for (const QRect &window : visibleWindows())
            if ((window.width() > 64 || window.height() > 32) && window.width() != 660)
                return window;
        return {};
    }

    static QRect panel()
    {
        for (const QRect &window : visibleWindows())
            if (isPanel(window))
                return window;
        return {};
    }

    qsizetype openEntries()
    {
        return m_fixture
            .query(QStringLiteral("select id from time_entries where user_id = $1 and end_time is null"), {m_userId})
            .size();
    }

    const QString demoPassword = QStringLiteral("demo-pass-1");
    LocalBackendFixture m_fixture;
    QTemporaryDir m_dir;
    QString m_userId;
    QProcessEnvironment m_environment;
};

// A figure below zero was not measured: "-".
void row(const char *label, double floor, double program, const char *format = "%10.1f")
{
    std::printf("%-54s", label);
    for (const double value : {floor, program}) {
        if (value >= 0)
            std::printf(format, value);
        else
            std::printf("%10s", "-");
    }
    if (floor > 0 && program >= 0)
        std::printf("%10.2f", program / floor);
    std::printf("\n");
}

// The program's largest places of anonymous memory beside the floor's, and what the rest adds up to.
void breakdown(const char *title, const Memory &floor, const Memory &program)
{
    constexpr qsizetype shown = 12;
    const auto in = [](const Memory &memory, const QString &place) {
        for (const auto &[name, mb] : memory.anonymous)
            if (name == place)
                return mb;
        return 0.0;
    };
    std::printf("\n%-54s%10s%10s\n", title, "floor", "tallyfern");
    double floorRest = floor.anonMb;
    double programRest = program.anonMb;
    for (const auto &[place, mb] : program.anonymous.mid(0, shown)) {
        const double floorMb = in(floor, place);
        std::printf("  %-52s%10.2f%10.2f\n", qPrintable(place.left(52)), floorMb, mb);
        floorRest -= floorMb;
        programRest -= mb;
    }
    std::printf("  %-52s%10.2f%10.2f\n", "the rest", floorRest, programRest);
}

// Each thread of the program with its percent of a core and wake-ups per minute, and the floor's
// threads of the same name beside them.
void threads(const char *title, const CpuUse &floor, const CpuUse &program)
{
    std::printf("\n%-46s%10s%8s%14s%8s\n", title, "floor", "/min", "tallyfern", "/min");
    const auto same = [](const CpuUse &use, const QString &name) {
        for (const CpuUse::Thread &thread : use.threads)
            if (thread.name == name)
                return thread;
        return CpuUse::Thread{name, -1, -1};
    };
    for (const CpuUse::Thread &thread : program.threads) {
        const CpuUse::Thread other = same(floor, thread.name);
        std::printf("  %-44s", qPrintable(thread.name));
        if (other.percent >= 0)
            std::printf("%10.4f%8.1f", other.percent, other.wakeupsPerMinute);
        else
            std::printf("%18s", "-");
        std::printf("%14.4f%8.1f\n", thread.percent, thread.wakeupsPerMinute);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside scripts/harness: it needs the virtual display and the tray host\n");
        return 2;
    }
    const int cpuSeconds = envSeconds("FOOTPRINT_CPU_SECONDS", 60);
    const int hiddenSeconds = envSeconds("FOOTPRINT_HIDDEN_SECONDS", 300);
    const QByteArray loadBefore = loadAverage();

    const Figures floor = measureFloor(cpuSeconds, hiddenSeconds);
    Tallyfern tallyfern;
    if (!tallyfern.prepare() || !tallyfern.signInAndStartTimer()) {
        std::fprintf(stderr, "could not sign in and start a timer\n");
        return 1;
    }
    const std::optional<Figures> program = tallyfern.measure(cpuSeconds, hiddenSeconds);
    tallyfern.forgetSession();
    if (!program)
        return 1;

    std::printf("footprint: floor = bare Qt Widgets tray program (icon, menu, tooltip every second);\n"
                "           tallyfern signed in against the local backend, a timer running\n");
    std::printf("load average: %s before, %s after (%d cores)\n", loadBefore.constData(), loadAverage().constData(),
                QThread::idealThreadCount());
    std::printf("CPU windows %d s; release delay %d s (tallyfern is measured 5 s after it); settle %d s after start\n",
                cpuSeconds, hiddenSeconds, settleMs / 1000);
    std::printf("times from the click sent through XTEST to the window's last drawing before 100 ms without (X DAMAGE);\n"
                "the floor's menu stands in for the panel; tallyfern's show after the release is from its menu's\n"
                "\"Open Tallyfern\"; its memory after hiding is with a timer running\n\n");
    std::printf("%-54s%10s%10s%10s\n", "", "floor", "tallyfern", "ratio");
    row("start to tray item visible (ms)", floor.startMs, program->startMs, "%10.0f");
    row("anonymous before the panel was first shown (MB)", floor.before.anonMb, program->before.anonMb);
    row("RSS before the panel was first shown (MB)", floor.before.rssMb, program->before.rssMb);
    row("PSS before the panel was first shown (MB)", floor.before.pssMb, program->before.pssMb);
    row("anonymous after shown, then hidden for the delay (MB)", floor.after.anonMb, program->after.anonMb);
    row("RSS after shown, then hidden for the delay (MB)", floor.after.rssMb, program->after.rssMb);
    row("PSS after shown, then hidden for the delay (MB)", floor.after.pssMb, program->after.pssMb);
    row("anonymous after the first chime, never shown (MB)", -1, program->afterChime.anonMb);
    row("PSS after the first chime, never shown (MB)", -1, program->afterChime.pssMb);
    row("CPU, timer running, panel hidden (% core)", floor.cpuRunning.percent, program->cpuRunning.percent,
        "%10.3f");
    row("CPU, nothing running (paused), panel hidden (% core)", -1, program->cpuIdle.value_or(CpuUse()).percent,
        "%10.3f");
    row("click to panel shown, first (ms)", floor.firstShowMs, program->firstShowMs, "%10.0f");
    row("click to panel shown, again while kept (ms)", floor.keptShowMs, program->keptShowMs, "%10.0f");
    row("click to panel shown, first after the release (ms)", floor.releasedShowMs, program->releasedShowMs,
        "%10.0f");
    breakdown("anonymous memory before the panel was first shown (MB)", floor.before, program->before);
    breakdown("anonymous memory after shown, then hidden for the delay (MB)", floor.after, program->after);
    threads("CPU by thread, timer running, panel hidden", floor.cpuRunning, program->cpuRunning);
    if (program->cpuIdle)
        threads("CPU by thread, nothing running, panel hidden", CpuUse(), *program->cpuIdle);
    return 0;
}
