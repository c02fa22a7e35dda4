#pragma once
// The upload window of Corvane ("节目上传程序") and Spotwell ("广告上传程序"): the FTP login and
// its remembered settings, folder browsing, creating the station folder tree, and publishing one
// channel's schedule or ads with progress bars for the current file and the whole run. The FTP
// work is TUpLoadJM's, on its transfer thread; this window forwards the clicks and shows the
// results. Questions go through the prompts it is given, so tests answer them without modal
// dialogs. Every control carries its name as objectName and its caption as accessible name.
//
// The window place is kept in the program's own settings file, [START] WindowsL3 .. WindowsH3.
// Main thread only.

#include "common/gridtable.h"
#include "downloader/tuploadjm.h"
#include "downloader/uploadsettings.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kavro {

struct UploadGrid {
    QString hint;  // "上传节目：" + path, "上传广告表：" + name, ...
    GridTable grid;
};

struct UploadWindowInputs {
    UploadJob::Kind kind = UploadJob::Kind::Schedule;
    int channel = 1;
    QString stationDir;
    QString schedulePath;     // Corvane: the open schedule
    QList<UploadGrid> grids;  // read-only copies shown beside the log
    UploadSettingsFiles settings;
    QString placeFile;  // the program's own settings file
};

struct UploadPrompts {
    std::function<void(const QString& text)> showMessage;
    // OK/Cancel question; true for OK.
    std::function<bool(const QString& title, const QString& text)> confirm;
};

// The log keeps at most this many lines; the line after them starts it afresh.
inline constexpr int kUploadLogLines = 200;

class TFrmUpload : public QDialog {
    Q_OBJECT
public:
    explicit TFrmUpload(UploadWindowInputs inputs, UploadPrompts prompts = {},
                        QWidget* parent = nullptr);
    ~TFrmUpload() override;

    TUpLoadJM& session() { return *m_session; }
    void AppendLog(const QString& line);

    QLineEdit* UserIDEdit;
    QLineEdit* PasswordEdit;
    QCheckBox* chkMima;
    QLineEdit* FtpServerEdit;
    QLineEdit* edStation;
    QLineEdit* edStoreDir;
    QPushButton* btnConnect;
    QLabel* lbCurrentDir;
    QListWidget* lvFiles;
    QPushButton* btnParent;
    QPushButton* btnRelist;
    QPushButton* btnMakeDir;
    QPushButton* btnGoStore;
    QPushButton* btnUpload;
    QPushButton* btnHelp;
    QPlainTextEdit* mmLog;
    QProgressBar* pbFile;
    QProgressBar* pbTask;
    QList<QTableWidget*> sgTables;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnConnectClick();
    void btnMakeDirClick();
    void btnGoStoreClick();
    void btnUploadClick();
    void lvFilesClick(QListWidgetItem* item);
    void showListing(const QString& folder, const FtpListing& listing);
    void uploadEnded();
    void setAreasEnabled(bool on);
    void saveSetting(const std::function<void()>& write);
    QString uploadCaption() const;

    UploadWindowInputs m_in;
    UploadPrompts m_prompts;
    UploadSettingsStore m_store;
    TUpLoadJM* m_session;
    QString m_taskSuffix;
    bool m_placeRestored = false;
};

}  // namespace kavro
