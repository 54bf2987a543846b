#pragma once

#include <QString>

namespace tallyfern {

// The program's version as stamped into the executable. The build writes the project version;
// scripts/release may stamp another one into a copy of the same binary (see there).
QString buildVersionText();

}  // namespace tallyfern
