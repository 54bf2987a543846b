/*
 * Derives the install and the relaunch executable from a recorded executable path. The bundle
 * layout is recognised from folder names alone, while the install folder also needs its marker
 * file on disk. The relaunch target is looked up in the bundle's property list when it is asked
 * for, so after an update it is the new bundle's list that is read. Failures come back as text
 * beside an empty path.
 */
#include "install_location.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace tallyfern {

namespace {

// The bundle path when the executable sits in "<bundle>/Contents/MacOS/". Paths only: nothing
// needs to exist.
QString bundleAbove(const QString &executablePath)
{
    // For "/Applications/T.app/Contents/MacOS/t" this is the "MacOS" folder, the next line gives
    // "Contents", and the result is "/Applications/T.app".
    const QFileInfo macos(QFileInfo(executablePath).absolutePath());
    const QFileInfo contents(macos.absolutePath());
    if (macos.fileName() != QLatin1String("MacOS") || contents.fileName() != QLatin1String("Contents"))
        return {};
    return contents.absolutePath();
}

// The string value of a top-level key of an XML property list.
QString plistString(const QString &path, const QString &wanted, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement()
        && xml.name() == QLatin1String("dict")) {
        // Tells whether the key read last is the wanted one. A property list puts each value right
        // after its key, so the next element that is not a key is that key's value.
        bool matched = false;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key")) {
                // Reads up to the key's end tag, so the loop's next step lands on the value beside
                // it.
                matched = xml.readElementText() == wanted;
            } else if (matched) {
                if (xml.name() == QLatin1String("string"))
                    return xml.readElementText();
                *error = QStringLiteral("%1: %2 is not a string").arg(path, wanted);
                return {};
            } else {
                // Skips the value with all it contains; otherwise the keys of a nested dictionary
                // would be taken for top-level ones.
                xml.skipCurrentElement();
            }
        }
    }
    *error = xml.hasError() ? QStringLiteral("%1 is not a readable property list: %2").arg(path, xml.errorString())
                            : QStringLiteral("%1 names no %2").arg(path, wanted);
    return {};
}

}  // namespace

InstallLocation locateAppBundle(const QString &executablePath)
{
    const QString bundle = bundleAbove(executablePath);
    if (bundle.isEmpty())
        return {{}, QStringLiteral("%1 does not run from an application bundle").arg(executablePath)};
    return {bundle, {}};
}

InstallLocation locateInstallFolder(const QString &executablePath)
{
    const QFileInfo bin(QFileInfo(executablePath).absolutePath());
    if (bin.fileName() != QLatin1String("bin"))
        return {{}, QStringLiteral("%1 is not in the bin folder of an install folder").arg(executablePath)};
    const QString folder = bin.absolutePath();
    // "/opt/tallyfern/bin/tallyfern" gives "/opt/tallyfern", accepted when the marker is there.
    // "/usr/bin/tallyfern" gives "/usr", which without a marker is refused, so an update does not
    // replace a shared prefix.
    if (!QFileInfo(folder + QLatin1Char('/') + QLatin1String(kInstallMarker)).isFile())
        return {{}, QStringLiteral("%1 holds no %2 file: the program was not installed into a folder of its own, "
                                   "so updates come from the system's packages (or whoever installed it there)")
                        .arg(folder, QLatin1String(kInstallMarker))};
    return {folder, {}};
}

InstallLocation locateInstall(const QString &executablePath)
{
#ifdef Q_OS_MACOS
    return locateAppBundle(executablePath);
#else
    return locateInstallFolder(executablePath);
#endif
}

RelaunchTarget relaunchTarget(const QString &executablePath)
{
    const QString bundle = bundleAbove(executablePath);
    if (bundle.isEmpty())
        return {executablePath, {}};
    QString error;
    const QString name = plistString(bundle + QStringLiteral("/Contents/Info.plist"), QStringLiteral("CFBundleExecutable"), &error);
    // An empty string in the list sets no error, so that case gets its own message here.
    if (name.isEmpty())
        return {{}, error.isEmpty() ? QStringLiteral("CFBundleExecutable is empty") : error};
    // A name, not a path: it must stay in the bundle's MacOS folder.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {{}, QStringLiteral("CFBundleExecutable is not a file name: %1").arg(name)};
    return {bundle + QStringLiteral("/Contents/MacOS/") + name, {}};
}

}  // namespace tallyfern
