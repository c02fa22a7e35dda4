#pragma once
// The start-up progress window: a progress bar over the eight channels and the list of the
// start-up steps as they happen. Main thread only.

#include <QDialog>

class QPlainTextEdit;
class QProgressBar;

namespace kavro {

class TFrmPB : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPB(QWidget* parent = nullptr);

    QProgressBar* PB;
    QPlainTextEdit* mm;

    void addLine(const QString& line);
    void setProgress(int channel);
};

}  // namespace kavro
