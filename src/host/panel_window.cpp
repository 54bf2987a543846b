/*
 * Presents the panel through a QQuickView that is made when first shown and destroyed once it has
 * stayed hidden for a set time, which gives its memory back. Position, size and resizability are
 * kept in members that survive the view, so the panel can be queried and changed without one.
 * createView applies this state, and releaseView saves the position and size before it drops the
 * view. A single-shot timer, driven by the view's visibility, links the two.
 */
#include "panel_window.h"

#include "host_bridge.h"
#include "host_log.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QSurfaceFormat>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tallyfern {

// Only a positive whole number in the variable counts: 20 gives 20 seconds, while 0, -5, text or
// an unset variable gives 300.
std::chrono::milliseconds PanelWindow::releaseDelay()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TALLYFERN_PANEL_RELEASE_SECONDS", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 300);
}

PanelWindow::PanelWindow(const WindowDefinition &definition, HostBridge &bridge, QObject *app)
    : m_definition(definition), m_bridge(bridge), m_app(app), m_resizable(definition.resizable),
      m_size(definition.size)
{
    m_release.setSingleShot(true);
    m_release.setInterval(releaseDelay());
    connect(&m_release, &QTimer::timeout, this, &PanelWindow::releaseView);
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::createView()
{
    m_view = std::make_unique<QQuickView>();
    QQuickView &view = *m_view;
    Qt::WindowFlags flags = Qt::Window;
    if (!m_definition.decorations)
        flags |= Qt::FramelessWindowHint;
    if (m_definition.alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (m_definition.skipTaskbar)
        flags |= Qt::Tool;
    if (!m_definition.focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (!m_definition.shadow)
        flags |= Qt::NoDropShadowWindowHint;
    view.setFlags(flags);
    view.setTitle(m_definition.title);

    // The alpha channel must be requested before the native window is created; without it the
    // transparent colour would have nothing to show through.
    if (m_definition.transparent) {
        QSurfaceFormat surface = view.format();
        surface.setAlphaBufferSize(8);
        view.setFormat(surface);
        view.setColor(Qt::transparent);
    }

    view.engine()->addImportPath(QStringLiteral("qrc:/"));  // the static QML modules keep their qmldir there
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    applySize();
    if (m_position)
        view.setPosition(*m_position);
    if (m_app)  // it lives for the whole run: the view's engine must never take it
        QQmlEngine::setObjectOwnership(m_app, QQmlEngine::CppOwnership);
    // Initial properties are applied while the root object is being created, so they must be set
    // before setSource.
    view.setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue<QObject *>(&m_bridge)},
                               {QStringLiteral("app"), QVariant::fromValue<QObject *>(m_app.data())}});
    // Hiding starts the countdown to the release and showing cancels it, so a panel reopened in
    // time keeps its view and the state of its QML.
    connect(&view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            m_release.stop();
        else
            m_release.start();
        emit visibleChanged(visible);
    });
    // When releaseView resets the pointer, it is null before the view's destructor runs, so a
    // change signalled from there reports inactive instead of reaching into a dying view.
    connect(&view, &QWindow::activeChanged, this, [this] { emit activeChanged(m_view && m_view->isActive()); });
    if (!m_definition.content.isEmpty()) {
        view.setSource(QUrl(m_definition.content));
        for (const QQmlError &error : view.errors())
            qCCritical(lcHost).noquote() << "the panel's view failed to load:" << error.toString();
    }
}

void PanelWindow::releaseView()
{
    // A visible view is never released, even if the timer fires.
    if (!m_view || m_view->isVisible())
        return;
    // Taken from the view because the user may have moved or resized the window; the next
    // createView restores both.
    m_position = m_view->position();
    m_size = m_view->size();
    m_view.reset();
    // Objects of the view that were queued for deletion go now, so that their memory goes back too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__GLIBC__)
    // Freed heap memory can stay with the process; this asks glibc to return it to the system.
    malloc_trim(0);
#endif
}

void PanelWindow::show()
{
    if (!m_view)
        createView();
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void PanelWindow::hide()
{
    if (m_view)
        m_view->hide();
}

bool PanelWindow::isVisible() const
{
    return m_view && m_view->isVisible();
}

QPoint PanelWindow::position() const
{
    // Without a view this is the last remembered position, or (0, 0) if none was ever set or
    // saved.
    return m_view ? m_view->position() : m_position.value_or(QPoint());
}

void PanelWindow::setPosition(QPoint position)
{
    m_position = position;
    if (m_view)
        m_view->setPosition(position);
}

QSize PanelWindow::size() const
{
    return m_view ? m_view->size() : m_size;
}

QScreen *PanelWindow::screen() const
{
    return m_view ? m_view->screen() : QGuiApplication::primaryScreen();
}

void PanelWindow::setResizable(bool resizable)
{
    m_resizable = resizable;
    // Reads the actual size first: if a 360 × 480 window was dragged to 400 × 500, pinning it must
    // hold 400 × 500 and not jump back.
    m_size = size();
    applySize();
}

void PanelWindow::setLogicalSize(QSize size)
{
    m_size = size;
    applySize();
}

// Without a view there is nothing to do: m_size and m_resizable already hold the values, and
// createView calls this again.
void PanelWindow::applySize()
{
    if (!m_view)
        return;
    // A window that is not resizable is pinned at its size: minimum and maximum both equal to it.
    if (m_resizable) {
        m_view->setMinimumSize(QSize(0, 0));
        constexpr int largest = (1 << 24) - 1;  // Qt's largest window size
        m_view->setMaximumSize(QSize(largest, largest));
    } else {
        m_view->setMinimumSize(m_size);
        m_view->setMaximumSize(m_size);
    }
    // Comes after the limits, so that the new size is not requested while the old minimum and
    // maximum still apply.
    m_view->resize(m_size);
}

}  // namespace tallyfern
