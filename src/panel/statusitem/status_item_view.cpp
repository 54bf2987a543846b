/*
 * Mirrors the timer into the host's tray item and answers clicks on it. Controller signals and
 * palette changes all end in stateChanged, which compares a fresh snapshot with the last one and
 * starts draw only when they differ. draw then sends the picture and tooltip through the host
 * proxy, and leaves behind the icon fraction that dispatchTrayClick uses to tell the glyph from
 * the text. start has to run first: it finds the item, learns the slot's shape and makes the
 * connections.
 */
#include "status_item_view.h"

#include "panel_log.h"
#include "status_tooltip.h"
#include "tracking_controller.h"
#include "tray_click.h"

#include <algorithm>
#include <functional>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tallyfern {

namespace {

QString id()
{
    return QLatin1String(StatusItemView::itemId);
}

}  // namespace

StatusItemView::StatusItemView(HostBridge &bridge, TrackingController &controller, QObject *parent)
    : QObject(parent), m_host(bridge), m_controller(controller)
{
}

QCoro::Task<> StatusItemView::start()
{
    // Awaited before anything is connected, so the slot's shape is settled before the first click
    // or redraw needs it.
    const HostAnswer<std::optional<TrayItem>> item = co_await m_host.trayItem(id());
    m_hasItem = item.ok() && item.value;
    m_squareSlot = m_hasItem && item.value->slot == QLatin1String("square");

    m_host.onTrayClick(this, [this](const TrayClickPayload &click) { dispatchTrayClick(click); });
    connect(&m_controller, &TrackingController::changed, this, &StatusItemView::stateChanged);
    connect(&m_controller, &TrackingController::ticked, this, &StatusItemView::stateChanged);
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    // The host's start image stays until the first change worth drawing.
    m_drawn = shown();
}

bool StatusItemView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and so sees the events of its objects too; testing
    // `watched` handles a palette change once.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        appearanceChanged();
    return QObject::eventFilter(watched, event);
}

void StatusItemView::appearanceChanged()
{
    // The timer state is the same after a palette change, so only this count makes the snapshots
    // differ and gets past the comparison in stateChanged.
    ++m_schemeRevision;
    stateChanged();
}

StatusItemView::Shown StatusItemView::shown() const
{
    const TrackingState &state = m_controller.state();
    Shown what;
    what.running = state.running;
    what.paused = state.pausedEntry.has_value();
    // A running entry wins over a paused one for both time and name. The name stays nullopt
    // without a project, which the tooltip treats differently from an empty name.
    if (state.running) {
        what.seconds = state.elapsedSeconds;
        if (state.activeProject)
            what.name = state.activeProject->name;
    } else if (state.pausedEntry) {
        what.seconds = state.pausedEntry->duration;
        what.name = state.pausedEntry->project.name;
    }
    const QList<PendingWrite> &waiting = m_controller.outbox().writes();
    what.stopPending = std::any_of(waiting.cbegin(), waiting.cend(),
                                   [](const PendingWrite &w) { return w.kind == PendingWrite::Kind::Stop; });
    what.schemeRevision = m_schemeRevision;
    return what;
}

void StatusItemView::stateChanged()
{
    const Shown now = shown();
    if (m_drawn == now)
        return;
    // Set before draw, which can suspend on the host: a repeated signal with the same state then
    // starts no second pass.
    m_drawn = now;
    draw();
}

Appearance StatusItemView::appearance() const
{
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

QCoro::Task<> StatusItemView::draw()
{
    const Shown what = shown();
    const bool visibleText = what.running || what.paused;
    const QString clock = visibleText ? formatClock(what.seconds) : QString();
    const QString tooltip = statusTooltip(what.running, what.paused, what.name, clock, m_squareSlot,
                                          what.stopPending);
    if (!m_hasItem)
        co_return;

    // One call after another, in this order; the first that fails ends the drawing.
    QList<std::function<QCoro::Task<QString>()>> calls;
    Pictured pictured;  // not a braced list: g++ 12 miscompiles those inside coroutines
    pictured.running = what.running;
    // With the clock left empty, a tick from 1:05 to 1:06 leaves a square slot's picture equal,
    // and only the tooltip is sent; a wide slot is redrawn.
    pictured.clock = m_squareSlot ? QString() : clock;
    pictured.appearance = appearance();
    const bool first = !m_pictured;
    // The queued calls hold this copy, so they read no member of the view after a suspension.
    const HostProxy host = m_host;
    if (m_pictured != pictured) {
        // Square tray slots squeeze a wide image until its text is unreadable: the glyph alone there.
        const StatusImage image = m_squareSlot ? renderGlyphImage(pictured.running, pictured.appearance)
                                               : renderStatusImage(pictured.running, clock, pictured.appearance);
        m_iconFraction = image.iconFraction;
        m_pictured = pictured;
        calls.append([host, png = image.bytes] { return host.setTrayImage(id(), png); });
    }
    if (first)
        calls.append([host] { return host.clearTrayTitle(id()); });
    calls.append([host, tooltip] { return host.setTrayTooltip(id(), tooltip); });
    // Comes last, so that the item is made visible only after its image and tooltip were accepted.
    if (first)
        calls.append([host] { return host.setTrayVisible(id(), true); });
    for (const auto &call : calls) {
        const QString error = co_await call();
        if (!error.isEmpty()) {
            qCWarning(lcPanel).noquote() << "control tray render failed:" << error;
            co_return;
        }
    }
}

// The click is taken by value, so it lives in the coroutine's frame while the caller's reference
// may end.
QCoro::Task<> StatusItemView::dispatchTrayClick(TrayClickPayload click)
{
    const TrackingState &state = m_controller.state();
    const bool paused = state.pausedEntry.has_value();
    // With a fraction of 0.33, a click a fifth of the way along stops or resumes the timer, and
    // one halfway toggles the panel. When idle each click counts as a glyph hit, which is how the
    // innermost else is reached.
    if (isGlyphHit(click, state.running, paused, m_iconFraction)) {
        if (state.running)
            co_await m_controller.stopTimer();
        else if (paused)
            co_await m_controller.resumePaused();
        else
            co_await togglePanel(panelAnchor(click, m_squareSlot));
    } else {
        co_await togglePanel(panelAnchor(click, m_squareSlot));
    }
}

QCoro::Task<> StatusItemView::togglePanel(std::optional<QPointF> at)
{
    const HostProxy host = m_host;
    const QString error = co_await host.togglePanel(at);
    if (!error.isEmpty())
        qCWarning(lcPanel).noquote() << "control tray click dispatch failed:" << error;
}

}  // namespace tallyfern
