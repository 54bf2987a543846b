#include "build_version.h"

#include <cstring>

// A section of its own lets the release script rewrite the version of a built binary with objcopy.
// Writable and with external linkage, so that the compiler cannot fold the text into its users.
#if defined(__APPLE__)
#define TALLYFERN_VERSION_SECTION "__DATA,__tf_version"
#else
#define TALLYFERN_VERSION_SECTION ".tallyfern_version"
#endif

namespace tallyfern {

__attribute__((section(TALLYFERN_VERSION_SECTION), used)) char tallyfernVersionStamp[32] = TALLYFERN_VERSION;

QString buildVersionText()
{
    return QString::fromLatin1(tallyfernVersionStamp, qsizetype(strnlen(tallyfernVersionStamp, sizeof tallyfernVersionStamp)));
}

}  // namespace tallyfern
