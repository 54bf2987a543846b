#pragma once
// Both token tables for views that do not follow the chosen mode (the sign-in view stays light).

#include "theme_tokens.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class Themes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tallyfern::ThemeTokens light READ light CONSTANT)
    Q_PROPERTY(tallyfern::ThemeTokens dark READ dark CONSTANT)
public:
    using QObject::QObject;
    ThemeTokens light() const { return ThemeTokens::light(); }
    ThemeTokens dark() const { return ThemeTokens::dark(); }
};

}  // namespace tallyfern
