/*
 * Shows a grid of push-button panels, one for each entry of kPanels, each coloured with a value
 * read from the INI file, plus the grid-font panel. Clicking a panel opens the injected colour or
 * font chooser and writes the choice to the INI file. It then reloads m_palette, m_font and
 * m_window from that file and emits the change signals. The panels therefore show what was stored,
 * not what was picked. addPanel must run for every key before reload, because reload finds each
 * panel by its key and uses it without a null check.
 */
#include "editor/panels/gridcolorpanel.h"

#include "common/fileerror.h"
#include "common/inifonts.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QPushButton>

namespace kavro {

namespace {
const QString kStartSection = QStringLiteral("STARTSET");
const QString kFontKey = kGridFontKey;

struct PanelSpec {
    const char* key;
    bool window;  // [STARTSET] rather than [GridColor]
    const char* label;
};
// Fifteen entries laid out five per row by the constructor, giving three rows. Entry order fixes
// the grid position.
const PanelSpec kPanels[] = {
    {"plSelectRow", false, "当前行背景色"}, {"plRow", false, "表格行背景色"},
    {"plHead", false, "表格头背景色"},      {"plTitleFont", false, "表格字体"},
    {"plDSWJBC", false, "定时文件播出"},    {"plDSWJCB", false, "定时文件插播"},
    {"plDSZBBC", false, "定时转播播出"},    {"plDSZBCB", false, "定时转播插播"},
    {"plDSQDSB", false, "定时启动设备"},    {"plSXWJBC", false, "顺序文件播出"},
    {"plSXWJCB", false, "顺序文件插播"},    {"plSXZBBC", false, "顺序转播播出"},
    {"plBjColor", true, "窗口背景色"},      {"plBtColor", true, "表格固定格颜色"},
    {"plZtColor", true, "窗口文字颜色"},
};
}  // namespace

// Reads the three [STARTSET] keys, passing each ReadColorKeys call its own default colour.
EditorWindowColours LoadEditorWindowColours(const QString& kavroIni) {
    EditorWindowColours c;
    c.background =
        ReadColorKeys(kavroIni, kStartSection, QStringLiteral("plBjColor"), QColor(0, 0, 0));
    c.fixedCells =
        ReadColorKeys(kavroIni, kStartSection, QStringLiteral("plBtColor"), QColor(0, 192, 192));
    c.text =
        ReadColorKeys(kavroIni, kStartSection, QStringLiteral("plZtColor"), QColor(192, 192, 192));
    return c;
}

// Sets only the background and text colours; fixedCells is not applied here. Children inherit this
// palette unless they set their own.
void ApplyEditorWindowColours(QWidget* window, const EditorWindowColours& colours) {
    QPalette pal = window->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, colours.background);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, colours.text);
    window->setPalette(pal);
}

QColor InverseColour(const QColor& colour) {
    // Flips the red, green and blue bits. For example, (0, 192, 192) becomes (255, 63, 63).
    return QColor::fromRgb(colour.rgb() ^ 0x00FFFFFFu);
}

GridColorPanel::GridColorPanel(const QString& kavroIni, QWidget* parent, ColourChooser chooseColour,
                               FontChooser chooseFont)
    : QWidget(parent),
      m_ini(kavroIni),
      m_chooseColour(std::move(chooseColour)),
      m_chooseFont(std::move(chooseFont)) {
    setObjectName(QStringLiteral("GridColorPanel"));
    // When no choosers are injected, the Qt dialogs are used, parented to this panel so they open
    // over it.
    if (!m_chooseColour)
        m_chooseColour = [this](const QColor& initial, const QString& title) {
            return QColorDialog::getColor(initial, this, title);
        };
    if (!m_chooseFont)
        m_chooseFont = [this](const FontSpec& initial) -> std::optional<FontSpec> {
            bool ok = false;
            const QFont f = QFontDialog::getFont(&ok, initial.toQFont(), this);
            if (!ok)
                return std::nullopt;
            // Starting from the initial spec keeps the fields the font dialog does not set, such
            // as the font colour that reload uses for the font panel's text.
            FontSpec spec = initial;
            spec.face = f.family();
            // QFont::pointSize() is -1 for a pixel-sized font, so the old size is kept in that
            // case.
            spec.pointSize = f.pointSize() > 0 ? f.pointSize() : initial.pointSize;
            spec.bold = f.bold();
            spec.italic = f.italic();
            return spec;
        };
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    int i = 0;
    for (const PanelSpec& p : kPanels) {
        addPanel(QString::fromLatin1(p.key), p.window ? kStartSection : kGridColorSection,
                 QString::fromUtf8(p.label));
        // Row is i / 5 and column is i % 5. For example, entry 12 (plBjColor) lands at row 2,
        // column 2.
        layout->addWidget(panel(QString::fromLatin1(p.key)), i / 5, i % 5);
        ++i;
    }
    // Runs only after every panel exists, since reload looks each one up by key.
    reload();
}

void GridColorPanel::addPanel(const QString& key, const QString& section, const QString& label) {
    auto* b = new QPushButton(label, this);
    // The object name is the key, which is what panel() searches for. The lambda copies key and
    // section, so each button writes to its own INI section.
    b->setObjectName(key);
    b->setAccessibleName(key);
    connect(b, &QPushButton::clicked, this, [this, key, section] { choose(key, section); });
}

QPushButton* GridColorPanel::panel(const QString& key) const {
    // Searches direct children only. Returns null for a key that has no button.
    return findChild<QPushButton*>(key, Qt::FindDirectChildrenOnly);
}

QColor GridColorPanel::colourOf(const QString& key) const {
    if (key == QLatin1String("plSelectRow"))
        return m_palette.selectedRow;
    if (key == QLatin1String("plRow"))
        return m_palette.row;
    if (key == QLatin1String("plHead"))
        return m_palette.head;
    // The font panel's base colour is the header background.
    if (key == kFontKey)
        return m_palette.head;
    if (key == QLatin1String("plBjColor"))
        return m_window.background;
    if (key == QLatin1String("plBtColor"))
        return m_window.fixedCells;
    if (key == QLatin1String("plZtColor"))
        return m_window.text;
    // Any other key is matched against the type-colour keys. An unknown key yields an invalid
    // QColor.
    for (int i = 0; i < kTypeColourCount; ++i)
        if (TypeColourKey(static_cast<TypeColour>(i)) == key)
            return m_palette.typeColours[i];
    return QColor();
}

void GridColorPanel::showColour(QPushButton* panel, const QColor& colour) {
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Button, colour);
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::ButtonText, InverseColour(colour));
    panel->setPalette(pal);
    // The style sheet repeats the palette colours, and also sets the border and padding.
    panel->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; "
                                        "border: 1px solid #808080; padding: 2px; }")
                             .arg(colour.name(), InverseColour(colour).name()));
}

void GridColorPanel::reload() {
    // Everything is read back from the file, so the panels match the stored values even after a
    // write.
    m_palette = LoadEditorGridPalette(m_ini);
    m_font = LoadEditorGridFont(m_ini);
    m_window = LoadEditorWindowColours(m_ini);
    for (const PanelSpec& p : kPanels) {
        const QString key = QString::fromLatin1(p.key);
        showColour(panel(key), colourOf(key));
    }
    // The font panel shows the head colour with the font's own colour and face.
    QPushButton* fontPanel = panel(kFontKey);
    // Must follow the loop, because showColour has just given this panel the inverse-text style
    // sheet.
    fontPanel->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; "
                                            "border: 1px solid #808080; padding: 2px; }")
                                 .arg(m_palette.head.name(), m_font.color.name()));
    fontPanel->setFont(m_font.toQFont());
}

void GridColorPanel::choose(const QString& key, const QString& section) {
    // A FileError from either write emits failed and returns before reload. The panels and cached
    // values then keep the old setting.
    try {
        if (key == kFontKey) {
            const std::optional<FontSpec> font = m_chooseFont(m_font);
            if (!font)
                return;
            WriteFontToIni(m_ini, section, key, *font);
        } else {
            // The dialog title is the panel's label. An invalid colour means the dialog was
            // cancelled, and nothing is written.
            const QColor colour = m_chooseColour(colourOf(key), panel(key)->text());
            if (!colour.isValid())
                return;
            WriteColorKeys(m_ini, section, key, colour);
        }
    } catch (const FileError& e) {
        emit failed(QStringLiteral("颜色设置没有保存：") + e.message());
        return;
    }
    reload();
    // The grid palette signal follows every successful write, including window-colour and font
    // changes.
    if (section == kStartSection)
        emit windowColoursChanged(m_window);
    else if (key == kFontKey)
        emit gridFontChanged(m_font);
    emit gridPaletteChanged(m_palette);
}

}  // namespace kavro
