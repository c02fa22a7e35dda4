/*
 * Builds the relay parameter dialog over a RelayParaEditor it does not own. Each list and the
 * slider write their choice into the editor as the user changes them. FormShow runs on every show
 * and refills the widgets with signals blocked, so the refill writes nothing back. A 50 ms timer
 * keeps the position label current, and done stops the test relay on every way out.
 */
#include "editor/windows/tfrmzbpara.h"

#include "common/windows/namedcontrol.h"
#include "editor/relayparaeditor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace {
QListWidget* listIn(QVBoxLayout* layout, QWidget* parent, const QString& name,
                    const QString& caption) {
    auto* box = new QGroupBox(caption, parent);
    auto* v = new QVBoxLayout(box);
    auto* list = Named(new QListWidget(box), name, name);
    v->addWidget(list);
    layout->addWidget(box);
    return list;
}

// Signals are blocked so the clear and refill do not reach the currentRowChanged handlers and push
// a row into the editor; an index outside items selects nothing.
void fill(QListWidget* list, const QStringList& items, int current) {
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(items);
    list->setCurrentRow(current >= 0 && current < items.size() ? current : -1);
}
}  // namespace

TFrmZBPara::TFrmZBPara(RelayParaEditor& editor, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmZBPara"));
    setWindowTitle(QStringLiteral("音频转播参数设置"));
    setAccessibleName(windowTitle());

    auto* layout = new QVBoxLayout(this);
    AudioCapFilters = listIn(layout, this, QStringLiteral("AudioCapFilters"),
                             QStringLiteral(" 选择音频输入设备 "));
    AudioFormats =
        listIn(layout, this, QStringLiteral("AudioFormats"), QStringLiteral(" 选择输出音频格式 "));
    AudioOutFilters = listIn(layout, this, QStringLiteral("AudioOutFilters"),
                             QStringLiteral(" 选择音频输出设备 "));

    tbVol =
        Named(new QSlider(Qt::Horizontal, this), QStringLiteral("tbVol"), QStringLiteral("tbVol"));
    // The 7000 start value is replaced by the editor's volume in FormShow before the dialog
    // appears.
    tbVol->setRange(0, 10000);
    tbVol->setValue(7000);
    layout->addWidget(tbVol);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        const QString text = QString::fromUtf8(caption);
        auto* b = Named(new QPushButton(text, this), QString::fromUtf8(name), text);
        // With autoDefault off, Enter does not press the focused button, such as 转播测试.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnTest = button("btnTest", "转播测试");
    btnPause = button("btnPause", "暂停转播");
    btnStop = button("btnStop", "停止转播");
    btnOK = button("btnOK", "确认返回");
    btnCancel = button("btnCancel", "取消返回");
    layout->addLayout(buttons);
    lbTime = Named(new QLabel(this), QStringLiteral("lbTime"), QStringLiteral("lbTime"));
    lbHint = Named(new QLabel(this), QStringLiteral("lbHint"), QStringLiteral("转播测试结果"));
    lbHint->setWordWrap(true);
    layout->addWidget(lbTime);
    layout->addWidget(lbHint);

    connect(AudioCapFilters, &QListWidget::currentRowChanged, this, [this](int row) {
        // A cleared list reports row -1, which is ignored. A new device refills the formats, whose
        // list and index are read back from the editor after SetCaptureDevice.
        if (row < 0)
            return;
        m_editor.SetCaptureDevice(row);
        fillFormats();
    });
    connect(AudioFormats, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_editor.SetFormatIndex(row);
    });
    connect(AudioOutFilters, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_editor.SetRenderer(row);
    });
    connect(tbVol, &QSlider::valueChanged, this, [this](int v) { m_editor.SetVolume(v); });
    connect(btnTest, &QPushButton::clicked, this, [this] {
        // A started test clears the hint, and a failed one shows the editor's LastError.
        lbHint->setText(m_editor.btnTestClick() ? QString() : m_editor.LastError());
        showTime();
    });
    connect(btnPause, &QPushButton::clicked, this, [this] { m_editor.btnPauseClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] {
        m_editor.btnStopClick();
        showTime();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_timer, &QTimer::timeout, this, &TFrmZBPara::showTime);
    // Every 50 ms the position label is redrawn.
    m_timer->start(50);
}

void TFrmZBPara::FormShow() {
    // Capture devices are filled before formats, in the same order as the handler that refills
    // formats after a device change.
    fill(AudioCapFilters, m_editor.CaptureDevices(), m_editor.CaptureIndex());
    fillFormats();
    fill(AudioOutFilters, m_editor.Renderers(), m_editor.RendererIndex());
    // Blocked so that setting the slider does not call SetVolume with the value just read.
    const QSignalBlocker block(tbVol);
    tbVol->setValue(m_editor.Volume());
    lbHint->clear();
}

void TFrmZBPara::fillFormats() {
    fill(AudioFormats, m_editor.Formats(), m_editor.FormatIndex());
}

void TFrmZBPara::showTime() {
    // Blank while stopped; otherwise the editor's PositionMs is formatted by PositionText.
    lbTime->setText(m_editor.State() == csStopped
                        ? QString()
                        : RelayParaEditor::PositionText(m_editor.PositionMs()));
}

void TFrmZBPara::showEvent(QShowEvent* event) {
    // Refilled on every show, so a dialog shown again reflects whatever the editor was loaded with
    // since the last showing.
    FormShow();
    QDialog::showEvent(event);
}

void TFrmZBPara::done(int result) {
    // accept and reject both end in done, so stopping here covers 确认返回, 取消返回 and closing by
    // Escape.
    m_editor.btnStopClick();
    QDialog::done(result);
}

}  // namespace kavro
