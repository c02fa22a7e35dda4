#pragma once
// The contents of the editor's group "节目表颜色设置" (gbColor): one colour panel per grid
// colour of Kavro.INI [GridColor] and per window colour of [STARTSET], and the grid font panel.
// A click opens a colour (or font) dialog preset with the current value; the choice is written
// at once and the panel shows it, its text in the inverse colour. Views repaint on the signals.
//
// Main thread only.

#include "common/fonttext.h"
#include "common/schedulegridpalette.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kavro {

// The window colours of [STARTSET]: background, fixed cells, text.
struct EditorWindowColours {
    QColor background;  // plBjColor
    QColor fixedCells;  // plBtColor
    QColor text;        // plZtColor
};
EditorWindowColours LoadEditorWindowColours(const QString& kavroIni);

// The window colours on a window and its children: background on the window, its edit fields
// and lists; the text colour on the window font, the edit fields and the buttons.
void ApplyEditorWindowColours(QWidget* window, const EditorWindowColours& colours);

// Colour XOR white: the text colour on a colour panel.
QColor InverseColour(const QColor& colour);

class GridColorPanel : public QWidget {
    Q_OBJECT
public:
    // The dialogs; an invalid colour or nullopt means cancelled. Tests give their own.
    using ColourChooser = std::function<QColor(const QColor& initial, const QString& title)>;
    using FontChooser = std::function<std::optional<FontSpec>(const FontSpec& initial)>;

    GridColorPanel(const QString& kavroIni, QWidget* parent = nullptr,
                   ColourChooser chooseColour = {}, FontChooser chooseFont = {});

    const ScheduleGridPalette& gridPalette() const { return m_palette; }
    const FontSpec& gridFont() const { return m_font; }
    const EditorWindowColours& windowColours() const { return m_window; }
    // The panel of a key ("plRow", "plDSWJBC", "plTitleFont", "plBjColor", ...).
    QPushButton* panel(const QString& key) const;

signals:
    void gridPaletteChanged(const kavro::ScheduleGridPalette& palette);
    void gridFontChanged(const kavro::FontSpec& font);
    void windowColoursChanged(const kavro::EditorWindowColours& colours);
    // A setting could not be written: the panel keeps showing the old value.
    void failed(const QString& message);

private:
    void addPanel(const QString& key, const QString& section, const QString& label);
    void choose(const QString& key, const QString& section);
    void reload();
    void showColour(QPushButton* panel, const QColor& colour);
    QColor colourOf(const QString& key) const;

    QString m_ini;
    ColourChooser m_chooseColour;
    FontChooser m_chooseFont;
    ScheduleGridPalette m_palette;
    FontSpec m_font;
    EditorWindowColours m_window;
};

}  // namespace kavro
