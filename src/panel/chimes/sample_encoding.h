#pragma once
// Mono samples in [-1, 1] written in an audio output's sample format, copied to every channel.

#include <QAudioFormat>
#include <span>

namespace tallyfern {

// Writes mono.size() frames (format.bytesPerFrame() bytes each) to out. Formats Qt does not name
// are left silent.
void encodeSamples(std::span<const float> mono, const QAudioFormat &format, char *out);

}  // namespace tallyfern
