#pragma once
// Walks a program's command line one option at a time, keeping the first error, so that every
// option parser reports a missing value in the same words.

#include <QString>
#include <QStringList>

namespace kavro {

class ArgumentWalk {
public:
    // args as the program got them: the program's own name first.
    explicit ArgumentWalk(const QStringList& args) : m_args(args) {}

    // Moves to the next option; false past the last.
    bool next() { return ++m_i < m_args.size(); }
    const QString& option() const { return m_args[m_i]; }
    // The argument after the option, taken as its value; empty (and an error) when there is none.
    QString value() {
        if (m_i + 1 >= m_args.size()) {
            fail(QStringLiteral("%1 needs a value").arg(option()));
            return {};
        }
        return m_args[++m_i];
    }
    // Keeps the first error only: the later ones usually follow from it.
    void fail(const QString& why) {
        if (m_error.isEmpty())
            m_error = why;
    }
    const QString& error() const { return m_error; }

private:
    const QStringList& m_args;
    int m_i = 0;
    QString m_error;
};

}  // namespace kavro
