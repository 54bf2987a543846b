#pragma once
// The backend folder stays free of QML: its types the views name are declared to QML here.

#include "auth_store.h"

#include <QtQml/qqml.h>

namespace tallyfern {

struct AuthStoreForeign {
    Q_GADGET
    QML_FOREIGN(tallyfern::AuthStore)
    QML_NAMED_ELEMENT(AuthStore)
    QML_UNCREATABLE("AuthStore is created by the panel's root with its backend client")
};

}  // namespace tallyfern
