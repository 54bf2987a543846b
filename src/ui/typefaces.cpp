#include "typefaces.h"

#include "ui_log.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tallyfern {

bool Typefaces::load()
{
    bool complete = true;
    int files = 0;
    // No name filter: QDir matches those with a regular expression, which nothing else at start needs.
    QDirIterator it(QStringLiteral(":/tallyfern/typefaces"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".woff2")))
            continue;
        ++files;
        if (QFontDatabase::addApplicationFont(path) < 0) {
            qCWarning(lcUi) << "loading typeface failed:" << path;
            complete = false;
        }
    }
    if (files == 0) {
        qCWarning(lcUi) << "loading typefaces failed: none embedded";
        complete = false;
    }

    // Manrope's files name their family "Manrope ExtraLight" (after the variable font's default
    // instance); views ask for "Manrope". If it is missing, the display face falls back to Geist.
    QFont::insertSubstitutions(display(), {QStringLiteral("Manrope ExtraLight"), sans()});

    QFont font = QGuiApplication::font();
    font.setFamilies({sans()});
    QGuiApplication::setFont(font);
    return complete;
}

}  // namespace tallyfern
