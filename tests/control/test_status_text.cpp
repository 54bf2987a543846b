// The running program's status as a person reads it and as a status bar reads it, the clock counted
// on from the status's instant.

#include "instant.h"
#include "status_text.h"

#include <QJsonDocument>
#include <QTest>

using namespace tallyfern;

namespace {

// A fixed instant in milliseconds, passed to each call that counts a clock on, so the expected
// texts don't depend on when the tests run.
const qint64 now = 1'700'000'000'000;

// JSON written with single quotes, for readability here.
QByteArray quoted(const char *text)
{
    // Each single quote is turned into a double one, so a value written this way can't hold an
    // apostrophe; barLineEscapesMarkup builds its object directly for that reason.
    return QByteArray(text).replace('\'', '"');
}

QJsonObject json(const char *text)
{
    // Text that doesn't parse gives an empty object and no error, so a typo in a row shows only as
    // a mismatch in the result.
    return QJsonDocument::fromJson(quoted(text)).object();
}

// Running on Website redesign (Acme): 5025 s when the status was taken, 75 s before `now`.
QJsonObject running()
{
    QJsonObject status = json("{'state':'running','entry_id':'e1','project':'Website redesign','client':'Acme',"
                              "'color':'#4f46e5','elapsed_seconds':5025,'today_seconds':12000}");
    // The instant at which the clock would have stood at zero: 5025 s reported plus 75 s since is
    // 5100 s, here in milliseconds.
    status.insert("counted_from", formatInstant(now - 5100'000));
    return status;
}

}  // namespace

class TestStatusText : public QObject {
    Q_OBJECT
private slots:
    void formatElapsed_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00:00";
        QTest::newRow("under a minute") << qint64(42) << "0:00:42";
        QTest::newRow("hours") << qint64(5025) << "1:23:45";
        // 360061 s: the hours run on past 24 and don't wrap into days.
        QTest::newRow("a long day") << qint64(100 * 3600 + 61) << "100:01:01";
        QTest::newRow("negative counts as zero") << qint64(-5) << "0:00:00";
    }
    void formatElapsed()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // Qualified because the slot of the same name hides the function under test.
        QCOMPARE(tallyfern::formatElapsed(seconds), text);
    }

    void lines_data()
    {
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("bar");

        // The clock is now minus counted_from, 5100 s or 1:25:00. Today grows by the same 75 s:
        // 12000 + 75 = 12075 s, or 3:21:15.
        QTest::newRow("running, counted on from its instant")
            << running() << "Running \u00b7 Website redesign (Acme) \u00b7 1:25:00"
            << "{'class':'running','text':'1:25:00','tooltip':'Running · Website redesign (Acme) · 1:25:00\\nToday 3:21:15'}";
        // With no instant to count from, both figures stay as reported, and a null client drops
        // the parentheses.
        QTest::newRow("paused, no client")
            << json("{'state':'paused','entry_id':'e2','project':'Internal tools','client':null,"
                    "'elapsed_seconds':600,'counted_from':null,'today_seconds':600}")
            << "Paused \u00b7 Internal tools \u00b7 0:10:00"
            << "{'class':'paused','text':'0:10:00','tooltip':'Paused · Internal tools · 0:10:00\\nToday 0:10:00'}";
        // An unknown today leaves out the tooltip's second line instead of showing a zero.
        QTest::newRow("idle, today unknown")
            << json("{'state':'idle','entry_id':null,'elapsed_seconds':0,'counted_from':null,'today_seconds':null}")
            << "Idle" << "{'class':'idle','text':'','tooltip':'Idle'}";
        QTest::newRow("signed out") << json("{'state':'signed-out'}") << "Not signed in"
                                    << "{'class':'signed-out','text':'','tooltip':'Not signed in'}";
        // "soon" is no instant, so the 61 s stand as they are; the empty project leaves no gap
        // between the separators.
        QTest::newRow("running without a readable instant keeps its reported clock")
            << json("{'state':'running','project':'','elapsed_seconds':61,'counted_from':'soon'}")
            << "Running \u00b7 0:01:01" << "{'class':'running','text':'0:01:01','tooltip':'Running · 0:01:01'}";
        // Values of the wrong JSON type must end in the signed-out texts.
        QTest::newRow("garbage") << json("{'state':7,'project':[],'elapsed_seconds':'x'}") << "Not signed in"
                                 << "{'class':'signed-out','text':'','tooltip':'Not signed in'}";
    }
    void lines()
    {
        QFETCH(QJsonObject, status);
        QFETCH(QString, line);
        QFETCH(QString, bar);
        QCOMPARE(statusLine(status, now), line);
        // Compared as bytes: QJsonObject writes its keys in sorted order and Compact adds no
        // spaces, so a row's expected text must have class, text and tooltip in that order.
        QCOMPARE(QJsonDocument(barLine(status, now)).toJson(QJsonDocument::Compact), quoted(bar.toUtf8().constData()));
    }

    // waybar reads text and tooltip as Pango markup; --raw leaves them as they are.
    void barLineEscapesMarkup()
    {
        const QJsonObject status{{"state", "paused"}, {"project", "Q&A \"launch\""}, {"client", "Birch & Co <x> 'n'"},
                                 {"elapsed_seconds", 60}};
        const QString plain = "Paused \u00b7 Q&A \"launch\" (Birch & Co <x> 'n') \u00b7 0:01:00";
        // All five characters special to markup are replaced, each once: an ampersand that begins
        // an entity isn't escaped again.
        QCOMPARE(barLine(status, now).value("tooltip").toString(),
                 "Paused \u00b7 Q&amp;A &quot;launch&quot; (Birch &amp; Co &lt;x&gt; &#39;n&#39;) \u00b7 0:01:00");
        QCOMPARE(barLine(status, now, true).value("tooltip").toString(), plain);
        QCOMPARE(barLine(status, now, true).value("text").toString(), "0:01:00");
    }
};

QTEST_APPLESS_MAIN(TestStatusText)
#include "test_status_text.moc"
