/*
 * Builds the frameless, always-on-top login dialog and drives a LoginChecker, which holds the
 * login rules. Each showing by the program calls begin() and fills the name list, headline and
 * problem line from the checker. Confirm hands name and password to confirm(), whose result either
 * accepts the dialog, updates the headline, or ends the program. Esc, the close box and reject()
 * are refused until the checker reports a login or an end was requested. The digit pad appends to
 * the password, Enter moves from name to password to confirm, and the left button drags the
 * window.
 */
#include "common/windows/tfrmreg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

namespace kavro {

TFrmReg::TFrmReg(LoginSession& session, LoginFiles files, LoginVariant variant, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_checker(session, std::move(files), variant) {
    setObjectName(QStringLiteral("TFrmReg"));
    setWindowTitle(QStringLiteral("操作人员登录"));
    setModal(true);

    showMessage = [this](const QString& text) {
        QMessageBox::information(this, windowTitle(), text);
    };

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);

    Label1 = new QLabel(kLoginHeadline, frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont headlineFont = Label1->font();
    headlineFont.setPointSize(headlineFont.pointSize() + 6);
    headlineFont.setBold(true);
    Label1->setFont(headlineFont);
    layout->addWidget(Label1);

    // Trouble with the user table or the settings that does not stop a login.
    lbProblem = new QLabel(frame);
    lbProblem->setObjectName(QStringLiteral("lbProblem"));
    lbProblem->setWordWrap(true);
    lbProblem->setStyleSheet(QStringLiteral("color: red"));
    lbProblem->hide();
    layout->addWidget(lbProblem);

    auto* fields = new QGridLayout;
    edName = new QComboBox(frame);
    edName->setObjectName(QStringLiteral("edName"));
    // Only the Tallyra variant lets a name be typed; the others choose from the list.
    edName->setEditable(variant == LoginVariant::Tallyra);
    edName->setMinimumWidth(160);
    edPass = new QLineEdit(frame);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setEchoMode(QLineEdit::Password);
    // The length limit is taken from the checker rather than a fixed constant.
    edPass->setMaxLength(m_checker.passwordMaxLength());
    fields->addWidget(new QLabel(QStringLiteral("姓名"), frame), 0, 0);
    fields->addWidget(edName, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("密码"), frame), 1, 0);
    fields->addWidget(edPass, 1, 1);
    layout->addLayout(fields);

    // Phone-style pad: 1..9 in three rows, 0 below; TransparentButton10 carries "0".
    auto* pad = new QGridLayout;
    for (int i = 0; i < 10; ++i) {
        // i = 0..8 gives digits 1..9 and i = 9 gives 0; e.g. digit 5 goes to row (5-1)/3 = 1,
        // column (5-1)%3 = 1, the centre of the pad.
        const int digit = (i + 1) % 10;
        auto* b = new QPushButton(QString::number(digit), frame);
        b->setObjectName(QStringLiteral("TransparentButton%1").arg(i + 1));
        // Without focus a pad press leaves focus in the password field, so Enter still confirms
        // afterwards.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setFlat(true);
        b->setMinimumSize(48, 36);
        connect(b, &QPushButton::clicked, this, &TFrmReg::TransparentButtonClick);
        TransparentButton[i] = b;
        if (digit == 0) {
            pad->addWidget(b, 3, 1);
        } else {
            pad->addWidget(b, (digit - 1) / 3, (digit - 1) % 3);
        }
    }
    layout->addLayout(pad);

    auto* buttons = new QHBoxLayout;
    btnSure = new QPushButton(QStringLiteral("确认"), frame);
    btnSure->setObjectName(QStringLiteral("btnSure"));
    btnClear = new QPushButton(QStringLiteral("清除"), frame);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnSHutDown = new QPushButton(QStringLiteral("结束"), frame);
    btnSHutDown->setObjectName(QStringLiteral("btnSHutDown"));
    btnSHutDown->setEnabled(false);
    for (QPushButton* b : {btnSure, btnClear, btnSHutDown}) {
        // Enter belongs to the fields (name -> password -> confirm), never to a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(btnSure, &QPushButton::clicked, this, &TFrmReg::btnSureClick);
    connect(btnClear, &QPushButton::clicked, this, &TFrmReg::btnClearClick);
    connect(btnSHutDown, &QPushButton::clicked, this, &TFrmReg::btnSHutDownClick);

    // An editable combo delivers keys to its own line edit, so that edit needs the filter as well
    // as the combo.
    edName->installEventFilter(this);
    if (edName->lineEdit())
        edName->lineEdit()->installEventFilter(this);
    edPass->installEventFilter(this);
}

void TFrmReg::setShutDownEnabled(bool enabled) {
    btnSHutDown->setEnabled(enabled);
}

void TFrmReg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system; only a show made by the program clears the
    // end flag and restarts the checker.
    if (event->spontaneous())
        return;  // back from minimised: not a new showing
    m_endRequested = false;
    // begin() runs before the headline, problem, names and preselection are read, so all of them
    // reflect this showing.
    m_checker.begin();
    Label1->setText(m_checker.headline());
    lbProblem->setText(m_checker.problem());
    lbProblem->setVisible(!m_checker.problem().isEmpty());
    // Cleared first so the names of an earlier showing are not added a second time.
    edName->clear();
    edName->addItems(m_checker.names());
    edName->setCurrentIndex(m_checker.preselectedIndex());
    // A password left from an earlier showing (the factory code included) must not unlock a
    // locked screen for whoever presses confirm next.
    edPass->clear();
    edPass->setFocus();
}

void TFrmReg::btnSureClick() {
    const auto result = m_checker.confirm(edName->currentText(), edPass->text());
    // The problem line is refreshed after every confirm, so a message appears or disappears at
    // once whatever the result.
    lbProblem->setText(m_checker.problem());
    lbProblem->setVisible(!m_checker.problem().isEmpty());
    switch (result) {
        case LoginChecker::Result::LoggedIn:
            // Name and password are emptied before accept(), so nothing typed is left for the next
            // showing.
            edName->setCurrentIndex(-1);
            edName->clearEditText();
            edPass->clear();
            accept();
            return;
        case LoginChecker::Result::Refused:
            Label1->setText(m_checker.headline());
            return;
        case LoginChecker::Result::ExitProgram:
            Label1->setText(m_checker.headline());
            // The message is shown first, then endProgram() closes the dialog with Rejected.
            showMessage(kLoginExitText);
            endProgram();
            return;
    }
}

void TFrmReg::btnClearClick() {
    edPass->clear();
}

void TFrmReg::btnSHutDownClick() {
    endProgram();
}

void TFrmReg::TransparentButtonClick() {
    auto* button = qobject_cast<QPushButton*>(sender());
    // Only a connected pad button is a sender here; a call without one does nothing.
    if (!button)
        return;
    // setText keeps the field's length limit.
    edPass->setText(edPass->text() + button->text());
}

void TFrmReg::endProgram() {
    // The flag is what endRequested() reports to the host and what lets reject() and closeEvent()
    // pass; done(Rejected) closes directly, without going through the overridden reject().
    m_endRequested = true;
    QDialog::done(QDialog::Rejected);
}

void TFrmReg::reject() {
    // Esc and every other way of closing end here.
    if (m_checker.loggedIn() || m_endRequested) {
        QDialog::reject();
        return;
    }
    showMessage(kLoginCloseRefusedText);
}

void TFrmReg::closeEvent(QCloseEvent* event) {
    if (m_checker.loggedIn() || m_endRequested) {
        QDialog::closeEvent(event);
        return;
    }
    // ignore() keeps the window open when the close comes from the window system, e.g. Alt+F4.
    event->ignore();
    showMessage(kLoginCloseRefusedText);
}

void TFrmReg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The offset between the press point and the window's top-left keeps that point under the
        // cursor while the window moves.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void TFrmReg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
    } else {
        m_dragging = false;
    }
    QDialog::mouseMoveEvent(event);
}

bool TFrmReg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad's Enter are handled.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edPass) {
                btnSure->click();
                // Returning true consumes the key, so Enter reaches no button or default dialog
                // handling.
                return true;
            }
            if (watched == edName || watched == edName->lineEdit()) {
                edPass->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kavro
