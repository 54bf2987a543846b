#pragma once
// The immutable bundle the host runs the application with.

#include "app_manifest.h"
#include "deployment_settings.h"
#include "permission_set.h"

namespace tallyfern {

struct AppContext {
    DeploymentSettings deployment;
    AppManifest manifest;
    PermissionSet permissions;

    // Throws std::runtime_error on any failure (an unreadable deployment file among them).
    static AppContext build();
};

}  // namespace tallyfern
