#pragma once
// The page "DJ直播区" of the playout window: the live list with its player, cover and comment,
// the effects list with its player, and the overlay on the current or the checked channels.
// What happens is LiveAssist's; the page shows it and forwards the presenter's actions. The
// countdowns follow the scheduler's 333 ms tick.
//
// Main thread only.

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableView;

namespace kavro {

class GridTableModel;
class LiveAssist;
class LiveList;
class LivePlayer;
class PlayoutEngine;

class LiveAssistPage : public QWidget {
    Q_OBJECT
public:
    // currentChannel gives the channel (1..8) selected in the main window.
    LiveAssistPage(PlayoutEngine& engine, std::function<int()> currentChannel,
                   QWidget* parent = nullptr);

    LiveAssist& live() { return *m_live; }
    // Fills the device choices ("(00)name" ...) and reopens what the settings name.
    void restore();
    // The countdown bars and position bar of the two players.
    void refreshCountdowns();

    // Live list and player.
    QTableView* sgManu;
    QLineEdit* edManuFile;
    QPushButton* btnOpenManuTab;
    QPushButton* btnSaveManuFile;
    QPushButton* btnSaveAsManuFile;
    QPushButton* btnOpenMP3;
    QMenu* ppManu;
    QPushButton* btnPlayManu;
    QPushButton* btnPauseManu;
    QPushButton* btnStopManu;
    QPushButton* btnPlayOut;
    QPushButton* btnChangeSoundCard;
    QComboBox* cbManuDevID;
    QCheckBox* chkManu;
    QCheckBox* chkShowMP3Pic;
    QProgressBar* pbManu;
    QSlider* VolManu;
    QProgressBar* pbInverse;
    QLabel* imgCover;
    QPlainTextEdit* mmComm;
    // Effects list and player.
    QTableView* sgAudio;
    QLineEdit* edAudioFile;
    QPushButton* btnOpenAudioFile;
    QPushButton* btnSaveAudioFile;
    QPushButton* btnSaveAsAudioFile;
    QPushButton* btnOpenMusic;
    QMenu* ppAudio;
    QPushButton* btnPlayAudio;
    QPushButton* btnPauseAudio;
    QPushButton* btnStopAudio;
    QPushButton* btnChangeSoundCard2;
    QComboBox* cbAudioDevID;
    QSlider* VolAudio;
    QProgressBar* pbInverse2;
    // Overlay.
    QPushButton* btnAppendMixerChl;
    QLabel* plFileName;
    QPushButton* btnSendOut;
    QPushButton* btnStopADD;
    QCheckBox* chkAppendLoop;
    QSlider* TrackBarVolAdd;
    QSlider* TrackBarBanAdd;
    QRadioButton* rdAChl;
    QRadioButton* rdChkChl;
    QListWidget* chkChl;

    // The actions, callable without dialogs (the dialogs only choose the paths).
    void openList(LiveList& list, const QString& path);
    void addFiles(LiveList& list, const QStringList& files);
    void showRow(int row);
    void sendOut();
    void stopOverlay();

private:
    QWidget* buildLivePart();
    QWidget* buildEffectsPart();
    QWidget* buildOverlayPart();
    void connectList(LiveList& list);
    void connectPlayer(LivePlayer& player, QTableView* view, QComboBox* devices, QSlider* volume,
                       QPushButton* play, QPushButton* pause, QPushButton* stop,
                       QPushButton* change);
    void refreshList(LiveList& list);
    void saveList(LiveList& list, bool asNew);
    QList<int> overlayTargets() const;
    void overlayVolumeChanged(int value);
    void overlayPanChanged(int value);
    void report(const QString& message);
    bool eventFilter(QObject* watched, QEvent* event) override;

    PlayoutEngine& m_engine;
    std::function<int()> m_currentChannel;
    LiveAssist* m_live;
    GridTableModel* m_manuModel;
    GridTableModel* m_audioModel;
    bool m_showingOverlayValues = false;
};

}  // namespace kavro
