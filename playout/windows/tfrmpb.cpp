/*
 * Builds the frameless start-up progress window: a caption, a progress bar counted in channels,
 * and a read-only text list. addLine appends one line to the list and setProgress moves the bar.
 */
#include "playout/windows/tfrmpb.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kavro {

TFrmPB::TFrmPB(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("FrmPB"));
    setWindowTitle(QStringLiteral("正在准备频道"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("正在准备频道"), this);
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    // The range has one step per channel. For example, setProgress(3) shows "3 / 正在准备频道，请等待......"
    // because %v in the format below is the bar's value.
    PB->setRange(0, 8);
    PB->setValue(0);
    PB->setFormat(QStringLiteral("%v / 正在准备频道，请等待......"));
    mm = new QPlainTextEdit(this);
    mm->setObjectName(QStringLiteral("mm"));
    mm->setReadOnly(true);
    layout->addWidget(caption);
    layout->addWidget(PB);
    layout->addWidget(mm);
    resize(520, 320);
}

void TFrmPB::addLine(const QString& line) {
    mm->appendPlainText(line);
}

void TFrmPB::setProgress(int channel) {
    PB->setValue(channel);
}

}  // namespace kavro
