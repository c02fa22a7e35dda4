#pragma once
// The statistics program's window ("播出统计"): the days of play history, the filters and the
// query, "打印统计" through the print preview, and deleting days for administrators. Borderless;
// dragging the top panel moves it, and on release it snaps to a work-area edge within 20 pixels.
// Main thread only.

#include "common/usertable.h"
#include "stats/historyquery.h"

#include <QDate>
#include <QPoint>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimeEdit;

namespace kavro {

class GridTable;
class HistoryResultModel;

class TFrmTallyra : public QWidget {
    Q_OBJECT
public:
    TFrmTallyra(const QString& stationDir, LoginSession& session, const QString& settingsPath,
                QWidget* parent = nullptr);

    // Shows the login window; false when the program must end.
    bool login();
    // Enables "删除选定日期的文件" for administrators (after a login).
    void applySession();

    QList<QDate> days() const { return m_days; }
    const HistoryResult& result() const;
    QString statusText() const;
    // The result as the print preview gets it: captions in row 0, the view's column widths.
    GridTable printTable() const;

    // Dialogs, replaceable by tests.
    std::function<bool(const QString& title, const QString& text)> confirm;
    std::function<void(const QString&)> showMessage;
    // Opens the print preview on the table; replaceable by tests.
    std::function<void(const GridTable&)> openPrintPreview;

public slots:
    void btnRefreshClick();
    void btnQueryClick();
    void btnPrintClick();
    void btnDeleteClick();
    void sgDaysDblClick(int row);
    // Picks the day range, the filters and the time range as the operator would.
    void setFilters(const QString& from, const QString& to, const QString& channelOp,
                    const QString& channel, const QString& fileOp, const QString& file,
                    const QString& action, const QString& timeFrom, const QString& timeTo);
    void selectDays(const QList<QDate>& days);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(const QString& text);
    StatsQuery queryFromControls() const;
    void runQuery(const StatsQuery& query);

    QString m_stationDir;
    LoginSession& m_session;
    QString m_settingsPath;
    QList<QDate> m_days;
    HistoryResultModel* m_model = nullptr;
    QPoint m_dragOffset;

    QWidget* plTop = nullptr;
    QTableWidget* sgDays = nullptr;
    QComboBox* cbDateFrom = nullptr;
    QComboBox* cbDateTo = nullptr;
    QComboBox* cbChannelOp = nullptr;
    QLineEdit* edChannel = nullptr;
    QComboBox* cbFileOp = nullptr;
    QLineEdit* edFile = nullptr;
    QTimeEdit* dtTimeFrom = nullptr;
    QTimeEdit* dtTimeTo = nullptr;
    QComboBox* cbAction = nullptr;
    QPushButton* btnDelete = nullptr;
    QTableView* sgResult = nullptr;
    QLabel* lbStatus = nullptr;
};

}  // namespace kavro
