#pragma once
// Loudness of a whole audio file after EBU R128 (integrated loudness and true peak, measured by
// libebur128 on the PCM the player would play), and the gain that brings a file to a target
// without letting its true peak pass a ceiling.
//
// Any thread: each call decodes with its own reader.

#include <QString>

#include <atomic>

namespace kavro {

struct TLoudness {
    double integratedLufs = 0;  // -inf for a file that is silent throughout
    double truePeakDbtp = 0;    // -inf for digital silence
};

// Decodes the whole file and measures it. Throws EAudioReadError or EAudioError as the reader
// does; returns early (with what was measured so far) once *cancel turns true.
TLoudness MeasureLoudness(const QString& path, const std::atomic<bool>* cancel = nullptr);

// Hundredths of a dB to apply: target − loudness, lowered so that the true peak stays at or
// under ceilingDbtp. A file that cannot be measured (silence) plays unchanged (0).
int NormalisationGainCb(const TLoudness& loudness, double targetLufs, double ceilingDbtp = -1.0);

}  // namespace kavro
