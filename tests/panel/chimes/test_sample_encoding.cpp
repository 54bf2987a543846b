// Mono samples written in each sample format Qt names, copied to every channel.

#include "sample_encoding.h"

#include <QtTest>
#include <vector>

using namespace tallyfern;

namespace {

// Lays the values out as they sit in memory, in the host's byte order, so that a row's expected
// array can be compared byte for byte with what encodeSamples() wrote. The element type is named
// at each call because it sets the width: four qint16 values make 8 bytes.
template <typename T>
QByteArray bytes(std::initializer_list<T> values)
{
    QByteArray out;
    for (T v : values)
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
    return out;
}

}  // namespace

class TestSampleEncoding : public QObject {
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("expected");
        // Input for every row: 0, 0.5, -1, and 2 (out of range: clamped to 1).
        QTest::newRow("int16 mono") << int(QAudioFormat::Int16) << 1
                                    << bytes<qint16>({0, 16384, -32767, 32767});
        // Frames are interleaved: each mono value is repeated for both channels before the next
        // one follows.
        QTest::newRow("int16 stereo") << int(QAudioFormat::Int16) << 2
                                      << bytes<qint16>({0, 0, 16384, 16384, -32767, -32767, 32767, 32767});
        // Unsigned samples are centred on 128 with a scale of 127: 0.5 gives 191.5, rounded to
        // 192, and -1 gives 1, not 0.
        QTest::newRow("uint8 mono") << int(QAudioFormat::UInt8) << 1 << bytes<quint8>({128, 192, 1, 255});
        QTest::newRow("int32 mono") << int(QAudioFormat::Int32) << 1
                                    << bytes<qint32>({0, 1073741824, -2147483647, 2147483647});
        QTest::newRow("float stereo") << int(QAudioFormat::Float) << 2
                                      << bytes<float>({0.f, 0.f, 0.5f, 0.5f, -1.f, -1.f, 1.f, 1.f});
    }

    void encode()
    {
        QFETCH(int, sampleFormat);
        QFETCH(int, channels);
        QFETCH(QByteArray, expected);
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::SampleFormat(sampleFormat));
        const std::vector<float> mono{0.f, 0.5f, -1.f, 2.f};
        // Four frames of bytesPerFrame() each, so 16 bytes for int16 stereo. The filler is not
        // zero, so that a byte left unwritten cannot pass for silence.
        QByteArray out(qsizetype(mono.size()) * format.bytesPerFrame(), '\x55');
        encodeSamples(mono, format, out.data());
        QCOMPARE(out, expected);
    }
};

QTEST_APPLESS_MAIN(TestSampleEncoding)
#include "test_sample_encoding.moc"
