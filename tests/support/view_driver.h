#pragma once
// What a view test does to a window, as a user would: finds items by object name, clicks them,
// types over a field, scrolls a form's field into view, picks from a drop-down list, and saves a
// picture of the window for a person to look at.

#include <QPoint>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace tallyfern::test {

class ViewDriver {
public:
    explicit ViewDriver(QQuickWindow *window = nullptr) : m_window(window) {}

    QQuickWindow *window() const { return m_window; }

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
    // Scrolls the form's fields (the item named "fieldArea") until `item` is in view.
    void reveal(QQuickItem *item);
    // The visible item named `name`, scrolled into view and clicked, or typed over; false when
    // there is none.
    bool clickVisible(const QString &name);
    bool retypeVisible(const QString &name, const QString &typed);
    // Opens the drop-down list named `list` and picks its choice at `index`; false when a choice
    // never showed or the list stayed open.
    bool choose(const QString &list, int index);
    // Saves the window's picture under the git-ignored screenshots folder; false when it could not.
    bool screenshot(const QString &name) const;

protected:
    void setWindow(QQuickWindow *window) { m_window = window; }

private:
    QQuickWindow *m_window;
};

}  // namespace tallyfern::test
