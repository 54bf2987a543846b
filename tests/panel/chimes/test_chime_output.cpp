// The chimes on a real audio device: the harness's private PulseAudio with a null sink, whose
// monitor is recorded with parec and analysed.

#include "chime_output.h"
#include "chimes.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>
#include <cmath>

Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;

namespace {

constexpr int recordRate = 48000;

// Records the default output's monitor as 16-bit mono samples while it lives.
class Recorder {
public:
    Recorder()
    {
        m_process.start(QStringLiteral("parec"),
                        {"--device=@DEFAULT_MONITOR@", "--raw", "--format=s16le", "--channels=1",
                         QStringLiteral("--rate=%1").arg(recordRate), "--latency-msec=20"});
    }

    // True once samples flow, so that what is played next is captured.
    bool waitUntilRecording()
    {
        return QTest::qWaitFor([&] {
            m_data += m_process.readAllStandardOutput();
            return m_data.size() > recordRate / 10;
        }, 5000);
    }

    std::vector<double> stop()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        m_data += m_process.readAllStandardOutput();
        std::vector<double> samples(size_t(m_data.size() / 2));
        for (size_t i = 0; i < samples.size(); ++i) {
            qint16 v;
            memcpy(&v, m_data.constData() + i * 2, 2);
            samples[i] = v / 32768.0;
        }
        return samples;
    }

    void keepReading(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QTest::qWait(20);
            m_data += m_process.readAllStandardOutput();
        }
    }

private:
    QProcess m_process;
    QByteArray m_data;
};

// Power of one frequency over the samples (Goertzel).
double powerAt(const std::vector<double> &s, double frequency)
{
    const double k = 2 * std::cos(2 * M_PI * frequency / recordRate);
    double a = 0, b = 0;
    for (double x : s) {
        const double c = x + k * a - b;
        b = a;
        a = c;
    }
    return (a * a + b * b - k * a * b) / double(s.size());
}

// Seconds from the first to the last sample above the threshold.
double soundingSeconds(const std::vector<double> &s, double threshold)
{
    size_t first = 0;
    while (first < s.size() && std::abs(s[first]) < threshold)
        ++first;
    size_t last = s.size();
    while (last > first && std::abs(s[last - 1]) < threshold)
        --last;
    return double(last - first) / recordRate;
}

}  // namespace

class TestChimeOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/harness (it provides the sound server)");
        QVERIFY(!QMediaDevices::defaultAudioOutput().isNull());
    }

    // Runs first: the output does not exist before the first chime, which creates it; later chimes
    // reuse it. The recording shows both notes.
    void firstChimeCreatesTheOutputAndIsHeard()
    {
        QVERIFY(!chimeOutput());
        Recorder recorder;
        QVERIFY(recorder.waitUntilRecording());
        playStartChime();
        ChimeOutput *output = chimeOutput();
        QVERIFY(output);
        recorder.keepReading(800);
        const std::vector<double> samples = recorder.stop();

        const double c5 = powerAt(samples, 523.25);
        const double e5 = powerAt(samples, 659.25);
        const double elsewhere = powerAt(samples, 440.0) + powerAt(samples, 880.0);
        QVERIFY2(c5 > 20 * elsewhere && e5 > 20 * elsewhere,
                 qPrintable(QStringLiteral("C5 %1, E5 %2, elsewhere %3").arg(c5).arg(e5).arg(elsewhere)));
        const double seconds = soundingSeconds(samples, 0.002);
        qInfo("one chime: C5 %g, E5 %g, elsewhere %g, sounding %.3f s", c5, e5, elsewhere, seconds);
        QVERIFY2(seconds > 0.15 && seconds < 0.32, qPrintable(QString::number(seconds)));

        playStopChime();
        QCOMPARE(chimeOutput(), output);
        QTest::qWait(500);  // let it play out before the next test records
    }

    // A stop chime asked for 30 ms after a start chime plays over it: the sound lasts well under
    // the two chimes' length end to end (0.64 s).
    void chimesInQuickSuccessionOverlap()
    {
        Recorder recorder;
        QVERIFY(recorder.waitUntilRecording());
        playStartChime();
        QTest::qWait(30);
        playStopChime();
        recorder.keepReading(1200);
        const std::vector<double> samples = recorder.stop();
        const double seconds = soundingSeconds(samples, 0.002);
        qInfo("two chimes 30 ms apart: sounding %.3f s", seconds);
        QVERIFY2(seconds > 0.25 && seconds < 0.52, qPrintable(QString::number(seconds)));
    }

    void playToneOnTheSharedOutput()
    {
        ChimeOutput *output = chimeOutput();
        QVERIFY(output);
        Recorder recorder;
        QVERIFY(recorder.waitUntilRecording());
        playTone(*output, 880.0, output->currentTime(), 0.2, 0.1);
        recorder.keepReading(600);
        const std::vector<double> samples = recorder.stop();
        QVERIFY(powerAt(samples, 880.0) > 20 * powerAt(samples, 523.25));
    }

    // The output is closed once the chimes have been silent for a while (its stream would wake the
    // process), and the next chime opens it again.
    void silentOutputIsClosedAndReopened()
    {
        playStopChime();
        QVERIFY(chimeOutput());
        QTRY_VERIFY_WITH_TIMEOUT(!chimeOutput(), 15000);
        playStartChime();
        QVERIFY(chimeOutput());
        QTest::qWait(500);
    }

    // Views reach the chimes through the Chimes singleton.
    void startChimeFromQml()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Tallyfern.Panel\n"
                          "QtObject { Component.onCompleted: Chimes.playStartChime() }",
                          QUrl(QStringLiteral("qrc:/test/Chime.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        Recorder recorder;
        QVERIFY(recorder.waitUntilRecording());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
        recorder.keepReading(600);
        const std::vector<double> samples = recorder.stop();
        QVERIFY(powerAt(samples, 523.25) > 20 * (powerAt(samples, 440.0) + powerAt(samples, 880.0)));
    }
};

QTEST_GUILESS_MAIN(TestChimeOutput)
#include "test_chime_output.moc"
