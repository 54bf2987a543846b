#pragma once
// The two typefaces carried inside the program: Geist for body text (the default for everything)
// and Manrope for display titles. Views name the role (`sans`, `display`), never a family.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class Typefaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString sans READ sans CONSTANT)
    Q_PROPERTY(QString display READ display CONSTANT)
public:
    using QObject::QObject;

    static QString sans() { return QStringLiteral("Geist"); }
    static QString display() { return QStringLiteral("Manrope"); }

    // Registers the embedded font files with the application's font database, sets up the
    // display face's fallbacks and makes the sans face the application's default. Call once, after
    // the application object exists and before the first window is shown. False when a file could
    // not be loaded (text then falls back to the system's sans-serif face).
    static bool load();
};

}  // namespace tallyfern
