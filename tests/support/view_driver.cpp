/*
 * Finds items by walking the window's item tree and sends them mouse and key events through QTest.
 * Events go to a point in the window and not to an item, so the methods for form fields first call
 * reveal(); a field scrolled out of view would be missed by the click. A window must be set before
 * these calls, as m_window is used unchecked.
 */
#include "view_driver.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

namespace tallyfern::test {

QQuickItem *ViewDriver::item(const QString &name, bool visibleOnly) const
{
    QQuickItem *top = m_window->contentItem();
    while (top->parentItem())
        top = top->parentItem();
    return find(top, name, visibleOnly);
}

QQuickItem *ViewDriver::find(QQuickItem *under, const QString &name, bool visibleOnly)
{
    // Searches depth first and returns the first match. isVisible() is also false when a parent is
    // hidden; a hidden match does not end the search when only visible items count.
    if (under->objectName() == name && (!visibleOnly || under->isVisible()))
        return under;
    for (QQuickItem *child : under->childItems()) {
        if (QQuickItem *found = find(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

QPoint ViewDriver::centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void ViewDriver::click(QQuickItem *item, Qt::MouseButton button)
{
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre(item));
}

void ViewDriver::click(QPoint at)
{
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
}

void ViewDriver::retype(QQuickItem *field, const QString &typed)
{
    reveal(field);
    click(field);
    // Select all and Backspace empty the field first, so an empty typed leaves it empty.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    // Each character is sent as one Latin-1 key, so typed must hold only characters from that set.
    for (const QChar c : typed)
        QTest::keyClick(m_window, c.toLatin1());
}

void ViewDriver::reveal(QQuickItem *item)
{
    QQuickItem *fields = visibleItem(QStringLiteral("fieldArea"));
    if (!fields)
        return;
    auto *content = fields->property("contentItem").value<QQuickItem *>();
    if (!content || !content->isAncestorOf(item))
        return;
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal shown = fields->property("contentY").toReal();
    // The furthest scroll position. It is held at 0 or more, since content shorter than the area
    // would give clamp an upper bound below its lower one.
    const qreal most = std::max<qreal>(0, fields->property("contentHeight").toReal() - fields->height());
    // Scrolls only when part of the item is outside, leaving 10 px above it where possible. With
    // an area 300 high, content 1000 high, shown 0 and an item 30 high at 500, 530 > 300 and
    // contentY becomes 490; with content 600 high it stops at 300.
    if (top < shown || top + item->height() > shown + fields->height())
        fields->setProperty("contentY", std::clamp<qreal>(top - 10, 0, most));
}

bool ViewDriver::clickVisible(const QString &name)
{
    QQuickItem *found = visibleItem(name);
    if (!found)
        return false;
    reveal(found);
    click(found);
    return true;
}

bool ViewDriver::retypeVisible(const QString &name, const QString &typed)
{
    QQuickItem *found = visibleItem(name);
    if (!found)
        return false;
    retype(found, typed);
    return true;
}

bool ViewDriver::choose(const QString &list, int index)
{
    if (!clickVisible(list))
        return false;
    // Choices are found by name: list "projects" and index 2 give "projectsChoice2". They may
    // appear a little after the click, hence the wait.
    const QString name = list + QStringLiteral("Choice") + QString::number(index);
    if (!QTest::qWaitFor([&] { return visibleItem(name) != nullptr; }))
        return false;
    click(visibleItem(name));
    return QTest::qWaitFor([&] { return visibleItem(name) == nullptr; });
}

bool ViewDriver::screenshot(const QString &name) const
{
    // Saving does not create folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR));
    return m_window->grabWindow().save(QStringLiteral(TALLYFERN_SCREENSHOTS_DIR "/") + name);
}

}  // namespace tallyfern::test
