#include "typefaces.h"

#include "ui_log.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace tallyfern {
namespace {

// An embedded typeface is given to the font database as the bytes that lie in the program, so
// that it keeps no copy of its own on the heap for the whole run (a compressed one is read).
int addTypeface(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

}  // namespace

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
        if (addTypeface(path) < 0) {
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
