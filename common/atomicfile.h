#pragma once
// Whole-file reads, atomic whole-file rewrites and single-write line appends: the only ways the
// suite's stored tables and settings reach the disk.
//
// A rewrite goes to a temporary file in the same folder, is flushed to the disk and renamed over
// the old file, so a crash, a full disk or a read-only folder never leaves half a file: either the
// new file is there whole or the old one is. An append is one write() of the whole line, so
// concurrent appenders and crashes never interleave or split a line.
// Failures throw FileError naming the path and the reason. Thread-safe (no shared state).

#include <QByteArray>
#include <QString>

namespace kavro {

// Replaces the file at path with bytes (a symbolic link keeps pointing at the replaced file).
// The new file keeps the old file's permissions; a new file gets the usual 0666 less umask.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The whole file. A missing file (or a path through a non-folder) gives an empty array and
// *exists = false; any other failure throws FileError.
QByteArray readWholeFile(const QString& path, bool* exists = nullptr);

// Appends line (without its line end) and CR LF in one write(), creating the file when missing.
// When the file does not end in a line end (its last line was cut off by a crash), a line end
// goes first, in the same write, so the new line starts on a line of its own.
void appendLineBytes(const QString& path, const QByteArray& line);

}  // namespace kavro
