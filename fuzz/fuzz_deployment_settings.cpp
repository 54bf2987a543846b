// The deployment file named by TALLYFERN_DEPLOYMENT.
#include "deployment_settings.h"
#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder serves all runs in the process; each run truncates and rewrites the same file.
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("deployment.json"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    // Closing flushes QFile's buffer; without it fromFile could read a shortened file.
    file.close();
    const DeploymentSettings base = DeploymentSettings::compiledDefaults();
    // Only std::runtime_error counts as a refusal; an exception of another kind escapes and stops
    // the fuzzer.
    try {
        const DeploymentSettings settings = DeploymentSettings::fromFile(path, base);
        FUZZ_CHECK(!settings.renderer.isNull());
    } catch (const std::runtime_error &error) {
        FUZZ_CHECK(std::strlen(error.what()) > 0);  // the file is refused with a reason
    }
    return 0;
}
