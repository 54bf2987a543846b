/*
 * Opens the chime output through a function looked up by name in a library loaded on demand;
 * findLibrary() and open() share one static module.
 */
#include "chime_output.h"

#include "on_demand_module.h"
#include "panel_log.h"

namespace tallyfern {
namespace {

OnDemandModule &soundLibrary()
{
    static OnDemandModule library(QStringLiteral("tallyfern-chime-output"));
    return library;
}

}  // namespace

void ChimeOutput::findLibrary()
{
    soundLibrary();
}

ChimeOutput *ChimeOutput::open(QObject *parent)
{
    // The cast is unchecked: OpenChimeOutput must match the exported function's signature exactly.
    const auto open = reinterpret_cast<OpenChimeOutput>(soundLibrary().resolve(kOpenChimeOutput));
    if (!open) {
        static bool told = false;  // once per run: the chimes are then skipped
        if (!std::exchange(told, true))
            qCWarning(lcPanel).noquote() << "no chimes:" << soundLibrary().error();
        return nullptr;
    }
    return open(parent);
}

}  // namespace tallyfern
