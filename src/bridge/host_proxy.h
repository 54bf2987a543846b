#pragma once
// The panel's side of the bridge: every host command and built-in operation the panel uses, as a
// typed call, and the host's events as typed callbacks. Command names and their JSON live here and
// in the host's handler table only.

#include "tray_click_payload.h"

#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tallyfern {

class HostBridge;

template <typename T>
struct HostAnswer {
    T value{};
    QString error;  // empty when the call succeeded
    bool ok() const { return error.isEmpty(); }
};

// The status item as the host has it: "square" slots show the glyph alone.
struct TrayItem {
    QString slot;
};

// A newer release the host found.
struct UpdateOffer {
    double rid = 0;
    QString version;
    QString currentVersion;
};

class HostProxy {
public:
    explicit HostProxy(HostBridge &bridge);

    // The panel's window.
    QCoro::Task<HostAnswer<bool>> isPanelVisible() const;
    QCoro::Task<QString> showPanelAt(double x, double y) const;
    QCoro::Task<QString> openPanel() const;
    QCoro::Task<QString> hidePanel() const;
    // Hides the panel when it is shown, else shows it: at `at` (a click on the status item) or
    // where "Open Tallyfern" puts it. A failed question counts as hidden.
    QCoro::Task<QString> togglePanel(std::optional<QPointF> at) const;
    QCoro::Task<QString> setPanelResizable(bool resizable) const;
    QCoro::Task<QString> setPanelSize(int width, int height) const;

    // The status item. A look-up of an id the host does not know answers nullopt.
    QCoro::Task<HostAnswer<std::optional<TrayItem>>> trayItem(QString id) const;
    QCoro::Task<QString> setTrayImage(QString id, QByteArray png) const;
    QCoro::Task<QString> clearTrayTitle(QString id) const;
    QCoro::Task<QString> setTrayTooltip(QString id, QString tooltip) const;
    QCoro::Task<QString> setTrayVisible(QString id, bool visible) const;
    // Called for every click on the status item while `context` lives.
    void onTrayClick(QObject *context, std::function<void(const TrayClickPayload &)> handler) const;

    // Whole seconds since the user's last input; -1 when the host's answer is not a count.
    QCoro::Task<HostAnswer<qint64>> idleSeconds(qint64 thresholdSeconds) const;
    QCoro::Task<HostAnswer<bool>> isTranslocated() const;
    QCoro::Task<QString> openUrl(QString url) const;

    // Launch at login.
    QCoro::Task<HostAnswer<bool>> isLaunchAtLoginEnabled() const;
    QCoro::Task<QString> enableLaunchAtLogin() const;
    QCoro::Task<QString> disableLaunchAtLogin() const;

    // Self-update: nullopt when there is nothing newer.
    QCoro::Task<HostAnswer<std::optional<UpdateOffer>>> checkForUpdate() const;
    QCoro::Task<QString> downloadAndInstall(double rid) const;
    QCoro::Task<QString> restart() const;

    // Control from other programs: requests arrive as callbacks and are answered by id; every
    // change of state is reported.
    struct ControlRequest {
        QJsonValue id;
        QString request;
        QString project;
    };
    void onControlRequest(QObject *context, std::function<void(const ControlRequest &)> handler) const;
    QCoro::Task<QString> answerControl(QJsonValue id, QJsonValue result, QString error) const;
    QCoro::Task<QString> reportControlStatus(QJsonObject status) const;

private:
    QCoro::Task<HostAnswer<QJsonValue>> call(QString name, QJsonObject args) const;
    QCoro::Task<QString> perform(QString name, QJsonObject args) const;

    QPointer<HostBridge> m_bridge;
};

}  // namespace tallyfern
