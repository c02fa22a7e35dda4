#pragma once
// Decoding the text of ID3v2 frames into QString. Taggers in the field write these frames in
// many broken ways (a byte-order mark without its encoding byte, GBK without any encoding byte,
// comments without a description), so the rules below accept more than the published layout.
// Pure functions over bytes: safe on any thread.

#include <QByteArrayView>
#include <QString>

namespace kavro::id3v2text {

// Text frames ("TIT2", "TPE1" ...): the first byte names the encoding (0 single-byte, read as
// GBK; 1 UTF-16 with byte-order mark; 2 UTF-16 big-endian; 3 UTF-8), with the fallbacks for
// frames that lack it.
QString genericText(QByteArrayView d);

// Frames that carry a language code ("COMM", "USLT"): encoding, language, description and text.
// A frame laid out that way gives its text in whatever language; others fall back to
// languageHeuristicText().
QString languageText(QByteArrayView d);

// The tolerant reading of language frames: a "chi" or "eng" code among the first five bytes is
// skipped with the control bytes around it, and the rest is read as generic text. Used alone
// for "SYLT", whose timed lyrics have no plain layout to read.
QString languageHeuristicText(QByteArrayView d);

// Plain decoders: UTF-16 and UTF-8 stop at the first zero character; single-byte text (GBK)
// stops at the first zero byte, which is where a text control stops showing it.
QString utf16Text(QByteArrayView d, bool bigEndian);
QString utf8Text(QByteArrayView d);
QString singleByteText(QByteArrayView d);

}  // namespace kavro::id3v2text
