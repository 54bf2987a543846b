#include "panel_view.h"

#include "accessible_item.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QSurfaceFormat>

using namespace tallyfern;

extern "C" Q_DECL_EXPORT PanelView tallyfernCreatePanelView(const PanelViewSetup &setup)
{
    // Chosen before the first Qt Quick window exists; Qt's own QT_QUICK_BACKEND, when set, wins.
    // The accessibility of the views' items is set up then too.
    static const bool rendererChosen = [&setup] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            QQuickWindow::setSceneGraphBackend(setup.renderer);
        installAccessibleItems();
        return true;
    }();
    Q_UNUSED(rendererChosen);

    auto *view = new QQuickView;
    view->setFlags(setup.flags);
    view->setTitle(setup.title);
    if (setup.transparent) {
        QSurfaceFormat surface = view->format();
        surface.setAlphaBufferSize(8);
        view->setFormat(surface);
        view->setColor(Qt::transparent);
    }
    view->engine()->addImportPath(QStringLiteral("qrc:/"));  // the static QML modules keep their qmldir there
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    for (QObject *kept : setup.keptObjects)
        QQmlEngine::setObjectOwnership(kept, QQmlEngine::CppOwnership);
    view->setInitialProperties(setup.properties);

    PanelView result{view, {}};
    if (!setup.content.isEmpty()) {
        view->setSource(setup.content);
        for (const QQmlError &error : view->errors())
            result.errors << error.toString();
    }
    return result;
}
