/*
 * Draws lyric lines from the current one downward, the current one in red, shrinking any line too
 * wide for the box, and shows spoken text in a read-only editor whose selection marks a range of
 * characters. showLines stores the lines and index and asks for a repaint; paintEvent does all the
 * drawing from that stored state.
 */
#include "playout/windows/lyricsview.h"

#include <QPainter>
#include <QTextBlock>

namespace kavro {

LyricsView::LyricsView(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(60);
    setToolTip(QStringLiteral("歌词"));
}

void LyricsView::showLines(const QStringList& lines, int current) {
    // Identical lines and index skip the repaint, so a caller can push the same state on every
    // timer step without causing extra paint events.
    if (lines == m_lines && current == m_current)
        return;
    m_lines = lines;
    m_current = current;
    update();
}

void LyricsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // With no current line (-1) only the background is filled, which is how showLines({}, -1)
    // blanks the view.
    if (m_current < 0)
        return;
    const int lineHeight = fontMetrics().height();
    int y = 0;
    // Lines before m_current are never drawn, and drawing stops at the end of the list or once y
    // reaches the widget height. Each line sits one font height below the previous one. Example:
    // height 60 and line height 20 draw at most three lines, at y = 0, 20 and 40.
    for (int k = m_current; k < m_lines.size() && y < height(); ++k, y += lineHeight) {
        QFont f = font();
        // A line too wide for the box shrinks, down to 6 points.
        while (f.pointSize() > 6 && QFontMetrics(f).horizontalAdvance(m_lines[k]) > width())
            f.setPointSize(f.pointSize() - 1);
        p.setFont(f);
        // Only the line at m_current is red; the lines below it use the palette's normal text
        // colour.
        p.setPen(k == m_current ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignCenter, m_lines[k]);
    }
}

SpokenTextView::SpokenTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setToolTip(QStringLiteral("正在朗读的文本"));
}

void SpokenTextView::showText(const QString& text) {
    setPlainText(text);
}

void SpokenTextView::markWord(int position, int length) {
    QTextCursor c(document());
    // characterCount counts the document's closing paragraph separator, so end is the last valid
    // cursor position. Clamping both ends keeps an out-of-range word inside the text. Example: 10
    // characters gives end 10, so position 8 with length 5 selects characters 8 to 10.
    const int end = document()->characterCount() - 1;
    c.setPosition(std::clamp(position, 0, end));
    c.setPosition(std::clamp(position + length, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

}  // namespace kavro
