#pragma once
// Exceptions of the audio engine: decoder failures, misuse with fixed messages, and the silent
// abort that unwinds an operation the output layer could not carry out.
//
// Thread rules: plain value types; thrown on whichever thread ran the failing operation.

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace kavro {

// A decoder or file failure: the decoder's own text and its result code (FFmpeg's negative
// AVERROR value, or one of the engine's fixed codes such as 0x08000001 for a zero-size read).
class EAudioReadError : public std::runtime_error {
public:
    EAudioReadError(const QString& message, std::int32_t code)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}
    QString Message() const { return m_message; }
    std::int32_t Code() const { return m_code; }

private:
    QString m_message;
    std::int32_t m_code;
};

// Misuse of a player with a fixed message ("No file opened", "Audio file is empty." ...).
class EAudioError : public std::runtime_error {
public:
    explicit EAudioError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// The silent abort: an output-layer call failed (device cannot open, value out of range) and the
// operation was abandoned. Top-level handlers drop it without a message box; the text says what
// failed so that a log can still record it.
class EAbort : public std::runtime_error {
public:
    explicit EAbort(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// An operation that could not take its player's lock in time (another thread held it, such as a
// worker step stuck in a slow read) and was not carried out. An EAbort, so that the handlers that
// already catch the silent abort catch it, but worth a line in the operation log.
class EPlayerBusy : public EAbort {
public:
    explicit EPlayerBusy(const QString& what) : EAbort(what) {}
};

// A lost output device; carries the code of the failure (kept for callers that distinguish it).
class EDirectXError : public std::runtime_error {
public:
    EDirectXError(const QString& message, std::int32_t code)
        : std::runtime_error(message.toStdString()), m_code(code) {}
    std::int32_t Code() const { return m_code; }

private:
    std::int32_t m_code;
};

}  // namespace kavro
