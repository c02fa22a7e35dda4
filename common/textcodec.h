#pragma once
// Stored texts are GBK; memory holds QString. These are the only two conversions between them.
// Bytes that are not valid GBK become U+FFFD and are counted, never dropped and never a crash.
// Thread-safe (each thread keeps its own converter).

#include <QByteArray>
#include <QString>

namespace kavro {

// Decodes GBK bytes. When invalidCount is given it receives how many bad byte sequences met.
QString fromGbk(const QByteArray& bytes, int* invalidCount = nullptr);
QString fromGbk(const char* data, qsizetype size, int* invalidCount = nullptr);

// Encodes to GBK. Characters GBK cannot hold become '?' and are counted in unmappableCount.
QByteArray toGbk(const QString& text, int* unmappableCount = nullptr);

}  // namespace kavro
