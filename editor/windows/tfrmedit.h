#pragma once
// The schedule editor's main window: the channel-to-device table, the selected channel's
// schedule in an editable grid with its tool bar, the row clipboard, the check report and the
// text panel. What the buttons do to the schedule lives in ScheduleDocument and the row
// functions of editor/; this window shows their results and asks the operator.
//
// Everything it needs comes in EditorServices; the questions it asks (save changes?, file
// names, messages, the login) go through EditorPrompts, which tests replace to answer without a
// modal loop. Every control carries its name as objectName and accessible name.
// Main thread only.

#include "audio/audioinput.h"
#include "audio/outputdevice.h"
#include "common/clock.h"
#include "common/gridtable.h"
#include "common/usertable.h"
#include "editor/channeldevices.h"
#include "editor/droppedfiles.h"
#include "editor/editrights.h"
#include "editor/loudnesscolumn.h"
#include "editor/scheduledocument.h"
#include "editor/scheduletemplate.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QTableView;
class QTimer;
class QWidget;

namespace kavro {

class AuditionPanel;
class AuditionPlayer;
class PlayoutNotifier;
class SharedProgramBlock;
class TFrmTimePlan;
class EditorGridModel;
class GridColorPanel;
class ScheduleGridDelegate;
class ScheduleGridView;
class TFrmGGJM;
class TFrmReg;
class TFrmZBPara;

// The operator's side of the window's decisions. Defaults are the modal dialogs.
struct EditorPrompts {
    // Unsaved changes of the schedule at path: save, discard or cancel.
    std::function<UnsavedChoice(const QString& path)> askUnsaved;
    std::function<void(const QString& text)> showMessage;
    // A yes/no question; true for yes.
    std::function<bool(const QString& question)> askYesNo;
    // A file to open / to save as; empty when the operator cancelled.
    std::function<QString(const QString& title, const QString& folder, const QString& filter)>
        openFileName;
    std::function<QString(const QString& title, const QString& proposed, const QString& filter)>
        saveFileName;
    // Files to open, in the dialog's list order; empty when the operator cancelled.
    std::function<QStringList(const QString& title, const QString& folder, const QString& filter)>
        openFileNames;
    // Shows the login; false when the program must end.
    std::function<bool(TFrmReg& login)> runLogin;
    // Starts a program detached; false when it could not be started (*error says why).
    std::function<bool(const QString& program, const QStringList& args, QString* error)>
        startProgram;
    // The relay-parameter dialog, loaded with the channel's setting; true when confirmed.
    std::function<bool(TFrmZBPara& dialog)> runRelayDialog;
};

struct EditorServices {
    QString stationDir;    // Kavro.INI, Data/, the ad tables
    QString binDir;        // the suite's programs (Spotwell)
    QString settingsPath;  // the editor's own settings file
    TAudioDeviceList devices;
    TAudioInputList inputs;           // the relay capture sources
    LoginSession* session = nullptr;  // filled by the login; owned by main()
    EditorPrompts prompts;            // unset members get the modal dialogs
    // Lengths of dropped files; unset: MeasureEntryLengthMs.
    FileLengthSource fileLength;
    // The claimed shared program block, for the notices to the playout program (unset: the
    // notices go by UDP only).
    SharedProgramBlock* block = nullptr;
};

inline const QString kNotAvailableYet = QStringLiteral("not available yet");

class TFrmEdit : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmEdit(EditorServices services, QWidget* parent = nullptr);
    ~TFrmEdit() override;

    // Start-up after the shared program block was claimed: the Data folder, the window place,
    // the device list (false, with the message shown, when it has fewer than two devices), the
    // device table and channel 1's schedule, the server and default volume.
    bool FormCreate();
    // After the window was first shown: the login. False when the program must end.
    bool FormShow();

    ScheduleDocument& document() { return m_doc; }
    const ChannelDeviceTable& deviceTable() const { return m_devices; }
    const GridTable& clipboard() const { return m_clip; }
    int channel() const { return m_doc.channel(); }
    QString statusText() const;
    QString reportText() const;

    // Selecting a channel (a click on its row in sgDeviceID); asks about unsaved changes first.
    // False when the operator cancelled or the schedule could not be read.
    bool SelectChannel(int channel);
    // "打开节目" after the dialog: the extension check, unsaved changes, the load.
    bool OpenSchedule(const QString& path);
    // "另存为" after the dialog.
    bool SaveScheduleAs(const QString& chosen);
    // Dropped files and folders at a grid row (a row past the last appends).
    DropResult DropFiles(const QStringList& paths, int row);
    // The pop-up menu's day template with openings (1..4) time signals an hour; asks about
    // unsaved changes first. Its texts are written when it is saved.
    bool GenerateTemplate(int openings);
    // A double-click on a schedule cell (grid column and data row from 1): cycles the value or
    // asks with the cell's dialog.
    void EditCell(int col, int row);
    // Selects grid rows (data rows from 1), the first becoming current.
    void SelectRows(const QList<int>& rows);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildDevicePanel(QWidget* parent);
    void buildSchedulePanel(QWidget* parent);
    void buildBottomPanel(QWidget* parent);
    QPushButton* button(QWidget* parent, const QString& name, const QString& caption,
                        const QString& hint = QString());
    void name(QWidget* w, const QString& name);
    void notAvailable(const QString& what);
    void setStatus(const QString& text);
    void setHelp(const QString& text);
    void showMessage(const QString& text);
    void fillPromptDefaults();

    // The grid changed underneath: models, numbers, selection, scroll bar.
    void scheduleChanged(bool edit);
    void showScheduleFile();
    void showReport(const ScheduleCheckResult& check, const QString& firstLine = QString());
    bool saveCurrent();
    bool writeTemplateTexts();
    // The entry dialogs (tfrmedit_entries.cpp).
    QPoint dialogPlace(int col, int row, const QSize& size, bool keepInsideWidth) const;
    void chooseType(int row);
    void chooseFiles(int row);
    void chooseRelay(int row);
    void chooseDevicePort(int col, int row);
    void remeasure(int row);
    void entryEdited(int col, int row);
    void applyEditMasks();
    bool confirmLeave();
    QList<int> selectedRows() const;
    int currentRow() const;
    QString user() const;
    void loadDeviceList();
    void selectChannelRow(int channel);
    void restorePlace();
    void savePlace();
    QString kavroIni() const;

    // Control actions, named after the control and event.
    void sgDeviceIDClick(const QModelIndex& index);
    void cbDevIDChange(int index);
    void edFunctionChange(const QString& text);
    void btnSaveIDClick();
    void btnSaveDevClick();
    void btnLoadDevIDClick();
    void btnUseClick();
    void btnSetZBParaClick();  // "转播参数设置"
    void btnOpenThisClick();
    void btnAddRowClick();
    void InsertrcdClick();
    void btnCopyInsertClick();
    void btnDelRowClick();
    void btnCopyClick();
    void btnPastClick();
    void btnSaveTabClick();
    void btnSaveTabAsClick();
    void btnShowErrorClick();
    void btnGGEditClick();
    void btnCancelCtrlClick();
    void btnShowplMainClick();
    void btnShowGGJMBClick();
    void btnUpLoadJMClick();
    void btnEditClick();
    void btnSaveTxtClick();
    void sgTabClick();
    void sgKeyDelete();
    void spDefaultVolChange(int value);
    void mnClearInvalidClick();
    void tmTimer();
    void btnAuditorClick();
    void btnShowRealJMBClick();
    // The user's rights for the selected channel on the controls (after the login, each channel
    // selection, each load and each change of the row clipboard).
    void applyRights();
    void buildColourAndAudition();
    void auditionVolumeChanged(int attenuation);
    // The play chart, the print preview and the link to the playout program (tfrmeditlinks.cpp).
    void buildLinks();
    // At closing: the chart closes and a linked playout program hears that the editor left.
    void closeLinks();
    void btnSHowTimePlanClick();
    void redrawTimePlan();
    void btnPrintClick();
    void btnLinkClick();
    void btnUnLinkClick();
    void mnUpdateClick();
    void mnUpdateAllClick();

    EditorServices m_services;
    ScheduleDocument m_doc;
    LoudnessColumn m_loudness;
    ChannelDeviceTable m_devices;
    GridTable m_clip;
    QStringList m_deviceTexts;
    bool m_loggedIn = false;
    bool m_closing = false;
    QPointer<TFrmGGJM> m_ggjm;
    PendingTemplate m_template;

    EditorGridModel* m_tabModel = nullptr;
    EditorGridModel* m_deviceModel = nullptr;
    EditorGridModel* m_clipModel = nullptr;

    // Device panel.
    QTableView* sgDeviceID = nullptr;
    QComboBox* cbDevID = nullptr;
    QLineEdit* edFunction = nullptr;
    QPushButton* btnSaveID = nullptr;
    QPushButton* btnSaveDev = nullptr;
    QPushButton* btnLoadDevID = nullptr;
    QPushButton* btnUse = nullptr;
    QPushButton* btnSetZBPara = nullptr;
    QLineEdit* edServer = nullptr;
    QPushButton* btnLink = nullptr;
    QPushButton* btnUnLink = nullptr;
    QSpinBox* spDefaultVol = nullptr;
    QPushButton* btnShowGGJMB = nullptr;
    QPushButton* btnShowRealJMB = nullptr;
    QPushButton* btnAuditor = nullptr;
    QGroupBox* gbTest = nullptr;
    QGroupBox* gbColor = nullptr;
    QWidget* plTxt = nullptr;
    QLabel* lbFn = nullptr;
    QPlainTextEdit* mmTxt = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnSaveTxt = nullptr;
    QPushButton* btnCloseTxt = nullptr;

    // Schedule panel.
    QGroupBox* gbTab = nullptr;
    QWidget* plTool = nullptr;
    QPushButton* btnOpenThis = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* Insertrcd = nullptr;
    QPushButton* btnCopyInsert = nullptr;
    QPushButton* btnDelRow = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnPast = nullptr;
    QPushButton* btnSaveTab = nullptr;
    QPushButton* btnSaveTabAs = nullptr;
    QPushButton* btnShowError = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnGGEdit = nullptr;
    QPushButton* btnCancelCtrl = nullptr;
    QPushButton* btnShowplMain = nullptr;
    QPushButton* btnUpLoadJM = nullptr;
    QPushButton* btnSHowTimePlan = nullptr;
    QLineEdit* edTabFile = nullptr;
    QLineEdit* edEditor = nullptr;
    QLineEdit* edAuditor = nullptr;
    QLabel* lbJMLength = nullptr;
    QLabel* lbHelp = nullptr;
    ScheduleGridView* sgTab = nullptr;
    QScrollBar* sbV = nullptr;
    QMenu* pmTab = nullptr;

    // Bottom panel.
    QWidget* plBottom = nullptr;
    QWidget* plError = nullptr;
    QPlainTextEdit* mmerror = nullptr;
    QPushButton* TransparentButton1 = nullptr;
    QGroupBox* gbClip = nullptr;
    QTableView* sg = nullptr;

    QLabel* lbStatus = nullptr;
    QTimer* tm = nullptr;

    // Colours, grid drawing, audition. The player refers to m_services.devices and m_clock, so
    // it is declared after them and goes first.
    EditorRights m_rights;
    GridColorPanel* m_colorPanel = nullptr;
    ScheduleGridDelegate* m_tabDelegate = nullptr;
    AuditionPanel* m_auditionPanel = nullptr;
    WallClock m_clock;
    std::unique_ptr<AuditionPlayer> m_audition;
    std::unique_ptr<SharedProgramBlock> m_ownBlock;  // unopened, when none was given
    PlayoutNotifier* m_notifier = nullptr;
    QPointer<TFrmTimePlan> m_timePlan;
};

}  // namespace kavro
