#pragma once
// "选择节目类型": the program type and the "开/关" action of a schedule entry, with the type's
// description. The answer goes back to the caller; the grid changes only when it was confirmed
// (ApplyTypeChoice). Main thread only.

#include <QDialog>
#include <QStringList>

#include <optional>

class QComboBox;
class QListWidget;
class QPlainTextEdit;

namespace kavro {

// The description shown for each program type, in type order.
const QStringList& ProgramTypeDescriptions();

class TFrmSelJmType : public QDialog {
    Q_OBJECT
public:
    // Preset to the row's type and "开/关" (no selection for a value not in the lists).
    TFrmSelJmType(const QString& type, const QString& onOff, QWidget* parent = nullptr);

    // Type and "开/关" text after "确认&S" with a type selected; empty otherwise.
    std::optional<QStringList> choice() const { return m_choice; }

    // Modal, placed by the caller. The answer, or nothing when cancelled.
    static std::optional<QStringList> Ask(QWidget* parent, const QString& type,
                                          const QString& onOff, const QPoint& place);

private:
    void cbTypeClick();
    void btnOkClick();

    QListWidget* cbType = nullptr;
    QComboBox* cbONOFF = nullptr;
    QPlainTextEdit* mmInfo = nullptr;
    std::optional<QStringList> m_choice;
};

}  // namespace kavro
