#pragma once
// "音频转播参数设置": the dialog in which the editor chooses a channel's relay capture source,
// its format, the output device and the volume, and tries the relay out before it is stored.
// The choices live in RelayParaEditor; this window shows them and forwards the clicks.
//
// Main thread only.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;

namespace kavro {

class RelayParaEditor;

class TFrmZBPara : public QDialog {
    Q_OBJECT
public:
    // The editor outlives the dialog; it is loaded with the row's setting before showing.
    explicit TFrmZBPara(RelayParaEditor& editor, QWidget* parent = nullptr);

    // Fills the three lists and the volume from the editor, selecting the current entries
    // that are in range.
    void FormShow();
    // Closing, with or without acceptance, always ends the test relay.
    void done(int result) override;

    QListWidget* AudioCapFilters;
    QListWidget* AudioFormats;
    QListWidget* AudioOutFilters;
    QSlider* tbVol;
    QPushButton* btnTest;
    QPushButton* btnPause;
    QPushButton* btnStop;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* lbTime;
    QLabel* lbHint;  // why a test relay did not start

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillFormats();
    void showTime();

    RelayParaEditor& m_editor;
    QTimer* m_timer;
};

}  // namespace kavro
