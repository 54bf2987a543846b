/*
 * Puts one question to the host when QML has finished building the object, and raises a flag if
 * the answer is yes.
 */
#include "translocation_check.h"

#include "host_bridge.h"
#include "host_proxy.h"

#include <QPointer>

namespace tallyfern {

QObject *TranslocationCheck::bridge() const
{
    return m_bridge;
}

void TranslocationCheck::setBridge(QObject *bridge)
{
    // An object of another type casts to null, and then nothing is asked.
    m_bridge = qobject_cast<HostBridge *>(bridge);
}

void TranslocationCheck::componentComplete()
{
    // QML has set the initial properties by now; a bridge assigned later starts no question.
    if (m_bridge)
        ask();
}

QCoro::Task<> TranslocationCheck::ask()
{
    const QPointer<TranslocationCheck> self(this);  // the sheet may close before the answer
    const HostProxy host(*m_bridge);
    const HostAnswer<bool> reply = co_await host.isTranslocated();
    // self is tested first, because m_translocated must not be touched once the object is gone.
    if (!self || !reply.ok() || !reply.value)
        co_return;
    m_translocated = true;
    emit translocatedChanged();
}

}  // namespace tallyfern
