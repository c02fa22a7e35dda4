/*
 * Builds the dialog for choosing a programme type and its on/off action. The list is filled from
 * ProgramTypes(). Each change of row shows the description at the same index and enables the
 * action combo only for three relay types. OK stores the pair [type, action] for choice(), and Ask
 * wraps building, placing and running the dialog in one call.
 */
#include "editor/windows/tfrmseljmtype.h"

#include "common/scheduletypes.h"
#include "editor/entryedits.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavro {

// The texts are matched to ProgramTypes() by position only, so both lists must keep the same
// order. A row with no text, including -1, shows an empty description.
const QStringList& ProgramTypeDescriptions() {
    static const QStringList texts{
        QStringLiteral(
            "定时文件播出：必须指定开播时间！时间一到，立即停止所有其它节目而播放指定的音频文件。"
            "播放完毕后，一般继续播放后续的\"顺序文件播出\"或或\"顺序转播播出\"节目。如果被“插播”"
            "节目打断，插播完毕后，一般会返回原来中断处继续播出；除非被其他“定时文件播出“或”定时转"
            "播播出“节目所终止。该节目一旦播出，会清除中断节目：原来被中断的其他正常节目，不再继续"
            "播出。"),
        QStringLiteral(
            "顺序文件播出：无需指定开播时间，在其前面的“定时文件播出”或“顺序文件播出”节目结束后，"
            "自动顺序播放。播放完毕后，一般继续播放后续的“顺序文件播出”或“顺序转播播出“节目。如果"
            "被”插播“节目打断，插播完毕后，一般会返回原来中断处继续播出；除非被其他“定时文件播出”"
            "或“定时转播播出”节目所终止。该节目一旦播出，会清除中断节目。"),
        QStringLiteral(
            "定时文件插播：必须指定插播开始时间！其开播时间一到，暂停其它节目而播放指定音频文件。"
            "播完后，如果后面有“顺序文件插播”节目，则继续播放顺序文件插播，直到后面所有的顺序文件"
            "插播节目播放完毕，再返回被中断的节目继续播放。如果没有被中断的节目，系统进入空闲背景"
            "音乐播放。"),
        QStringLiteral(
            "顺序文件插播：无需指定开播时间；在前面的“定时文件插播”或“顺序文件插播”节目播放后，"
            "顺序播放该类节目。直到后面所有的顺序文件插播节目播放完毕，再返回被中断的节目继续播放。"
            "如果没有被中断的节目，系统进入空闲背景音乐播放。"),
        QStringLiteral(
            "定时转播播出：必须指定转播开启时间和转播时间长度！其功能与“定时文件播出”节目一样：其"
            "开播时间一到，强行终止其它节目而转播外来音频信号或网络电台信号。转播结束后，系统执行"
            "后面的“顺序文件播出”或“顺序转播播出”节目的播放；如果其后没有顺序文件播出节目，系统进"
            "入空闲背景音乐播放。"),
        QStringLiteral(
            "顺序转播播出：功能和顺序文件播出一样，无需指定开播时间，在其前面的正常节目结束后，自动"
            "顺序转播，由于是转播，必须指定转播时间长度。开启/关闭动作一律为先开启,转播完毕后，一般"
            "继续播放后续的“顺序文件播出”节目或其它“顺序转播播出”节目。如果被“插播”节目打断，插播"
            "完毕后，一般会返回继续转播；除非被其他“定时文件播出”或“定时转播播出”节目所终止。"),
        QStringLiteral(
            "定时转播插播：必须指定转播开启时间和转播时间长度！后面不能再跟“顺序文件插播”节目。转播"
            "结束后，如果有被中断的节目，则返回被中断的节目继续播放；如果没有，系统进入空闲背景音乐"
            "播放。"),
        QStringLiteral(
            "顺序转播插播：无需指定开播时间；与“顺序文件插播”节目作用类似。但必须填写时间长度，最少"
            "1分钟。"),
        QStringLiteral(
            "定时启动设备：必须指定动作时间！该类节目是独立控制的。其动作时间一到，立即执行相应动作"
            "，不影响其它类型节目的播放！其功能在播出程序的系统参数设置中指定！一般用来控制硬件设备"
            "动作，如电源开关、切换器切换等"),
    };
    return texts;
}

TFrmSelJmType::TFrmSelJmType(const QString& type, const QString& onOff, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TFrmSelJmType"));
    setWindowTitle(QStringLiteral("选择节目类型"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" 选择节目类型！ "), this);
    auto* g = new QVBoxLayout(group);
    g->addWidget(new QLabel(QStringLiteral("节目类型："), group));
    cbType = new QListWidget(group);
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems(ProgramTypes());
    // Makes the list tall enough to show every type without scrolling. For example, 9 types of 20
    // px rows give 184 px.
    cbType->setMinimumHeight(cbType->sizeHintForRow(0) * int(ProgramTypes().size()) + 4);
    g->addWidget(cbType);
    cbONOFF = new QComboBox(group);
    cbONOFF->setObjectName(QStringLiteral("cbONOFF"));
    cbONOFF->addItems({QStringLiteral("开启"), QStringLiteral("关闭"), QStringLiteral("开-关")});
    g->addWidget(cbONOFF);
    layout->addWidget(group);
    auto* info = new QGroupBox(QStringLiteral(" 节目类型介绍 "), this);
    auto* i = new QVBoxLayout(info);
    mmInfo = new QPlainTextEdit(info);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setReadOnly(true);
    i->addWidget(mmInfo);
    layout->addWidget(info);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确认&S"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消&C"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    for (QWidget* w : std::initializer_list<QWidget*>{cbType, cbONOFF, mmInfo, ok, cancel})
        w->setAccessibleName(w->objectName());

    // This is connected before the presets, so setCurrentRow below already updates the
    // description.
    connect(cbType, &QListWidget::currentRowChanged, this, [this] { cbTypeClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // A type not in ProgramTypes() gives -1, which leaves no row selected, so OK does nothing
    // until the user picks one.
    cbType->setCurrentRow(int(ProgramTypes().indexOf(type.trimmed())));
    // An unknown on/off text gives -1 and leaves the combo blank. TFrmSelComChl clamps the same
    // case to the first item instead.
    cbONOFF->setCurrentIndex(cbONOFF->findText(onOff.trimmed()));
    // Called explicitly because setCurrentRow(-1) on a list with no current row emits no signal,
    // and the description and combo state still need setting.
    cbTypeClick();
}

void TFrmSelJmType::cbTypeClick() {
    const int i = cbType->currentRow();
    mmInfo->setPlainText(ProgramTypeDescriptions().value(i));
    const QString type = ProgramTypes().value(i);
    // The combo is enabled only for the timed relay, sequential relay and timed relay insert
    // types. btnOkClick still reads its text when it is disabled.
    cbONOFF->setEnabled(type == kTypeTimedRelay || type == kTypeSeqRelay ||
                        type == kTypeTimedRelayInsert);
}

// With no type selected, OK is ignored and the dialog stays open.
void TFrmSelJmType::btnOkClick() {
    const int i = cbType->currentRow();
    if (i < 0)
        return;
    m_choice = QStringList{ProgramTypes().value(i), cbONOFF->currentText()};
    accept();
}

// Returns nullopt on cancel. accept() is reached only through btnOkClick, which sets the choice
// first, so an accepted dialog always has one.
std::optional<QStringList> TFrmSelJmType::Ask(QWidget* parent, const QString& type,
                                              const QString& onOff, const QPoint& place) {
    TFrmSelJmType dialog(type, onOff, parent);
    dialog.adjustSize();
    dialog.move(place);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

}  // namespace kavro
