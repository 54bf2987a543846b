#include "status_item.h"

#include "desktop_space.h"
#include "host_bridge.h"
#include "host_log.h"
#include "panel_window.h"
#include "show_panel.h"
#include "start_image.h"
#include "tray_click_payload.h"

#include <QApplication>
#include <QCursor>
#include <QJsonDocument>
#include <QMouseEvent>

#include <cstdio>

namespace tallyfern {

StatusItem::StatusItem(HostBridge &bridge, PanelWindow &panel) : m_bridge(bridge), m_panel(panel) {}

QString StatusItem::setup()
{
    QAction *open = m_menu.addAction(QStringLiteral("Open Tallyfern"));
    open->setObjectName(QStringLiteral("open-panel"));
    QAction *quit = m_menu.addAction(QStringLiteral("Quit Tallyfern"));
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // Qt shows Ctrl as Cmd on macOS
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
#ifdef Q_OS_MACOS
    connect(open, &QAction::triggered, this, &StatusItem::openPanel);
#else
    connect(open, &QAction::triggered, this, &StatusItem::togglePanel);
    connect(&m_panel, &PanelWindow::visibleChanged, open, [open](bool visible) {
        open->setText(visible ? QStringLiteral("Hide Tallyfern") : QStringLiteral("Open Tallyfern"));
    });
#endif

    const QImage image = startImage();
    if (image.isNull())
        return QStringLiteral("the status item's start image could not be created");
    m_tray.setIcon(QIcon(QPixmap::fromImage(image)));
    m_tray.setToolTip(QStringLiteral("Tallyfern"));
#ifndef Q_OS_MACOS
    // Attached, so that Qt exports it over DBusMenu to StatusNotifierItem hosts and pops it up itself
    // on an XEmbed tray. On macOS the item pops it up on a right click, unattached.
    m_tray.setContextMenu(&m_menu);
#endif
    connect(&m_tray, &QSystemTrayIcon::activated, this, &StatusItem::onActivated);
    qApp->installEventFilter(this);

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Qt embeds the item as soon as a status area appears; until then the program keeps running.
        std::fputs("tallyfern: this desktop shows no status area (system tray) yet; the Tallyfern item "
                   "appears as soon as one starts\n",
                   stderr);
    }
    m_tray.show();
    return {};
}

QString StatusItem::slotShape()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("wide");
#else
    return QStringLiteral("square");
#endif
}

bool StatusItem::setImagePng(const QByteArray &png)
{
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull())
        return false;
    m_tray.setIcon(QIcon(QPixmap::fromImage(image)));
    return true;
}

void StatusItem::setTooltip(const QString &tooltip)
{
    m_tray.setToolTip(tooltip);
}

void StatusItem::setVisible(bool visible)
{
    m_tray.setVisible(visible);
}

// Qt reports Trigger at the left press where the tray is a window of our own (X11), and at the
// release where the platform acts on the release (macOS). A click counts at its release: a press
// still held waits for the release.
void StatusItem::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            m_leftPressed = true;
        else
            sendClick(QCursor::pos());
        break;
    case QSystemTrayIcon::Context:
        // An XEmbed tray has popped the attached menu up already; a StatusNotifierItem host that asks
        // for it with ContextMenu has not.
        if (!m_menu.isVisible())
            m_menu.popup(QCursor::pos());
        break;
    case QSystemTrayIcon::MiddleClick:
#ifndef Q_OS_MACOS
        togglePanel();
#endif
        break;
    case QSystemTrayIcon::DoubleClick:  // the first click of the pair has already been sent
    case QSystemTrayIcon::Unknown:
        break;
    }
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (m_leftPressed && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_leftPressed = false;
            sendClick(mouse->globalPosition());
        }
    }
    return QObject::eventFilter(watched, event);
}

void StatusItem::sendClick(QPointF pointer)
{
    const QList<ScreenArea> screens = screenAreas();
    const TrayClickPayload click =
        TrayClickPayload::from(toPhysical(pointer, screens), toPhysical(QRectF(m_tray.geometry()), screens));
    qCDebug(lcHost).noquote() << "control-tray-click" << QJsonDocument(click.toJson()).toJson(QJsonDocument::Compact);
    m_bridge.emitTrayClick(click);
}

void StatusItem::openPanel()
{
    const QRect item = m_tray.geometry();
    if (item.isEmpty()) {
#ifdef Q_OS_MACOS
        showPanelCentred(m_panel);
#else
        showPanelAtTopRight(m_panel);
#endif
        return;
    }
    const QRectF physical = toPhysical(QRectF(item), screenAreas());
    showPanelAt(m_panel, physical.x() + physical.width() * 0.5, physical.y() + physical.height());
}

void StatusItem::togglePanel()
{
    if (m_panel.isVisible())
        m_panel.hide();
    else
        openPanel();
}

}  // namespace tallyfern
