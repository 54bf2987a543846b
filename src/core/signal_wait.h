#pragma once
// Waits in a coroutine for the next emission of a signal, or for a time limit:
//     co_await SignalWait(object, &Object::changed, 250ms)  // true when it was emitted
// QCoro 0.8's qCoro(object, signal) resumes its awaiter through a queued call that Qt still delivers
// after the wait has ended (a second emission queued before the first was delivered, or one racing
// the time limit), to an awaiter by then freed. Here a late call finds the wait over and does nothing.

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

namespace tallyfern {

class SignalWait {
public:
    // Listening starts here: an emission between this and the co_await ends the wait. Once the
    // sender is destroyed the wait never ends, as the waiter would resume into a gone object.
    template<typename Sender, typename Signal>
    SignalWait(Sender *sender, Signal signal, std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
        : m_state(std::make_shared<State>())
    {
        const std::weak_ptr<State> state = m_state;
        // Queued, so the waiter never runs inside the code that emitted. The slot takes none of
        // the signal's arguments: a queued call carries no value for the private-signal tag that
        // ends some (QProcess::stateChanged, QTimer::timeout), and taking it binds a null pointer.
        m_state->connection = QObject::connect(
            sender, signal, sender, [state] { end(state, true); }, Qt::QueuedConnection);
        if (limit.count() >= 0) {
            m_state->timer = new QTimer;
            QObject::connect(m_state->timer, &QTimer::timeout, sender, [state] { end(state, false); });
            m_state->timer->setSingleShot(true);
            m_state->timer->start(limit);
        }
    }
    // Copies (GCC makes one for co_await on a named wait) share the one wait.
    SignalWait(const SignalWait &) = default;
    SignalWait &operator=(const SignalWait &) = delete;

    bool await_ready() const noexcept { return m_state->over; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { m_state->waiting = waiting; }
    bool await_resume() const noexcept { return m_state->signalled; }

private:
    struct State {
        QTimer *timer = nullptr;  // with a time limit; deleted later, never inside its own signal
        QMetaObject::Connection connection;
        std::coroutine_handle<> waiting;
        bool over = false;
        bool signalled = false;
        ~State()
        {
            QObject::disconnect(connection);
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        }
    };

    static void end(const std::weak_ptr<State> &weak, bool signalled)
    {
        // Held here: the waiter resumed below may end the wait's life before this returns.
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->over)
            return;
        state->over = true;
        state->signalled = signalled;
        QObject::disconnect(state->connection);
        if (state->timer)
            state->timer->stop();
        if (const std::coroutine_handle<> waiting = std::exchange(state->waiting, {}))
            waiting.resume();
    }

    std::shared_ptr<State> m_state;
};

}  // namespace tallyfern
