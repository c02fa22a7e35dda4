#pragma once
// A look at a RIFF/WAVE file's chunk headers before the decoder opens it. A damaged header can
// claim a chunk of gigabytes or tens of thousands of channels, and the decoder then spends
// seconds trying to honour it; such a file is refused at once instead. Only what precedes the
// audio data is judged: a file cut short inside its data still plays what it holds.
//
// Any thread: reads the file through its own handle.

#include <QString>

namespace kavro {

// Highest channel count and sample rate a station's file is taken to have.
inline constexpr int kMaxWaveChannels = 64;
inline constexpr int kMaxWaveSampleRate = 768000;

// Empty when the file is no RIFF/WAVE file or its headers fit the file; otherwise what is wrong.
// formatTag, when given, receives the format tag of the file's `fmt ` chunk (1 for PCM), or 0
// when it is no RIFF/WAVE file or has none before its data.
QString CheckRiffWaveHeader(const QString& path, int* formatTag = nullptr);

}  // namespace kavro
