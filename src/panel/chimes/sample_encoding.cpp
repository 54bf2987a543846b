/*
 * Converts mono float samples to the device's sample format, repeating each one for every channel
 * so that frames come out interleaved.
 */
#include "sample_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tallyfern {
namespace {

template <typename T>
void put(char *out, T value)
{
    // Copying bytes avoids any alignment demand on the char buffer.
    std::memcpy(out, &value, sizeof value);
}

}  // namespace

void encodeSamples(std::span<const float> mono, const QAudioFormat &format, char *out)
{
    const int channels = format.channelCount();
    const int sampleBytes = format.bytesPerSample();
    for (size_t i = 0; i < mono.size(); ++i) {
        // Keeps the integer conversions below in range; 1.5 is written as 1.0.
        const double v = std::clamp(double(mono[i]), -1.0, 1.0);
        for (int c = 0; c < channels; ++c, out += sampleBytes) {
            switch (format.sampleFormat()) {
            case QAudioFormat::UInt8:
                // Unsigned samples rest at 128: -1 gives 1, 0 gives 128 and 1 gives 255.
                put(out, quint8(std::lround(128 + v * 127)));
                break;
            case QAudioFormat::Int16:
                put(out, qint16(std::lround(v * 32767)));
                break;
            case QAudioFormat::Int32:
                // Needs double, since a float would round 2147483647 up to 2147483648, which
                // overflows qint32.
                put(out, qint32(std::llround(v * 2147483647.0)));
                break;
            case QAudioFormat::Float:
                put(out, float(v));
                break;
            default:
                std::memset(out, 0, size_t(sampleBytes));
                break;
            }
        }
    }
}

}  // namespace tallyfern
