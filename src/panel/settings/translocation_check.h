#pragma once
// Asks the host once, when created, whether the program runs from a translocated copy.

#include <QObject>
#include <QQmlParserStatus>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class HostBridge;

class TranslocationCheck : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The host's bridge; null outside the host, where nothing is asked.
    Q_PROPERTY(QObject *bridge READ bridge WRITE setBridge)
    // False until the host answers true; a failed question leaves it false.
    Q_PROPERTY(bool translocated READ translocated NOTIFY translocatedChanged)
public:
    using QObject::QObject;

    QObject *bridge() const;
    void setBridge(QObject *bridge);
    bool translocated() const { return m_translocated; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void translocatedChanged();

private:
    QCoro::Task<> ask();

    HostBridge *m_bridge = nullptr;
    bool m_translocated = false;
};

}  // namespace tallyfern
