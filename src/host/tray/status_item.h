#pragma once
// The status-bar item `control-tray-v2` with its pop-up menu: clicks become `control-tray-click`
// events for the panel, the menu opens the panel or quits. On Linux the menu is the item's context
// menu (StatusNotifierItem hosts read it over DBusMenu), and the middle click and the menu's first
// item show or hide the panel, whose only other way off the screen is Escape.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tallyfern {

class HostBridge;
class PanelWindow;

class StatusItem : public QObject {
    Q_OBJECT
public:
    static inline const QString itemId = QStringLiteral("control-tray-v2");

    StatusItem(HostBridge &bridge, PanelWindow &panel);

    // Creates the menu and the item with its start image and tooltip and shows it; an error text when
    // that cannot be done.
    QString setup();

    // Whether the status area gives the item the width of its image ("wide", macOS) or a fixed square
    // slot ("square": XEmbed trays and StatusNotifierItem hosts, which may also report no geometry).
    static QString slotShape();

    const QMenu &menu() const { return m_menu; }
    const QSystemTrayIcon &tray() const { return m_tray; }

    bool setImagePng(const QByteArray &png);
    void setTooltip(const QString &tooltip);
    void setVisible(bool visible);

    // "Open Tallyfern": the panel under the item; where the item's place is unknown, centred on its
    // screen (macOS) or at the top-right corner of the primary screen's free area (Linux).
    void openPanel();
    // Hides the panel when it is shown, else opens it.
    void togglePanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void sendClick(QPointF pointer);

    HostBridge &m_bridge;
    PanelWindow &m_panel;
    QMenu m_menu;
    QSystemTrayIcon m_tray;
    bool m_leftPressed = false;
};

}  // namespace tallyfern
