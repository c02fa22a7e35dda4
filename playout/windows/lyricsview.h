#pragma once
// The lyric lines of the selected channel's song, the current one at the top in red; for a text
// being spoken, its text with the word being heard marked.
//
// Main thread.

#include "playout/lyrics.h"

#include <QPlainTextEdit>
#include <QWidget>

namespace kavro {

class LyricsView : public QWidget {
    Q_OBJECT
public:
    explicit LyricsView(QWidget* parent = nullptr);
    // Shows the lines from `current` on (none when current < 0).
    void showLines(const QStringList& lines, int current);
    int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList m_lines;
    int m_current = -1;
};

// The text a channel speaks, with the word being heard selected.
class SpokenTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SpokenTextView(QWidget* parent = nullptr);
    void showText(const QString& text);
    // position and length in characters of the text shown.
    void markWord(int position, int length);
};

}  // namespace kavro
