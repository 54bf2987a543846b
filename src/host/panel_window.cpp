#include "panel_window.h"

#include "host_bridge.h"

#include <QQmlEngine>
#include <QSurfaceFormat>
#include <QWindow>

namespace tallyfern {

PanelWindow::PanelWindow(const WindowDefinition &definition, HostBridge &bridge, const QVariantMap &deployment)
    : m_definition(definition), m_resizable(definition.resizable)
{
    Qt::WindowFlags flags = Qt::Window;
    if (!definition.decorations)
        flags |= Qt::FramelessWindowHint;
    if (definition.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (definition.skipTaskbar)
        flags |= Qt::Tool;
    if (!definition.focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (!definition.shadow)
        flags |= Qt::NoDropShadowWindowHint;
    setFlags(flags);
    setTitle(definition.title);

    if (definition.transparent) {
        QSurfaceFormat surface = format();
        surface.setAlphaBufferSize(8);
        setFormat(surface);
        setColor(Qt::transparent);
    }

    engine()->addImportPath(QStringLiteral("qrc:/"));  // the static QML modules keep their qmldir there
    setResizeMode(QQuickView::SizeRootObjectToView);
    setLogicalSize(definition.size);
    setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue<QObject *>(&bridge)},
                          {QStringLiteral("deployment"), deployment}});
    create();  // the native window exists from the start, hidden
}

QString PanelWindow::load()
{
    setSource(QUrl(m_definition.content));
    QStringList messages;
    for (const QQmlError &error : errors())
        messages << error.toString();
    return messages.join(QLatin1Char('\n'));
}

void PanelWindow::setResizable(bool resizable)
{
    m_resizable = resizable;
    setLogicalSize(size());
}

void PanelWindow::setLogicalSize(QSize size)
{
    // A window that is not resizable is pinned at its size: minimum and maximum both equal to it.
    if (m_resizable) {
        setMinimumSize(QSize(0, 0));
        constexpr int largest = (1 << 24) - 1;  // Qt's largest window size
        setMaximumSize(QSize(largest, largest));
    } else {
        setMinimumSize(size);
        setMaximumSize(size);
    }
    resize(size);
}

}  // namespace tallyfern
