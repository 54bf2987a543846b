#pragma once
// The five named colours the token tables and the status-bar image are built from.

#include <QColor>

namespace tallyfern::palette {

inline const QColor paper{0xfa, 0xf9, 0xf6};
inline const QColor ink{0x2c, 0x25, 0x32};
inline const QColor plum{0x67, 0x50, 0x78};
inline const QColor plumTint{0xf0, 0xeb, 0xf4};
inline const QColor citron{0xdf, 0xea, 0x86};

}  // namespace tallyfern::palette
