#pragma once
// The editor window's place and its schedule columns' widths, kept in the editor's own settings
// file: [START] WindowsL2, WindowsT2, WindowsW2, WindowsH2 and [每列宽度] ColWidth-0 .. 13.
// Plain data and the disk; no widgets. Main thread only.

#include <QList>
#include <QRect>
#include <QString>

namespace kavro {

struct EditorPlace {
    QRect window;        // left, top, client width and height; null when never saved
    QList<int> columns;  // 14 widths (40 where none is stored)
};

inline constexpr int kDefaultEditorColumnWidth = 40;

// An unreadable file gives the default place, and *error says why.
EditorPlace ReadEditorPlace(const QString& settingsPath, int columns = 14,
                            QString* error = nullptr);
// Throws FileError.
void WriteEditorPlace(const QString& settingsPath, const EditorPlace& place);

// The window moved into the work area: left and top not below its origin, width and height not
// above its size.
QRect ClampIntoWorkArea(const QRect& window, const QRect& workArea);

}  // namespace kavro
