/*
 * Moves the panel through sway's IPC when it becomes visible: a coroutine polls the tree for the
 * window, asks for the focused workspace's area, then sends the move command. Each request
 * suspends it, so a generation counter tells a resumed run whether it is still current.
 */
#include "sway_placement.h"

#include "host_log.h"
#include "panel_window.h"
#include "sway_answers.h"
#include "sway_ipc.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>
#include <QCoroTimer>

#include <chrono>

namespace tallyfern {

std::unique_ptr<SwayPlacement> SwayPlacement::forSession(PanelWindow &panel)
{
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty())
        return nullptr;
    return std::make_unique<SwayPlacement>(panel, socket);
}

SwayPlacement::SwayPlacement(PanelWindow &panel, QString socketPath)
    : m_panel(panel), m_socket(std::move(socketPath))
{
    // Hiding raises the generation too, so a placement still searching ends without moving a
    // hidden panel.
    connect(&m_panel, &PanelWindow::visibleChanged, this, [this](bool visible) {
        ++m_generation;
        if (visible)
            place(m_generation);
    });
}

QCoro::Task<> SwayPlacement::place(quint64 generation)
{
    using namespace std::chrono_literals;
    // This object may be destroyed during a wait, so self is tested before m_generation is read.
    const QPointer<SwayPlacement> self(this);
    const QWindow *view = m_panel.view();
    const QString title = view ? view->title() : QString();
    const qint64 pid = QCoreApplication::applicationPid();

    // The window is in sway's tree once its first frame is there, a few frames after the show.
    std::optional<SwayWindow> window;
    // The first try is immediate; up to 39 more follow, their pauses totalling at most 975 ms,
    // request time excluded.
    for (int attempt = 0; attempt < 40 && !window; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(25ms);
            if (!self || m_generation != generation)
                co_return;
        }
        const std::optional<QByteArray> tree = co_await swayRequest(m_socket, SwayMessage::GetTree, {});
        if (!self || m_generation != generation)
            co_return;
        // Without an answer, each retry could cost another full request limit, one second by
        // default.
        if (!tree)
            break;
        window = findSwayWindow(*tree, pid, title);
    }
    const std::optional<QByteArray> workspaces = co_await swayRequest(m_socket, SwayMessage::GetWorkspaces, {});
    if (!self || m_generation != generation)
        co_return;
    const std::optional<QRect> area = workspaces ? focusedWorkspaceArea(*workspaces) : std::nullopt;
    if (!window || !area) {
        qCDebug(lcHost) << "sway: the panel's window or the focused output was not found; it stays where sway put it";
        co_return;
    }
    const QByteArray command = swayMoveCommand(window->id, topRightCorner(*area, window->rect.width()));
    const std::optional<QByteArray> answer = co_await swayRequest(m_socket, SwayMessage::RunCommand, command);
    // No member is used after this last wait, so self needs no further test.
    qCDebug(lcHost) << "sway:" << command << "answered" << answer.value_or("nothing");
}

}  // namespace tallyfern
