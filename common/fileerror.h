#pragma once
// The error every file operation of the suite raises when it cannot read or write: it names the
// path and the reason, so the caller can report it where it happened.

#include <QString>

#include <stdexcept>

namespace kavro {

class FileError : public std::runtime_error {
public:
    FileError(const QString& path, const QString& reason)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()),
          m_path(path),
          m_reason(reason) {}
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    QString message() const { return m_path + QStringLiteral(": ") + m_reason; }

private:
    QString m_path;
    QString m_reason;
};

}  // namespace kavro
