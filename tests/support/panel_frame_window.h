#pragma once
// The panel frame in a window of its own, offscreen, for the view tests and the view benchmark:
// the theme store (light first), typed week and day figures, an entries model, and the ways a test
// reaches into the window — items by object name, clicks, typing over a field, screenshots.

#include "derived_figures.h"
#include "entries_model.h"
#include "theme_store.h"

#include <QMap>
#include <QPoint>
#include <QQmlEngine>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace tallyfern::test {

struct PanelFrameSetup {
    QSize size{660, 395};
    // Frame members as QML ("name" → "expression"), over the defaults: selectedDay 1, totals at
    // 18 px, not loading, earnings shown, no projects, clients or default rate. Handlers
    // ("onToggleTheme") and objects ("settingsSheet" → "Component { … }") are written the same way.
    QMap<QString, QString> frame;
    // Further members of the window ("required property PreferencesStore preferences", counters)
    // and the initial values of its required ones.
    QString windowMembers;
    QVariantMap windowProperties;
};

class PanelFrameWindow {
public:
    PanelFrameWindow();
    ~PanelFrameWindow();

    ThemeStore &store() { return *m_store; }
    EntriesModel &entries() { return m_entries; }

    // Builds the window with these figures and waits until it is exposed; the error text, empty
    // when it is up.
    QString open(const PanelFrameSetup &setup, const WeekFigures &week, const DayFigures &day);
    void close();

    QQuickWindow *window() const { return m_window; }
    QQuickItem *frame() const { return m_frame; }
    // An item by object name anywhere in the window, pop-ups included; the visible one when
    // `visibleOnly`.
    QQuickItem *item(const QString &name, bool visibleOnly = false) const;
    QQuickItem *visibleItem(const QString &name) const { return item(name, true); }
    // An item by object name below `under`.
    static QQuickItem *find(QQuickItem *under, const QString &name, bool visibleOnly = false);

    static QPoint centre(QQuickItem *item);
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    void click(QPoint at);
    // Clicks into a field, selects what it holds and types over it.
    void retype(QQuickItem *field, const QString &typed);
    // Saves the window's picture under the git-ignored screenshots folder; false when it could not.
    bool screenshot(const QString &name) const;

    // A week with two hours and a quarter on Wednesday, and the matching day.
    static WeekFigures sampleWeek();
    static DayFigures sampleDay();

private:
    QTemporaryDir m_storeDir;
    std::unique_ptr<ThemeStore> m_store;
    EntriesModel m_entries;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_frame = nullptr;
};

}  // namespace tallyfern::test
