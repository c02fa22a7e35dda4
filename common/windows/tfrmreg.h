#pragma once
// The login window every program shows modally: a name list, a masked password field with an
// on-screen digit pad, confirm / clear / end buttons. It shows the state of a LoginChecker and
// forwards the presses to it; it cannot be closed until someone has logged in.
//
// exec() returns Accepted after a login, Rejected when the program must end (the confirm presses
// of this showing are used up, or "结束" was pressed): the host then ends the program.
// Main thread only.

#include "common/loginchecker.h"

#include <QDialog>
#include <QPoint>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavro {

class TFrmReg : public QDialog {
    Q_OBJECT
public:
    TFrmReg(LoginSession& session, LoginFiles files, LoginVariant variant = LoginVariant::Standard,
            QWidget* parent = nullptr);

    // The end button is off unless the host enables it (the statistics program does).
    void setShutDownEnabled(bool enabled);
    // True after exec() returned because the program must end.
    bool endRequested() const { return m_endRequested; }
    const LoginChecker& checker() const { return m_checker; }

    // Shows a message to the operator; a modal message box unless replaced (tests replace it).
    std::function<void(const QString&)> showMessage;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void btnSureClick();
    void btnClearClick();
    void btnSHutDownClick();
    void TransparentButtonClick();

private:
    void endProgram();

    LoginChecker m_checker;
    bool m_endRequested = false;
    QPoint m_dragOffset;
    bool m_dragging = false;

    QLabel* Label1 = nullptr;
    QLabel* lbProblem = nullptr;
    QComboBox* edName = nullptr;
    QLineEdit* edPass = nullptr;
    std::array<QPushButton*, 10> TransparentButton{};  // TransparentButton1 .. 10
    QPushButton* btnSure = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnSHutDown = nullptr;
};

}  // namespace kavro
