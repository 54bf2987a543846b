/*
 * Keeps the tray item in step with the timer and acts on clicks on it, sending the host named
 * commands with JSON arguments. Controller signals and palette changes lead to stateChanged(),
 * which compares a snapshot from shown() with the last one and starts draw() only on a difference.
 * draw() sends a new picture only when the picture itself would differ, and remembers how much of
 * its width is glyph. dispatchTrayClick() uses that share to choose between the timer and the
 * panel. start() has to run first, since it finds out whether there is an item and what shape its
 * slot has.
 */
#include "status_item_view.h"

#include "host_bridge.h"
#include "panel_log.h"
#include "status_tooltip.h"
#include "tracking_controller.h"
#include "tray_click.h"

#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tallyfern {

namespace {

QString id()
{
    return QLatin1String(StatusItemView::itemId);
}

// Built outside the coroutines: g++ 12 miscompiles braced lists of Qt values inside them.
QJsonObject itemArgs(const char *key = nullptr, const QJsonValue &value = {})
{
    // Without a key the object holds the id alone; itemArgs("visible", true) adds "visible": true
    // beside it.
    QJsonObject args{{QStringLiteral("id"), id()}};
    if (key)
        args.insert(QLatin1String(key), value);
    return args;
}

QJsonObject pointArgs(double x, double y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

}  // namespace

StatusItemView::StatusItemView(HostBridge &bridge, TrackingController &controller, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_controller(controller)
{
}

QCoro::Task<> StatusItemView::start()
{
    // Name and arguments are locals of the coroutine, so they stay alive while the call is
    // suspended.
    const QString lookUp = QStringLiteral("tray|get_by_id");
    const QJsonObject lookUpArgs = itemArgs();
    const BridgeReply item = co_await m_bridge.invoke(lookUp, lookUpArgs);
    // A failed call or a reply that is not an object counts as no item, and draw() then sends
    // nothing.
    m_hasItem = item.ok() && item.value.isObject();
    // toObject() gives an empty object for any other value, so a missing slot reads as not square.
    m_squareSlot = item.value.toObject().value(QLatin1String("slot")).toString() == QLatin1String("square");

    connect(&m_bridge, &HostBridge::hostEvent, this, [this](const QString &name, const QJsonValue &payload) {
        if (name == QLatin1String("control-tray-click"))
            dispatchTrayClick(TrayClickPayload::fromJson(payload.toObject()));
    });
    // Connected after the lookup, so drawings set off by these signals already know the item and
    // its slot.
    connect(&m_controller, &TrackingController::changed, this, &StatusItemView::stateChanged);
    connect(&m_controller, &TrackingController::ticked, this, &StatusItemView::stateChanged);
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    // The host's start image stays until the first change worth drawing.
    m_drawn = shown();
}

bool StatusItemView::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the test of
    // watched. The event is passed on, not consumed.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        appearanceChanged();
    return QObject::eventFilter(watched, event);
}

void StatusItemView::appearanceChanged()
{
    // The timer state is the same as before, so only this number makes the new snapshot differ
    // from m_drawn and gets the redraw through.
    ++m_schemeRevision;
    stateChanged();
}

// Gathers what the drawing depends on into one comparable value. A running timer takes precedence
// over a paused entry for seconds and name. A running timer without a project leaves the name
// unset, which the tooltip shows as "Timer".
StatusItemView::Shown StatusItemView::shown() const
{
    const TrackingState &state = m_controller.state();
    Shown what;
    what.running = state.running;
    what.paused = state.pausedEntry.has_value();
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
    // Stored before drawing, so a signal that arrives while draw() is suspended is compared with
    // this snapshot. The task is not kept: a QCoro task starts at once and runs on without its
    // handle.
    m_drawn = now;
    draw();
}

Appearance StatusItemView::appearance() const
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a window colour in the lower half, such as 40, means dark
    // mode and a white glyph and clock.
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

    QList<std::pair<QString, QJsonObject>> calls;
    Pictured pictured;  // not a braced list: g++ 12 miscompiles those inside coroutines
    pictured.running = what.running;
    // With the clock left out, a square slot's picture is equal from second to second. On a wide
    // slot "1:05" and "1:06" differ, so the image is sent again.
    pictured.clock = m_squareSlot ? QString() : clock;
    pictured.appearance = appearance();
    const bool first = !m_pictured;
    // An empty optional differs from any value, so the first pass builds the image.
    if (m_pictured != pictured) {
        // Square tray slots squeeze a wide image until its text is unreadable: the glyph alone there.
        const StatusImage image = m_squareSlot ? renderGlyphImage(pictured.running, pictured.appearance)
                                               : renderStatusImage(pictured.running, clock, pictured.appearance);
        m_iconFraction = image.iconFraction;
        // Recorded before the first co_await, so a pass that begins during a suspension does not
        // send the same picture again.
        m_pictured = pictured;
        calls.append({QStringLiteral("tray|set_icon"), itemArgs("icon", QString::fromLatin1(image.bytes.toBase64()))});
    }
    if (first)
        calls.append({QStringLiteral("tray|set_title"), itemArgs()});
    calls.append({QStringLiteral("tray|set_tooltip"), itemArgs("tooltip", tooltip)});
    // Last in the queue: visibility is asked for only after the host has accepted the picture,
    // title and tooltip.
    if (first)
        calls.append({QStringLiteral("tray|set_visible"), itemArgs("visible", true)});
    // Each call waits for the reply to the one before, which keeps the order; the first failure
    // drops the rest.
    for (const auto &[name, args] : calls) {
        const BridgeReply reply = co_await m_bridge.invoke(name, args);
        if (!reply.ok()) {
            qCWarning(lcPanel).noquote() << "control tray render failed:" << reply.error;
            co_return;
        }
    }
}

// The click is taken by value because a coroutine copies such parameters into its frame, where
// they outlast the caller's object.
QCoro::Task<> StatusItemView::dispatchTrayClick(TrayClickPayload click)
{
    const TrackingState &state = m_controller.state();
    const bool paused = state.pausedEntry.has_value();
    // A glyph click stops a running timer or resumes a paused one. When idle there is nothing to
    // stop or resume, so it opens or hides the panel like a click elsewhere.
    if (isGlyphHit(click, state.running, paused, m_iconFraction)) {
        if (state.running)
            co_await m_controller.stopTimer();
        else if (paused)
            co_await m_controller.resumePaused();
        else
            co_await togglePanel(click.x, click.y);
    } else {
        co_await togglePanel(click.x, click.y);
    }
}

QCoro::Task<> StatusItemView::togglePanel(double x, double y)
{
    const QString question = QStringLiteral("window|is_visible");
    const QJsonObject noArgs;
    const BridgeReply visible = co_await m_bridge.invoke(question, noArgs);
    // A failed question counts as hidden.
    const bool shownNow = visible.ok() && visible.value.toBool();
    const QString command = shownNow ? QStringLiteral("hide_panel") : QStringLiteral("show_panel_at");
    // Hiding needs no arguments; showing passes on the click position.
    const QJsonObject args = shownNow ? noArgs : pointArgs(x, y);
    const BridgeReply reply = co_await m_bridge.invoke(command, args);
    if (!reply.ok())
        qCWarning(lcPanel).noquote() << "control tray click dispatch failed:" << reply.error;
}

}  // namespace tallyfern
