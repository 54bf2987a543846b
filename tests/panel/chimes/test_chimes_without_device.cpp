// Without a sound server there is no audio output: chimes are silently skipped.

#include "chime_output.h"
#include "chimes.h"

#include <QMediaDevices>
#include <QAudioDevice>
#include <QtTest>

using namespace tallyfern;

class TestChimesWithoutDevice : public QObject {
    Q_OBJECT
private slots:
    void chimesAreSkipped()
    {
        QVERIFY(QMediaDevices::defaultAudioOutput().isNull());
        playStartChime();
        playStopChime();
        playStartChime();
        QVERIFY(!chimeOutput());
        QVERIFY(!ChimeOutput::open(this));
    }
};

QTEST_GUILESS_MAIN(TestChimesWithoutDevice)
#include "test_chimes_without_device.moc"
