// Installs one signed release over an install folder and exits: the process the interrupted-swap
// test kills at each step. Arguments: archive, signature (Base64), public key (Base64), install
// folder. The release is offered as 1.0.6 to a running 1.0.5.

#include "update_install.h"

#include <QCoreApplication>
#include <QFile>
#include <QCoro/QCoroTask>
#include <cstdio>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: update_install_child ARCHIVE SIGNATURE PUBLIC_KEY INSTALL_FOLDER\n", stderr);
        return 2;
    }
    const tallyfern::InstallOptions options{{1 << 20, 100}, tallyfern::renameFolder, true, QStringLiteral("1.0.6"),
                                            *tallyfern::SemanticVersion::parse(QStringLiteral("1.0.5"))};
    const QString error = QCoro::waitFor(tallyfern::installUpdate(readAll(arguments[1]), QString::fromLatin1(readAll(arguments[2])),
                                                                  QString::fromLatin1(readAll(arguments[3])), arguments[4], options));
    std::fputs(qPrintable(error.isEmpty() ? QStringLiteral("installed\n") : error + QLatin1Char('\n')), stderr);
    return error.isEmpty() ? 0 : 1;
}
