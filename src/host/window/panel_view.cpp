#include "panel_view.h"

#include "accessible_item.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QSurfaceFormat>
#include <private/qfont_p.h>
#include <private/qqmlmetatype_p.h>
#include <qqml.h>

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

// Called once the last view and its engine are gone. Qt Qml's global type registry (every type
// of every module the views imported) is dropped, then the property caches it was the last to
// hold; the next engine registers what it imports again. The font engines the views loaded (faces,
// shaping tables, rasterised glyphs) stay cached in Qt until far more fonts are used: they go now,
// and the fonts still in use (the tray's menu) load again when next drawn.
extern "C" Q_DECL_EXPORT void tallyfernReleasePanelViewCaches()
{
    qmlClearTypeRegistrations();
    QQmlMetaType::freeUnusedTypesAndCaches();
    QFontCache::instance()->clear();
}
