/*
 * Keeps one panel window usable over many shows while its view comes and goes. show() has
 * createView() make the view when there is none; hiding it starts a single-shot timer, and when
 * that runs out releaseView() saves place and size, destroys the view and gives its memory back.
 * Position, size and resizability live in members, so getters and setters work with or without a
 * view, and createView() applies them to the next one.
 */
#include "panel_window.h"

#include "host_bridge.h"
#include "host_log.h"
#include "panel_view.h"

#include <QGuiApplication>
#include <QScreen>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tallyfern {

std::chrono::milliseconds PanelWindow::releaseDelay()
{
    // Zero, negative and non-numeric values fall back to 300 seconds: "45" gives 45 s, "0" and
    // "abc" give 300 s.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TALLYFERN_PANEL_RELEASE_SECONDS", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 300);
}

PanelWindow::PanelWindow(const WindowDefinition &definition, HostBridge &bridge, QString renderer)
    : m_definition(definition), m_bridge(bridge), m_renderer(std::move(renderer)),
      m_resizable(definition.resizable), m_size(definition.size)
{
    m_release.setSingleShot(true);
    m_release.setInterval(releaseDelay());
    connect(&m_release, &QTimer::timeout, this, &PanelWindow::releaseView);
}

// The view is the last member declared, so it is destroyed first, while the timer its visibility
// handler uses still exists.
PanelWindow::~PanelWindow() = default;

bool PanelWindow::createView()
{
    // On failure the view stays null, so show() gives up and the next show() tries again.
    const auto create = reinterpret_cast<CreatePanelView>(m_viewLibrary.resolve(kCreatePanelView));
    if (!create) {
        qCCritical(lcHost).noquote() << "the panel cannot be shown:" << m_viewLibrary.error();
        return false;
    }
    PanelViewSetup setup;
    setup.flags = Qt::Window;
    if (!m_definition.decorations)
        setup.flags |= Qt::FramelessWindowHint;
    if (m_definition.alwaysOnTop)
        setup.flags |= Qt::WindowStaysOnTopHint;
    if (m_definition.skipTaskbar)
        setup.flags |= Qt::Tool;
    if (!m_definition.focusable)
        setup.flags |= Qt::WindowDoesNotAcceptFocus;
    if (!m_definition.shadow)
        setup.flags |= Qt::NoDropShadowWindowHint;
    setup.title = m_definition.title;
    setup.transparent = m_definition.transparent;
    if (!m_definition.content.isEmpty())
        setup.content = QUrl(m_definition.content);
    setup.properties = {{QStringLiteral("bridge"), QVariant::fromValue<QObject *>(&m_bridge)},
                        {QStringLiteral("app"), QVariant::fromValue<QObject *>(m_app.data())}};
    setup.renderer = m_renderer;
    if (m_app)  // it lives for the whole run: the view's engine must never take it
        setup.keptObjects << m_app.data();

    const PanelView created = create(setup);
    // The window is kept even when errors came back: they are logged and the panel still opens.
    m_view.reset(created.window);
    for (const QString &error : created.errors)
        qCCritical(lcHost).noquote() << "the panel's view failed to load:" << error;

    QWindow &view = *m_view;
    applySize();
    if (m_position)
        view.setPosition(*m_position);
    // Showing the view again within the delay cancels its release; hiding it starts the full delay
    // anew.
    connect(&view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            m_release.stop();
        else
            m_release.start();
        emit visibleChanged(visible);
    });
    // reset() clears the pointer before it deletes the window, so a signal sent during the
    // deletion finds null and reports inactive.
    connect(&view, &QWindow::activeChanged, this, [this] { emit activeChanged(m_view && m_view->isActive()); });
    return true;
}

void PanelWindow::releaseView()
{
    if (!m_view || m_view->isVisible())
        return;
    // Read before the reset: afterwards position() and size() answer from these members.
    m_position = m_view->position();
    m_size = m_view->size();
    m_view.reset();
    // Objects of the view that were queued for deletion go now, so that their memory goes back too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the view's engine gone, what Qt keeps for views goes too.
    if (const auto release = reinterpret_cast<ReleasePanelViewCaches>(m_viewLibrary.resolve(kReleasePanelViewCaches)))
        release();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    qCDebug(lcHost) << "panel view released";
}

void PanelWindow::show()
{
    if (!m_view && !createView())
        return;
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
    // Takes over the size the user may have dragged the window to, since applySize() resizes to
    // m_size: a view made at 400×300 and dragged to 500×350 is pinned at 500×350.
    m_size = size();
    applySize();
}

void PanelWindow::setLogicalSize(QSize size)
{
    m_size = size;
    applySize();
}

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
    // Comes after the limits, so those pinned for an earlier size are already replaced.
    m_view->resize(m_size);
}

}  // namespace tallyfern
