#pragma once
// Loudness of a whole audio file after EBU R128 (integrated loudness and true peak, measured by
// libebur128 on the PCM the player would play), and the gain that brings a file to a target
// without letting its true peak pass a ceiling.
//
// Any thread: each call decodes with its own reader.

#include <QString>

#include <atomic>
#include <optional>

namespace kavro {

struct TLoudness {
    double integratedLufs = 0;  // -inf for a file that is silent throughout
    double truePeakDbtp = 0;    // -inf for digital silence
    // truePeakDbtp is not measured but an upper bound (the sample peak plus the largest overshoot
    // the true-peak interpolator can add), which is all the gain needs while it stays clear of it.
    bool truePeakIsBound = false;
};

// How far libebur128's 4-times oversampling can lift a true peak over the sample peak: 5.4 dB
// at a half-sample point whose every neighbour pushes the same way, rounded up.
inline constexpr double kTruePeakOvershootDb = 6.03;

// Decodes the whole file and measures it. Throws EAudioReadError or EAudioError as the reader
// does; returns early (with what was measured so far) once *cancel turns true.
//
// The true peak's oversampling costs four times what the loudness does, and it only matters when
// it limits the gain. Given a target, the file is first measured with its sample peak; only when
// the bound that gives could limit the gain towards the target is the file decoded again for
// its true peak. Without a target the true peak is always measured.
TLoudness MeasureLoudness(const QString& path, const std::atomic<bool>* cancel = nullptr,
                          std::optional<double> targetLufs = std::nullopt);

// Hundredths of a dB to apply: target − loudness, lowered so that the true peak stays at or
// under ceilingDbtp. A file that cannot be measured (silence) plays unchanged (0).
int NormalisationGainCb(const TLoudness& loudness, double targetLufs, double ceilingDbtp = -1.0);
// The true peak (or its bound) limits the gain towards the target.
bool TruePeakLimitsGain(const TLoudness& loudness, double targetLufs, double ceilingDbtp = -1.0);

}  // namespace kavro
