/*
 * Loads the deployment settings first, because the manifest is derived from them before they are
 * moved into the bundle.
 */
#include "app_context.h"

namespace tallyfern {

AppContext AppContext::build()
{
    DeploymentSettings deployment = DeploymentSettings::load();
    AppManifest manifest = AppManifest::build(deployment);
    return {std::move(deployment), std::move(manifest), PermissionSet::panel()};
}

}  // namespace tallyfern
