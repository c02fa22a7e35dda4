#pragma once
// The user management window: the user table, the fields of the selected user and the buttons
// to change, add, delete, save and cancel. It shows the state of a UserManager and forwards the
// operator's actions to it. Created for each opening and shown modally.
// Main thread only.

#include "common/usermanager.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

namespace kavro {

class TFrmWorker : public QDialog {
    Q_OBJECT
public:
    TFrmWorker(const LoginSession& session, const QString& userTablePath,
               QWidget* parent = nullptr);

    const UserManager& manager() const { return m_manager; }

    // Asks OK / Cancel; a modal message box unless replaced (tests replace it).
    std::function<bool(const QString& title, const QString& text)> askConfirm;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void sgWorkerClick();
    void btnMendClick();
    void btnAddClick();
    void btnDelClick();
    void btnYesClick();
    void btnNoClick();
    void btnExitClick();
    void cbManagerChange(int index);
    void edNameChange(const QString& text);
    void edPassChange(const QString& text);
    void chkPassClickCheck(QListWidgetItem* item);

private:
    // Puts the manager's state on screen.
    void refresh();

    UserManager m_manager;
    bool m_refreshing = false;

    QGroupBox* groupBox = nullptr;
    QTableWidget* sgWorker = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edPass = nullptr;
    QComboBox* cbManager = nullptr;
    QListWidget* chkPass = nullptr;
    QLabel* lbPass = nullptr;
    QPushButton* btnMend = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    QPushButton* btnExit = nullptr;
};

}  // namespace kavro
