/*
 * Sends one request to sway over its local socket and waits, without blocking the thread, for the
 * matching answer. swayRequest() writes the frame built by swayFrame() and hands everything
 * received so far to readSwayAnswer() until that yields a payload or refuses. One deadline covers
 * connecting and reading together.
 */
#include "sway_ipc.h"

#include "signal_wait.h"

#include <QLocalSocket>
#include <QtEndian>

#include <cstring>

namespace tallyfern {

namespace {

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six bytes of magic, then two 32-bit numbers, payload length and type: 14 bytes.
constexpr qsizetype headerSize = sizeof magic + 8;
// A tree of thousands of windows stays well below this; anything larger is not sway talking.
constexpr quint32 largestPayload = 64u << 20;

}  // namespace

// Lengths and types are in the host's byte order, as sway writes them.
QByteArray swayFrame(SwayMessage type, const QByteArray &payload)
{
    QByteArray frame(magic, sizeof magic);
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    frame.append(reinterpret_cast<const char *>(header), sizeof header);
    frame.append(payload);
    return frame;
}

SwayAnswer readSwayAnswer(const QByteArray &received, SwayMessage type)
{
    // An empty result means more bytes are needed: a header announcing 100 bytes is complete only
    // at 114.
    if (received.size() < headerSize)
        return {};
    quint32 header[2];
    std::memcpy(header, received.constData() + sizeof magic, sizeof header);
    if (std::memcmp(received.constData(), magic, sizeof magic) != 0 || header[1] != quint32(type) ||
        header[0] > largestPayload)
        return {true, std::nullopt};
    if (received.size() < headerSize + qsizetype(header[0]))
        return {};
    return {false, received.mid(headerSize, header[0])};
}

// The parameters are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<std::optional<QByteArray>> swayRequest(QString socketPath, SwayMessage type, QByteArray payload,
                                                   std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + limit;
    const auto left = [&] { return std::max(duration_cast<milliseconds>(deadline - steady_clock::now()), 0ms); };

    QLocalSocket socket;
    // Set up before connecting, because a local socket can connect at once, inside
    // connectToServer().
    SignalWait connected(&socket, &QLocalSocket::connected, left());
    socket.connectToServer(socketPath);
    if (socket.state() == QLocalSocket::UnconnectedState)
        co_return std::nullopt;
    if (socket.state() != QLocalSocket::ConnectedState && !co_await connected)
        co_return std::nullopt;
    socket.write(swayFrame(type, payload));

    QByteArray received;
    for (;;) {
        // Created before readAll(), so that data arriving after the read still ends the wait.
        SignalWait readable(&socket, &QLocalSocket::readyRead, left());
        received += socket.readAll();
        const SwayAnswer answer = readSwayAnswer(received, type);
        if (answer.refused)
            break;
        if (answer.payload)
            co_return answer.payload;
        if (socket.state() != QLocalSocket::ConnectedState || left() == 0ms || !co_await readable)
            break;
    }
    co_return std::nullopt;
}

}  // namespace tallyfern
