#pragma once
// "音频信号来源选择": the source of a relay entry, either the relay parameters or a web radio
// station from the station's list "电台名称.RIO" (channel 1 only). The list is edited, sorted
// and saved here; "访问电台" plays the selected station through playStation. The answer goes
// back to the caller (ApplyRelaySource). Main thread only.

#include "common/gridtable.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

class QGroupBox;
class QTableView;
class QWidget;

namespace kavro {

class EditorGridModel;

inline const QString kWebRadioListFile = QStringLiteral("电台名称.RIO");

// The web radio list's columns.
enum WebRadioColumn { kRadioColNumber = 0, kRadioColAddress = 1, kRadioColName = 2 };

// The address of a list row to visit: trimmed, http or https only; empty otherwise.
QString WebRadioVisitAddress(const QString& cell);

class TFrmSelMixer : public QDialog {
    Q_OBJECT
public:
    TFrmSelMixer(const QString& stationDir, bool channelOne, const QString& cell,
                 QWidget* parent = nullptr);

    // Plays a station address (already checked for http or https); unset: "访问电台" says so.
    std::function<void(const QString& url)> playStation;

    // The cell value and the remark for an empty "备注说明", after a confirm.
    std::optional<std::pair<QString, QString>> choice() const { return m_choice; }

    GridTable& list() { return m_list; }
    // The row buttons, by name: "btnAdd", "btnInsert", "btnCopy", "btnDelete", "btnSave",
    // "btnSortAddress", "btnSortName", "btnVisit", "btnRadioOk".
    void listOperation(const QString& button);
    QString lastMessage() const { return m_message; }

private:
    int currentListRow() const;
    void renumber();

    QString m_listPath;
    GridTable m_list;
    EditorGridModel* m_model = nullptr;
    QTableView* sgRadio = nullptr;
    QGroupBox* gbRadio = nullptr;
    QWidget* plRadio = nullptr;
    QString m_message;
    std::optional<std::pair<QString, QString>> m_choice;
};

}  // namespace kavro
