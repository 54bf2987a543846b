#include "accessible_item.h"

#include <QAccessible>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace tallyfern {

namespace {

class AccessibleItem final : public QAccessibleQuickItem {
public:
    explicit AccessibleItem(QQuickItem *item) : QAccessibleQuickItem(item)
    {
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::Role role() const override
    {
        const QVariant declared = item()->property("accessibleRole");
        return declared.isValid() ? QAccessible::Role(declared.toInt()) : QAccessibleQuickItem::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }
};

// Asked with the object's own class first, so it answers before Qt Quick's factory, which waits
// for the class name QQuickItem; a bare Item is left to that one.
QAccessibleInterface *accessibleItem(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleItem(item);
}

}  // namespace

void installAccessibleItems()
{
    QAccessible::installFactory(accessibleItem);
}

}  // namespace tallyfern
