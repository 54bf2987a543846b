#include "app_identity.h"

#include "app_manifest.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tallyfern {

void giveIdentityToQt(const AppManifest &manifest)
{
    QCoreApplication::setApplicationName(manifest.productName);
    QCoreApplication::setApplicationVersion(manifest.versionText);
    // The installed desktop entry is named for the application id: Wayland compositors and docks
    // match the windows to it, and to its icon.
    QGuiApplication::setDesktopFileName(manifest.bundleIdentifier);
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(windowIcon())));
}

QImage windowIcon()
{
    QImage image(32, 32, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xdf, 0xea, 0x86));  // citron
    painter.drawRoundedRect(QRectF(0, 0, 32, 32), 7.5, 7.5);
    QPainterPath triangle;  // the status item's play glyph, scaled from its 60-pixel square
    triangle.moveTo(8.5, 7.5);
    triangle.lineTo(8.5, 24.5);
    triangle.lineTo(23.7, 16);
    triangle.closeSubpath();
    painter.setBrush(QColor(0x2c, 0x25, 0x32));  // ink
    painter.drawPath(triangle);
    return image;
}

}  // namespace tallyfern
