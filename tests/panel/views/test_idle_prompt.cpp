// The idle prompt over the panel frame, offscreen: only its three buttons leave it, each answering
// once; its surfaces follow the colour mode. Screenshots of both modes go to screenshots/.

#include "panel_frame_window.h"
#include "typefaces.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PanelPlugin)

using namespace tallyfern;
using tallyfern::test::PanelFrameWindow;

class TestIdlePrompt : public QObject {
    Q_OBJECT

    std::unique_ptr<PanelFrameWindow> m_view;
    QQuickItem *m_frame = nullptr;

    QQuickItem *child(const char *name) { return m_view->item(QString::fromLatin1(name)); }
    static QPoint centre(QQuickItem *item) { return PanelFrameWindow::centre(item); }
    void click(QPoint at) { m_view->click(at); }

private slots:
    void initTestCase() { QVERIFY(Typefaces::load()); }

    // A day with one running entry; an idle stretch of 25 minutes waits for an answer.
    void init()
    {
        m_view = std::make_unique<PanelFrameWindow>();
        m_view->entries().update({{"e1", "Website redesign", "Acme Corp", 8100, "2h 15m", "$180.00", true, true, "#735b85"}});
        test::PanelFrameSetup setup;
        setup.frame = {{"selectedDay", "2"},
                       {"dayTotalsFontSize", "22"},
                       {"weekTotalsFontSize", "22"},
                       {"idleDetected", "true"},
                       {"idleMinutesLabel", "\"25 minutes\""}};
        const QString error = m_view->open(setup, PanelFrameWindow::sampleWeek(), PanelFrameWindow::sampleDay());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_frame = m_view->frame();
    }
    void cleanup() { m_view.reset(); }

    // Clicks on the dimmed panel, on the box and on what lies beneath leave the prompt up and
    // reach nothing.
    void onlyItsButtonsLeaveIt()
    {
        QQuickItem *prompt = child("idlePrompt");
        QVERIFY(prompt->isVisible());
        QSignalSpy days(m_frame, SIGNAL(dayClicked(int)));
        QSignalSpy plays(m_frame, SIGNAL(playPause(QString)));
        QSignalSpy settings(m_frame, SIGNAL(settingsOpenChanged()));
        QList<QSignalSpy *> answers;
        for (const char *signal : {SIGNAL(keepIdle()), SIGNAL(discardIdle()), SIGNAL(stopAtIdle())})
            answers << new QSignalSpy(m_frame, signal);

        click(centre(child("dayRow1")));                   // a day row under the overlay
        click(centre(child("settingsButton")));            // the settings button under it
        click(centre(child("idleMessage")));               // the box, not a button
        click(centre(child("idleBox")) + QPoint(200, 0));  // beside the box
        QCOMPARE(days.size() + plays.size() + settings.size(), 0);
        for (QSignalSpy *spy : answers)
            QCOMPARE(spy->size(), 0);
        QVERIFY(prompt->isVisible());

        const char *buttons[] = {"keepIdle", "discardIdle", "stopAtIdle"};
        for (int i = 0; i < 3; ++i) {
            click(centre(child(buttons[i])));
            for (int j = 0; j < 3; ++j)
                QCOMPARE(answers[j]->size(), j <= i ? 1 : 0);
        }
        qDeleteAll(answers);

        m_frame->setProperty("idleDetected", false);  // the answer lowers the flag
        QVERIFY(!prompt->isVisible());
    }

    // The box sits in the middle at 320 px; the label is shown in the text and the discard line.
    void layoutAndLabel()
    {
        QQuickItem *box = child("idleBox");
        QCOMPARE(box->width(), 320.0);
        QVERIFY((centre(box) - QPoint(330, 197)).manhattanLength() <= 1);
        QVERIFY(child("idleMessage")->property("text").toString().contains("25 minutes"));
        m_frame->setProperty("idleMinutesLabel", "1h 5m");
        QVERIFY(child("idleMessage")->property("text").toString().contains("1h 5m"));
        QVERIFY(box->height() > 200 && box->y() > 0);
    }

    void bothModes()
    {
        for (const ThemeTokens *tokens : {&ThemeTokens::light(), &ThemeTokens::dark()}) {
            if (m_view->store().theme().mode != tokens->mode)
                m_view->store().toggle();
            QCOMPARE(child("idlePrompt")->property("color").value<QColor>(), tokens->overlayBg);
            QCOMPARE(child("idleBoxBackground")->property("color").value<QColor>(), tokens->contextMenuBg);
            QCOMPARE(child("keepIdle")->property("backgroundColor").value<QColor>(), tokens->accentBgMedium);
            QCOMPARE(child("stopAtIdle")->property("textColor").value<QColor>(), tokens->textMuted);
            QTest::qWait(300);  // the frame's colour transitions settle before the picture
            QVERIFY(m_view->screenshot(QStringLiteral("idle-prompt-%1.png").arg(tokens->mode)));
        }
    }
};

QTEST_MAIN(TestIdlePrompt)
#include "test_idle_prompt.moc"
