/*
 * Checks how idle seconds are read from the output of macOS's ioreg, without needing the real
 * tool. The reading table hands text straight to idleSecondsFromIoreg, which turns nanoseconds
 * into whole seconds and gives 0 for what it cannot read. The other tests await
 * readIoregIdleSeconds, mostly against a shell script named ioreg that useIoregScript writes into
 * m_bin. They steer it through PATH, which belongs to the whole process and stays changed
 * afterwards, so each of these tests sets it before asking.
 */
#include "ioreg_idle.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace tallyfern;

class TestIoregIdle : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void standInTool_data();
    void standInTool();
    void toolMissing();
    void eventLoopRunsMeanwhile();
    void hangingToolIsGivenUp();

private:
    // Shared by the script tests: each call of useIoregScript overwrites the same ioreg file in
    // it.
    QTemporaryDir m_bin;
    void useIoregScript(const QByteArray &body);
};

void TestIoregIdle::reading_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<quint64>("seconds");
    // Takes a C string so that rows can pass raw bytes as well as digits.
    const auto line = [](const char *value) {
        return QByteArray("    | |   \"HIDIdleTime\" = ") + value + "\n";
    };
    // 12345678901 ns is 12.3 s, cut to 12.
    QTest::newRow("12345678901 ns") << line("12345678901") << quint64(12);
    QTest::newRow("just under a second") << line("999999999") << quint64(0);
    QTest::newRow("one second") << line("1000000000") << quint64(1);
    QTest::newRow("leading plus") << line("+5000000000") << quint64(5);
    QTest::newRow("largest 64-bit") << line("18446744073709551615") << quint64(18446744073);
    // This is 2^64. A reader that stopped at the largest value would answer 18446744073 instead of
    // 0.
    QTest::newRow("overflow by one") << line("18446744073709551616") << quint64(0);
    // Ten times the largest 64-bit value. Arithmetic that wrapped around would leave 2^64 - 10 and
    // answer 18446744073, while 2^64 in the row above would wrap to 0 and go unnoticed.
    QTest::newRow("overflow, more digits") << line("184467440737095516150") << quint64(0);
    // Longer than the twenty digits of the largest 64-bit value, so the number of digits alone
    // must not count as overflow.
    QTest::newRow("leading zeros") << line("00000000000000000001000000000") << quint64(1);
    QTest::newRow("negative") << line("-1") << quint64(0);
    QTest::newRow("unit") << line("5000000000ns") << quint64(0);
    // 0x12A05F200 equals 5000000000, so an answer of 5 would mean that the prefix was understood.
    QTest::newRow("hexadecimal") << line("0x12A05F200") << quint64(0);
    QTest::newRow("empty value") << line("") << quint64(0);
    QTest::newRow("plus alone") << line("+") << quint64(0);
    QTest::newRow("two plus signs") << line("++5000000000") << quint64(0);
    QTest::newRow("inner space") << line("5000 000000") << quint64(0);
    // The bytes are a no-break space in front and an ideographic space behind, in UTF-8. The
    // literal is split because a hexadecimal escape would otherwise take in the digit 3 that
    // follows.
    QTest::newRow("unicode white space trimmed") << line("\xC2\xA0" "3000000000\xE3\x80\x80") << quint64(3);
    QTest::newRow("non-ASCII digits") << line("\xD9\xA3") << quint64(0);
    QTest::newRow("value after the last equals sign") << line("a = b = 2000000000") << quint64(2);
    QTest::newRow("no equals sign: whole line read")
        << QByteArray("HIDIdleTime\n") << quint64(0);
    QTest::newRow("carriage return before line feed") << QByteArray("\"HIDIdleTime\" = 7000000000\r\n") << quint64(7);
    // The first matching line decides even when it cannot be read; the 9 seconds below it are no
    // fallback.
    QTest::newRow("bad first line before a good one")
        << (line("n/a") + line("9000000000")) << quint64(0);
    QTest::newRow("first matching line is used")
        << (QByteArray("\"Other\" = 1\n") + line("4000000000") + line("9000000000")) << quint64(4);
    // 42 ns is under a second and reads as 0 in any case, so the next row repeats the shape with a
    // value that shows.
    QTest::newRow("last line without line feed") << QByteArray("x\n\"HIDIdleTime\" = 42") << quint64(0);
    QTest::newRow("last line without line feed, seconds")
        << QByteArray("x\n\"HIDIdleTime\" = 6000000000") << quint64(6);
    QTest::newRow("invalid UTF-8 elsewhere on the line")
        << QByteArray("\xFF\xFE \"HIDIdleTime\" = 8000000000\n") << quint64(8);
    QTest::newRow("no HIDIdleTime line") << QByteArray("+-o IOHIDSystem\n  \"Idle\" = 5\n") << quint64(0);
    QTest::newRow("empty output") << QByteArray() << quint64(0);
}

void TestIoregIdle::reading()
{
    QFETCH(QByteArray, output);
    QFETCH(quint64, seconds);
    QCOMPARE(idleSecondsFromIoreg(output), seconds);
}

// Makes `body` the ioreg that the next reading finds. The shebang is added here, so callers pass
// only the commands.
void TestIoregIdle::useIoregScript(const QByteArray &body)
{
    QVERIFY(m_bin.isValid());
    QFile script(m_bin.filePath(QStringLiteral("ioreg")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body);
    // Closing writes out the buffered text before anything runs the script.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", m_bin.path().toLocal8Bit() + ":/usr/bin:/bin");
}

void TestIoregIdle::standInTool_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<quint64>("seconds");
    // The stand-in refuses anything but exactly "-c IOHIDSystem", and checks it has no input to read.
    const QByteArray check = "[ $# -eq 2 ] && [ \"$1\" = -c ] && [ \"$2\" = IOHIDSystem ] || exit 3\n"
                             "read -r line && exit 4\n";
    QTest::newRow("reading on standard output")
        << check + "printf '+-o IOHIDSystem\\n    \"HIDIdleTime\" = 73000000000\\n'\n" << quint64(73);
    // The script ends with status 1 after printing 2000000000, and the 2 seconds still count.
    QTest::newRow("standard error and exit status ignored")
        << check + "echo noise >&2\nprintf '\"HIDIdleTime\" = 2000000000\\n'\nexit 1\n" << quint64(2);
}

void TestIoregIdle::standInTool()
{
    QFETCH(QByteArray, script);
    QFETCH(quint64, seconds);
    useIoregScript(script);
    QCOMPARE(QCoro::waitFor(readIoregIdleSeconds()), seconds);
}

void TestIoregIdle::toolMissing()
{
    QTemporaryDir empty;
    // PATH holds nothing but an empty folder, so the process cannot start, and the task must still
    // finish, with 0.
    qputenv("PATH", empty.path().toLocal8Bit());
    QCOMPARE(QCoro::waitFor(readIoregIdleSeconds()), quint64(0));
}

void TestIoregIdle::eventLoopRunsMeanwhile()
{
    // The script runs for about a second, which gives a 50 ms timer some 20 ticks. Asking for 5
    // leaves room for a slow machine.
    useIoregScript("sleep 1\nprintf '\"HIDIdleTime\" = 3000000000\\n'\n");
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    QCOMPARE(QCoro::waitFor(readIoregIdleSeconds()), quint64(3));
    QVERIFY2(ticks >= 5, "the event loop stood still while ioreg ran");
}

void TestIoregIdle::hangingToolIsGivenUp()
{
    const QString pidFile = m_bin.filePath(QStringLiteral("pid"));
    // exec replaces the shell with sleep under the same process id, so the id in the file is that
    // of the process that hangs. A good line is printed first, to show that output from a tool
    // that was given up is not used: the answer is 0, not 3.
    useIoregScript("echo $$ > '" + pidFile.toLocal8Bit() + "'\nprintf '\"HIDIdleTime\" = 3000000000\\n'\nexec sleep 60\n");
    QCOMPARE(QCoro::waitFor(readIoregIdleSeconds(std::chrono::milliseconds(500))), quint64(0));
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // would still be found, so -1 shows both steps.
    QCOMPARE(::kill(pid, 0), -1);  // killed and reaped
}

QTEST_GUILESS_MAIN(TestIoregIdle)
#include "test_ioreg_idle.moc"
