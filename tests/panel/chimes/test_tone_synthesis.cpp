// The chime synthesizer rendered into a buffer: frequencies, envelope, timing and mixing are
// measured from the samples.

#include "tone.h"
#include "tone_mixer.h"

#include <QtTest>
#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(tallyfern::Tone)

using namespace tallyfern;

namespace {

constexpr int rate = 48000;

std::vector<float> render(const std::vector<Tone> &tones, double seconds)
{
    ToneMixer mixer(rate);
    for (const Tone &tone : tones)
        mixer.add(tone);
    std::vector<float> samples(size_t(seconds * rate));
    mixer.render(samples.data(), qsizetype(samples.size()));
    return samples;
}

std::vector<Tone> tones(const std::array<Tone, 2> &chime)
{
    return {chime.begin(), chime.end()};
}

// Frequency from the rising zero crossings inside [from, to), located by linear interpolation.
double measuredFrequency(const std::vector<float> &s, double from, double to)
{
    std::vector<double> crossings;
    for (size_t n = size_t(from * rate); n + 1 < size_t(to * rate); ++n)
        if (s[n] <= 0 && s[n + 1] > 0)
            crossings.push_back((double(n) + s[n] / (s[n] - s[n + 1])) / rate);
    if (crossings.size() < 2)
        return 0;
    return double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

// The gain seen in the samples near t: within half a period of t, the sample where the sine is
// largest, divided by the sine there. Returns that sample's instant and the gain.
std::pair<double, double> measuredGain(const std::vector<float> &s, double t, const Tone &tone)
{
    const double half = 0.5 / tone.frequency;
    double best = 0;
    size_t at = 0;
    for (size_t n = size_t((t - half) * rate); n <= size_t((t + half) * rate) && n < s.size(); ++n) {
        const double sine = std::abs(std::sin(2 * M_PI * tone.frequency * (double(n) / rate - tone.start)));
        if (sine > best) {
            best = sine;
            at = n;
        }
    }
    return {double(at) / rate, std::abs(s[at]) / best};
}

// Index of the first and one past the last sample that is not exactly silent.
std::pair<size_t, size_t> soundingSpan(const std::vector<float> &s)
{
    size_t first = 0;
    while (first < s.size() && s[first] == 0)
        ++first;
    size_t last = s.size();
    while (last > first && s[last - 1] == 0)
        --last;
    return {first, last};
}

double peakOf(const std::vector<float> &s)
{
    double peak = 0;
    for (float v : s)
        peak = std::max(peak, double(std::abs(v)));
    return peak;
}

double rmsOf(const std::vector<float> &s)
{
    double sum = 0;
    for (float v : s)
        sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
}

}  // namespace

class TestToneSynthesis : public QObject {
    Q_OBJECT
private slots:
    void toneFrequencies_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("frequency");
        // Windows where only one tone sounds: before the second begins, after the first ends.
        QTest::newRow("start, first tone") << true << 0.02 << 0.095 << 523.25;
        QTest::newRow("start, second tone") << true << 0.185 << 0.29 << 659.25;
        QTest::newRow("stop, first tone") << false << 0.02 << 0.095 << 659.25;
        QTest::newRow("stop, second tone") << false << 0.185 << 0.29 << 523.25;
    }

    void toneFrequencies()
    {
        QFETCH(bool, start);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, frequency);
        const auto samples = render(tones(start ? startChimeTones(0) : stopChimeTones(0)), 0.4);
        const double measured = measuredFrequency(samples, from, to);
        QVERIFY2(std::abs(measured - frequency) < 0.2, qPrintable(QString::number(measured)));
    }

    // The gain curve itself: the three named points, and exponential (not linear) in between.
    void envelopePoints_data()
    {
        QTest::addColumn<double>("offset");  // seconds after t0 (d = 0.18, g = 0.12)
        QTest::addColumn<double>("gain");
        QTest::newRow("t0") << 0.0 << 0.0001;
        QTest::newRow("halfway up") << 0.01 << std::sqrt(0.0001 * 0.12);  // linear would be 0.06
        QTest::newRow("t0 + 0.02") << 0.02 << 0.12;
        QTest::newRow("halfway down") << 0.1 << std::sqrt(0.0001 * 0.12);
        QTest::newRow("just before t0 + d") << 0.18 - 1e-9 << 0.0001;
        QTest::newRow("t0 + d") << 0.18 << 0.0;
        QTest::newRow("before t0") << -1e-9 << 0.0;
    }

    void envelopePoints()
    {
        QFETCH(double, offset);
        QFETCH(double, gain);
        const Tone tone{523.25, 0.05, 0.18, 0.12};
        QVERIFY2(std::abs(tone.gain(0.05 + offset) - gain) <= gain * 1e-6 + 1e-12,
                 qPrintable(QString::number(tone.gain(0.05 + offset), 'g', 10)));
    }

    // The same envelope measured in rendered samples of one tone.
    void envelopeInSamples()
    {
        const double t0 = 0.05;
        const Tone tone{523.25, t0, 0.18, 0.12};
        const auto samples = render({tone}, 0.3);
        auto expected = [&](double t) {
            const double a = t0 + 0.02;
            return t < a ? 0.0001 * std::pow(0.12 / 0.0001, (t - t0) / 0.02)
                         : 0.12 * std::pow(0.0001 / 0.12, (t - a) / (0.18 - 0.02));
        };
        // From the beginning through the peak at t0 + 0.02 to the fade towards t0 + d.
        for (double offset : {0.001, 0.01, 0.02, 0.05, 0.1, 0.179}) {
            const auto [t, gain] = measuredGain(samples, t0 + offset, tone);
            QVERIFY2(std::abs(gain - expected(t)) < expected(t) * 0.01,
                     qPrintable(QStringLiteral("at %1: %2, expected %3").arg(t).arg(gain).arg(expected(t))));
        }
        QVERIFY(std::abs(measuredGain(samples, t0 + 0.02, tone).second - 0.12) < 0.12 * 0.03);
        for (size_t n = 0; n <= size_t(t0 * rate); ++n)
            QCOMPARE(samples[n], 0.0f);
        for (size_t n = size_t((t0 + 0.18) * rate) + 1; n < samples.size(); ++n)
            QCOMPARE(samples[n], 0.0f);
    }

    void chimeLastsThreeHundredTwentyMilliseconds_data()
    {
        QTest::addColumn<bool>("start");
        QTest::newRow("start") << true;
        QTest::newRow("stop") << false;
    }

    void chimeLastsThreeHundredTwentyMilliseconds()
    {
        QFETCH(bool, start);
        const double t = 0.05;
        const auto samples = render(tones(start ? startChimeTones(t) : stopChimeTones(t)), 0.5);
        const auto [first, last] = soundingSpan(samples);
        // The sample at t0 itself is sin(0) = 0, so sound begins on the next one.
        QVERIFY2(std::abs(double(first) - (t * rate + 1)) <= 1, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(double(last) - (t + 0.32) * rate) <= 1, qPrintable(QString::number(last)));
    }

    // What the chime adds to its first tone starts exactly 0.1 s after it.
    void secondToneStartsAfterATenthOfASecond()
    {
        const double t = 0.05;
        const auto chime = startChimeTones(t);
        const auto both = render(tones(chime), 0.5);
        const auto firstOnly = render({chime[0]}, 0.5);
        size_t n = 0;
        while (n < both.size() && both[n] == firstOnly[n])
            ++n;
        QVERIFY2(std::abs(double(n) - ((t + 0.1) * rate + 1)) <= 1, qPrintable(QString::number(n)));
    }

    void startIsLouderThanStop()
    {
        const auto start = render(tones(startChimeTones(0)), 0.4);
        const auto stop = render(tones(stopChimeTones(0)), 0.4);
        QVERIFY(peakOf(start) > peakOf(stop) * 1.1);
        QVERIFY(rmsOf(start) > rmsOf(stop) * 1.1);
        QVERIFY(std::abs(peakOf(start) - 0.12) < 0.01);
        QVERIFY(std::abs(peakOf(stop) - 0.10) < 0.01);
    }

    // Two chimes asked for 50 ms apart sound together: the output is their sum, within range,
    // and ends 0.32 s after the second began (queued, it would last 0.64 s).
    void overlappingChimesAreMixed()
    {
        const std::vector<Tone> first = tones(startChimeTones(0));
        const std::vector<Tone> second = tones(stopChimeTones(0.05));
        std::vector<Tone> both = first;
        both.insert(both.end(), second.begin(), second.end());

        const auto mixed = render(both, 0.8);
        const auto a = render(first, 0.8);
        const auto b = render(second, 0.8);
        for (size_t n = 0; n < mixed.size(); ++n)
            QVERIFY(std::abs(mixed[n] - (a[n] + b[n])) < 1e-6f);
        QVERIFY(peakOf(mixed) > peakOf(a));
        QVERIFY(peakOf(mixed) < 0.5);  // far from clipping
        const auto [begin, end] = soundingSpan(mixed);
        QCOMPARE(begin, size_t(1));
        QVERIFY(std::abs(double(end) - 0.37 * rate) <= 1);
    }

    void mixerClockAndIdleness()
    {
        ToneMixer mixer(rate);
        QVERIFY(mixer.isIdle());
        QCOMPARE(mixer.currentTime(), 0.0);
        for (const Tone &tone : startChimeTones(mixer.currentTime()))
            mixer.add(tone);
        QVERIFY(!mixer.isIdle());
        std::vector<float> buffer(rate / 10);
        mixer.render(buffer.data(), qsizetype(buffer.size()));
        QCOMPARE(mixer.currentTime(), 0.1);
        QVERIFY(!mixer.isIdle());
        for (int i = 0; i < 3; ++i)
            mixer.render(buffer.data(), qsizetype(buffer.size()));
        QVERIFY(mixer.isIdle());  // both tones ended by 0.32 s

        mixer.add(Tone{523.25, 0.1, 0.18, 0.12});  // already over
        QVERIFY(mixer.isIdle());
    }

    void invalidTonesAreSkipped_data()
    {
        QTest::addColumn<Tone>("tone");
        QTest::newRow("zero frequency") << Tone{0, 0, 0.2, 0.1};
        QTest::newRow("not a number") << Tone{std::nan(""), 0, 0.2, 0.1};
        QTest::newRow("negative duration") << Tone{440, 0, -0.2, 0.1};
        QTest::newRow("zero gain") << Tone{440, 0, 0.2, 0};
        QTest::newRow("infinite start") << Tone{440, INFINITY, 0.2, 0.1};
    }

    void invalidTonesAreSkipped()
    {
        QFETCH(Tone, tone);
        ToneMixer mixer(rate);
        mixer.add(tone);
        QVERIFY(mixer.isIdle());
        QCOMPARE(tone.gain(0.1), 0.0);
    }
};

QTEST_APPLESS_MAIN(TestToneSynthesis)
#include "test_tone_synthesis.moc"
