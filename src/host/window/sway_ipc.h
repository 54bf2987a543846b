#pragma once
// One request to sway over its IPC socket (the path in $SWAYSOCK): a message of the i3 IPC framing
// ("i3-ipc", payload length, message type, payload) out, the answer's payload back.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tallyfern {

enum class SwayMessage : quint32 { RunCommand = 0, GetWorkspaces = 1, GetTree = 4 };

// The framed message.
QByteArray swayFrame(SwayMessage type, const QByteArray &payload);

// The answer's payload once `received` holds a whole answer to `type`; nothing while more is to come.
// A frame that is not sway's (bad magic, another type, a payload above the limit) is refused.
struct SwayAnswer {
    bool refused = false;
    std::optional<QByteArray> payload;
};
SwayAnswer readSwayAnswer(const QByteArray &received, SwayMessage type);

// Sends one message on a connection of its own; the answer's payload, or nothing when sway cannot be
// reached or does not answer in time.
QCoro::Task<std::optional<QByteArray>> swayRequest(QString socketPath, SwayMessage type, QByteArray payload,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(1));

}  // namespace tallyfern
