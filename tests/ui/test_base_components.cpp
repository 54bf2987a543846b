// The base components render with the theme of the store they are given and follow a mode switch.
// Screenshots of both modes go to screenshots/.

#include "idle_store.h"
#include "local_store.h"
#include "preferences_store.h"
#include "theme_store.h"
#include "typefaces.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// The QML modules are linked statically, and the linker may drop a plugin that nothing refers to.
// These lines refer to both, so that the imports in the QML below can be resolved.
Q_IMPORT_QML_PLUGIN(Tallyfern_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tallyfern_PrefsPlugin)

using namespace tallyfern;

namespace {

// The store is a required property, so this view can only be created with one passed in. The
// objectName values are what the test searches for, so renaming one here means renaming it there.
// The list shows 120 px of a 400 px content, which gives the scroll bar something to scroll.
const char *const view = R"(
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Tallyfern.Ui
import Tallyfern.Prefs

Window {
    id: root
    required property ThemeStore store
    width: 360; height: 220; visible: true
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: store.theme.panelBg
        Column {
            x: 16; y: 16; spacing: 8
            AppText { objectName: "text"; theme: store.theme; text: "Thursday 09:41:27"
                      font.family: Typefaces.display; font.weight: Font.DemiBold }
            AppText { theme: store.theme; text: "Week total 12:30 · $1,234.50"
                      color: store.theme.textMuted; font.pixelSize: 13 }
            AppButton { objectName: "button"; theme: store.theme; text: "Done"
                        textColor: store.theme.accentText; backgroundColor: store.theme.accentBgStrong
                        radius: 6; leftPadding: 12; rightPadding: 12 }
            AppTextField { objectName: "field"; theme: store.theme; width: 220; placeholderText: "Project name"
                           backgroundColor: store.theme.inputBg; borderColor: store.theme.inputBorder
                           leftPadding: 8 }
        }
        Flickable {
            objectName: "list"
            x: 260; y: 16; width: 80; height: 120; clip: true
            contentHeight: 400
            T.ScrollBar.vertical: ThinScrollBar { objectName: "scrollBar" }
            Rectangle { width: 60; height: 400; color: store.theme.trackBg }
        }
    }
}
)";

}  // namespace

class TestBaseComponents : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Searches all descendants by objectName. The result is null when there is no such item, so
    // check it before use.
    QQuickItem *child(QObject *root, const char *name) { return root->findChild<QQuickItem *>(name); }

    // A failed QVERIFY returns only from this helper: the failure is recorded, but the test that
    // called it carries on.
    void screenshot(QQuickWindow *window, const QString &name)
    {
        QDir().mkpath(TALLYFERN_SCREENSHOTS_DIR);
        QVERIFY(window->grabWindow().save(TALLYFERN_SCREENSHOTS_DIR "/" + name));
    }

private slots:
    void initTestCase()
    {
        // Must come before anything asks for the standard folder, because storesCreatedFromQml
        // deletes that folder with all its contents.
        QStandardPaths::setTestModeEnabled(true);  // the standard folder moves under ~/.qttest
        // The fonts have to be registered before any text item is made, since the tests compare
        // the families that items end up with.
        QVERIFY(Typefaces::load());
    }

    // The panel root can create the stores itself: they load from the standard local store at
    // once, so the first frame already has the stored choices.
    void storesCreatedFromQml()
    {
        // Starts from nothing, so that values left by an interrupted run cannot make the checks
        // pass.
        QDir(LocalStore::standardFolder()).removeRecursively();
        LocalStore standard(LocalStore::standardFolder());
        // Written before the component exists, because the stores read their values as they are
        // created. Dark is the telling choice: a store over an empty folder starts light, as
        // followsTheStoresMode shows, so dark can only come from this text.
        QVERIFY(standard.set(ThemeStore::key, R"({"state":{"mode":"dark"},"version":0})"));
        QVERIFY(standard.set(PreferencesStore::key, R"({"state":{"showEarnings":false},"version":0})"));
        QVERIFY(standard.set(IdleStore::key, R"({"state":{"thresholdMinutes":25},"version":0})"));

        // Declared before root, so that root and the stores it owns are destroyed first, while the
        // engine is still alive.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Tallyfern.Ui
            import Tallyfern.Prefs
            QtObject {
                property ThemeStore themeStore: ThemeStore {}
                property PreferencesStore preferences: PreferencesStore {}
                property IdleStore idle: IdleStore {}
                property color background: themeStore.theme.panelBg
                property color signInBackground: Themes.light.panelBg
                property string display: Typefaces.display
                property bool earnings: preferences.showEarnings
                property int threshold: idle.thresholdMinutes
                property var idleStartedAt: idle.idleStartedAt
                property int shadowBlur: themeStore.theme.contextMenuShadow.blur
                property int motionDuration: Motion.duration
                property var ease: Motion.ease
            })", QUrl(QStringLiteral("qrc:/test/Stores.qml")));
        // A failed import or a syntax error is reported here with its text; without this check it
        // would only show up as a null root.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY(root);
        QCOMPARE(root->property("background").value<QColor>(), ThemeTokens::dark().panelBg);
        // Read from Themes.light directly, so it stays light although the store is in dark mode.
        QCOMPARE(root->property("signInBackground").value<QColor>(), ThemeTokens::light().panelBg);
        QCOMPARE(root->property("display").toString(), "Manrope");
        QCOMPARE(root->property("earnings").toBool(), false);
        QCOMPARE(root->property("threshold").toInt(), 25);
        // The idle state written above has no idleStartedAt.
        QVERIFY(root->property("idleStartedAt").isNull());
        // The blur is the third length of the shadow, 24 in "0 8px 24px".
        QCOMPARE(root->property("shadowBlur").toInt(), 24);
        QCOMPARE(root->property("motionDuration").toInt(), 150);
        QCOMPARE(root->property("ease").toList().size(), 6);

        // Operations called from QML save and notify the bindings.
        auto *themeStore = root->property("themeStore").value<ThemeStore *>();
        // Called by name, as QML would do it: this fails if toggle is not exposed to the
        // meta-object system. The call is direct within one thread, so the next line already sees
        // its effect.
        QVERIFY(QMetaObject::invokeMethod(themeStore, "toggle"));
        QCOMPARE(root->property("background").value<QColor>(), ThemeTokens::light().panelBg);
        // This LocalStore object is not the one the QML store uses, so a match shows that the
        // change reached the shared storage. The text is compared exactly, key order and spacing
        // included.
        QCOMPARE(standard.get(ThemeStore::key), std::optional<QString>(R"({"state":{"mode":"light"},"version":0})"));
        QDir(LocalStore::standardFolder()).removeRecursively();
    }

    void followsTheStoresMode()
    {
        // The temporary folder holds no stored mode, so the store starts in light mode. It is
        // declared before root and so outlives the bindings that refer to it.
        ThemeStore store(LocalStore(m_dir.path()));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));  // where the static modules keep their qmldir
        QQmlComponent component(&engine);
        component.setData(view, QUrl(QStringLiteral("qrc:/test/View.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{"store", QVariant::fromValue(&store)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQuickItem *text = child(window, "text");
        QQuickItem *button = child(window, "button");
        QQuickItem *field = child(window, "field");
        QQuickItem *scrollBar = child(window, "scrollBar");
        QVERIFY(text && button && field && scrollBar);

        QCOMPARE(text->property("color").value<QColor>(), ThemeTokens::light().textPrimary);
        QCOMPARE(text->property("font").value<QFont>().family(), "Manrope");
        QCOMPARE(text->property("lineHeight").toReal(), 24.0);  // 1.5 × 16 px
        QCOMPARE(field->property("color").value<QColor>(), ThemeTokens::light().textPrimary);
        // The placeholder is expected to be the primary text colour at half opacity. Both sides go
        // through rgba(), which cuts each channel to 8 bits, because QColor itself compares 16-bit
        // channels and could differ by rounding alone.
        QColor placeholder = ThemeTokens::light().textPrimary;
        placeholder.setAlphaF(0.5);
        QCOMPARE(field->property("placeholderTextColor").value<QColor>().rgba(), placeholder.rgba());
        QCOMPARE(field->property("font").value<QFont>().family(), "Geist");
        QCOMPARE(button->property("font").value<QFont>().family(), "Geist");
        QCOMPARE(scrollBar->width(), 4.0);
        QVERIFY(scrollBar->property("contentItem").value<QQuickItem *>()->isVisible());
        screenshot(window, "base-components-light.png");

        // The bindings update within this call, so the properties can be compared straight away
        // without running the event loop.
        store.toggle();
        QCOMPARE(text->property("color").value<QColor>(), ThemeTokens::dark().textPrimary);
        QCOMPARE(field->property("color").value<QColor>(), ThemeTokens::dark().textPrimary);
        QCOMPARE(button->property("textColor").value<QColor>(), ThemeTokens::dark().accentText);
        // Pixels are polled, with events processed in between, until the new colour shows or the
        // wait times out. The point (40, 200) is 20 px above the bottom edge, clear of the 16 px
        // rounded corner.
        QVERIFY(QTest::qWaitFor([&] {
            return window->grabWindow().pixelColor(40, 200) == ThemeTokens::dark().panelBg;
        }));
        screenshot(window, "base-components-dark.png");
    }
};

// Creates the GUI application object that the windows, fonts and QML items above depend on.
QTEST_MAIN(TestBaseComponents)
#include "test_base_components.moc"
