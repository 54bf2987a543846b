#pragma once
// The panel frame in a window of its own, offscreen, for the view tests and the view benchmark:
// the theme store (light first), typed week and day figures and an entries model, driven through
// the view driver.

#include "derived_figures.h"
#include "entries_model.h"
#include "theme_store.h"
#include "view_driver.h"

#include <QMap>
#include <QQmlEngine>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

class QQuickItem;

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

class PanelFrameWindow : public ViewDriver {
public:
    PanelFrameWindow();
    ~PanelFrameWindow();

    ThemeStore &store() { return *m_store; }
    EntriesModel &entries() { return m_entries; }

    // Builds the window with these figures and waits until it is exposed; the error text, empty
    // when it is up.
    QString open(const PanelFrameSetup &setup, const WeekFigures &week, const DayFigures &day);
    void close();

    QQuickItem *frame() const { return m_frame; }
    QQmlEngine *engine() const { return m_engine.get(); }

    // A week with two hours and a quarter on Wednesday, and the matching day.
    static WeekFigures sampleWeek();
    static DayFigures sampleDay();

private:
    QTemporaryDir m_storeDir;
    std::unique_ptr<ThemeStore> m_store;
    EntriesModel m_entries;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    QQuickItem *m_frame = nullptr;
};

}  // namespace tallyfern::test
