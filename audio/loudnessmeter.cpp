/*
 * Measures a file's integrated loudness and peak with libebur128 and turns them into a
 * normalisation gain in hundredths of a dB. measureFile decodes the whole file through
 * TcbAudioFileReader into a measuring state. MeasureLoudness reads results from that state. When a
 * target is given, it first takes the sample peak plus kTruePeakOvershootDb as a bound, and
 * decodes again for the true peak only when that bound would limit the gain. NormalisationGainCb
 * takes the lower of the gain to the target and the headroom to the ceiling.
 */
#include "audio/loudnessmeter.h"

#include "audio/audiofilereader.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kavro {

namespace {

struct StateDeleter {
    // ebur128_destroy takes the address of the pointer, so it is given a local copy rather than
    // the unique_ptr's own member.
    void operator()(ebur128_state* s) const { ebur128_destroy(&s); }
};

void check(int err, const char* what) {
    if (err != EBUR128_SUCCESS)
        throw EAudioError(QStringLiteral("Loudness measurement failed (%1, error %2).")
                              .arg(QString::fromLatin1(what))
                              .arg(err));
}

using State = std::unique_ptr<ebur128_state, StateDeleter>;

// Decodes the file into a new measuring state of the given modes; stops early once *cancel turns
// true.
State measureFile(const QString& path, int mode, const std::atomic<bool>* cancel) {
    TcbAudioFileReader reader(path);
    const TWaveFormat& f = reader.Format();
    if (f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0 ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        throw EAudioError(QStringLiteral("Invalid audio format."));
    // The modes are bit flags; a state only measures what its flags ask for, so later queries must
    // match them.
    State state(ebur128_init(f.nChannels, f.nSamplesPerSec, mode));
    if (!state)
        throw EAudioError(QStringLiteral("Loudness measurement could not start."));
    // A mono file plays on both sides of the air, so it is weighed as a dual-mono signal.
    if (f.nChannels == 1 && (mode & EBUR128_MODE_I))
        check(ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO), "channel");

    const std::uint32_t blockFrames = 16384;
    std::vector<std::uint8_t> buffer(std::size_t(blockFrames) * f.nBlockAlign);
    std::vector<float> converted;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        const std::uint32_t got = reader.Read(buffer.data(), std::uint32_t(buffer.size()));
        if (got == 0)
            break;
        // A trailing partial frame is left out of the frame count.
        const std::size_t frames = got / f.nBlockAlign;
        if (f.wBitsPerSample == 16) {
            check(ebur128_add_frames_short(state.get(),
                                           reinterpret_cast<const short*>(buffer.data()), frames),
                  "add");
        } else {
            // 8-bit samples are unsigned, centred on 128: byte 0 gives -1.0, 128 gives 0.0 and 255
            // gives about 0.992.
            converted.resize(got);
            for (std::uint32_t i = 0; i < got; ++i)
                converted[i] = (float(buffer[i]) - 128.0f) / 128.0f;
            check(ebur128_add_frames_float(state.get(), converted.data(), frames), "add");
        }
    }
    return state;
}

// The highest peak of any channel, as dBFS.
double peakDb(ebur128_state* state, int (*peakOf)(ebur128_state*, unsigned int, double*)) {
    double peak = 0;
    for (unsigned ch = 0; ch < state->channels; ++ch) {
        double p = 0;
        check(peakOf(state, ch, &p), "peak");
        peak = std::max(peak, p);
    }
    // A peak of 0.5 gives about -6.02 dBFS; an all-silent file gives -HUGE_VAL, which the gain
    // functions treat as unknown.
    return peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
}

}  // namespace

TLoudness MeasureLoudness(const QString& path, const std::atomic<bool>* cancel,
                          std::optional<double> targetLufs) {
    TLoudness out;
    if (!targetLufs) {
        const State state = measureFile(path, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK, cancel);
        check(ebur128_loudness_global(state.get(), &out.integratedLufs), "integrated");
        out.truePeakDbtp = peakDb(state.get(), &ebur128_true_peak);
        return out;
    }
    const State state = measureFile(path, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK, cancel);
    check(ebur128_loudness_global(state.get(), &out.integratedLufs), "integrated");
    out.truePeakDbtp = peakDb(state.get(), &ebur128_sample_peak) + kTruePeakOvershootDb;
    out.truePeakIsBound = true;
    // For example, at -20 LUFS with a -14 target the gain wanted is +6 dB; a bound peak of -3 at a
    // -1 ceiling allows only +2, so a second pass measures the true peak. A cancelled measurement
    // is returned as it stands.
    if (!TruePeakLimitsGain(out, *targetLufs) || (cancel && cancel->load()))
        return out;
    const State peaks = measureFile(path, EBUR128_MODE_TRUE_PEAK, cancel);
    out.truePeakDbtp = peakDb(peaks.get(), &ebur128_true_peak);
    out.truePeakIsBound = false;
    return out;
}

bool TruePeakLimitsGain(const TLoudness& loudness, double targetLufs, double ceilingDbtp) {
    // True when the headroom from peak to ceiling is smaller than the gain to the target.
    return std::isfinite(loudness.integratedLufs) && std::isfinite(loudness.truePeakDbtp) &&
           ceilingDbtp - loudness.truePeakDbtp < targetLufs - loudness.integratedLufs;
}

int NormalisationGainCb(const TLoudness& loudness, double targetLufs, double ceilingDbtp) {
    if (!std::isfinite(loudness.integratedLufs))
        return 0;
    double gainDb = targetLufs - loudness.integratedLufs;
    if (std::isfinite(loudness.truePeakDbtp))
        gainDb = std::min(gainDb, ceilingDbtp - loudness.truePeakDbtp);
    // For example, -6.2 dB becomes -620.
    return int(std::lround(gainDb * 100.0));
}

}  // namespace kavro
