// The release manifest as the update endpoint answers it, and the artifact picked from it.
#include "fuzz_support.h"
#include "update_manifest.h"

#include <QUrl>

using namespace tallyfern;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto read = readUpdateManifest(fuzz::bytesOf(data, size));
    const UpdateManifest *manifest = std::get_if<UpdateManifest>(&read);
    if (!manifest) {
        FUZZ_CHECK(!std::get<QString>(read).isEmpty());  // refused with a reason
        return 0;
    }
    FUZZ_CHECK(SemanticVersion::parse(manifest->versionText) == manifest->version);
    FUZZ_CHECK(!manifest->pubDate || manifest->pubDate->isValid());
    const auto picked = pickArtifact(*manifest, updatePlatformKeys(QStringLiteral("linux"), QStringLiteral("x86_64")));
    if (const PlatformArtifact *artifact = std::get_if<PlatformArtifact>(&picked))
        FUZZ_CHECK(QUrl(artifact->url).scheme() == QLatin1String("https"));
    return 0;
}
