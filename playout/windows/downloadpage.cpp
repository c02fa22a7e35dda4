/*
 * Builds the download page. Checkboxes and time edits are bound to settings keys through the
 * SettingsBinder, an eight-channel checklist is written through the binder by hand, and the
 * buttons and the log are wired to the DownloadScheduler. The checklist has no binding of its own.
 * refresh reads the stored choice into it with signals blocked, and each itemChanged from the
 * operator goes to channelChanged, which writes that one channel. Without a scheduler the page
 * still edits settings, but its buttons stay disabled and nothing is connected to them.
 */
#include "playout/windows/downloadpage.h"

#include "common/windows/namedcontrol.h"
#include "playout/downloadscheduler.h"
#include "playout/downloadsettings.h"
#include "playout/windows/settingsbinder.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Every download time edit carries the same tooltip and shows hours, minutes and seconds.
QTimeEdit* TimeEdit(QWidget* parent, const QString& name, const QString& accessible) {
    auto* e = Named(new QTimeEdit(parent), name, accessible,
                    QStringLiteral("各下载时间最好相隔3个小时以上，避免冲突"));
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return e;
}

}  // namespace

DownloadPage::DownloadPage(SettingsBinder& binder, DownloadScheduler* scheduler, QWidget* parent)
    : QWidget(parent), m_binder(binder), m_scheduler(scheduler) {
    setObjectName(QStringLiteral("tsDown"));
    setAccessibleName(QStringLiteral("节目下载"));
    auto* grid = new QGridLayout;

    chkEanbleFTP = Named(new QCheckBox(QStringLiteral("启用节目及广告下载"), this),
                         QStringLiteral("chkEanbleFTP"), QStringLiteral("启用节目及广告下载"));
    chkAutoDownToday =
        Named(new QCheckBox(QStringLiteral("自动下载今日节目及广告的时间"), this),
              QStringLiteral("chkAutoDownToday"), QStringLiteral("自动下载今日节目及广告的时间"));
    edTodayTime = TimeEdit(this, QStringLiteral("edTodayTime"), QStringLiteral("今日下载时间"));
    chkAutoDownTomorrow = Named(new QCheckBox(QStringLiteral("自动下载明日节目及广告的时间"), this),
                                QStringLiteral("chkAutoDownTomorrow"),
                                QStringLiteral("自动下载明日节目及广告的时间"));
    edTomorrowTime1 =
        TimeEdit(this, QStringLiteral("edTomorrowTime1"), QStringLiteral("明日下载时间1"));
    edTomorrowTime2 =
        TimeEdit(this, QStringLiteral("edTomorrowTime2"), QStringLiteral("明日下载时间2"));
    chkOverExit =
        Named(new QCheckBox(QStringLiteral("结束后关闭"), this), QStringLiteral("chkOverExit"),
              QStringLiteral("结束后关闭"), QStringLiteral("自动下载完毕后，结束下载程序"));
    chkRestartDownloader =
        Named(new QCheckBox(QStringLiteral("重启下载程序"), this),
              QStringLiteral("chkRestartDownloader"), QStringLiteral("重启下载程序"),
              QStringLiteral("下载节目前重新启动下载程序，防止下载程序死机"));
    grid->addWidget(chkEanbleFTP, 0, 0, 1, 3);
    grid->addWidget(chkAutoDownToday, 1, 0);
    grid->addWidget(edTodayTime, 1, 1);
    grid->addWidget(chkAutoDownTomorrow, 2, 0);
    grid->addWidget(edTomorrowTime1, 2, 1);
    grid->addWidget(edTomorrowTime2, 2, 2);
    grid->addWidget(chkOverExit, 3, 0);
    grid->addWidget(chkRestartDownloader, 3, 1);

    chkDownChl =
        Named(new QListWidget(this), QStringLiteral("chkDownChl"), QStringLiteral("下载频道"));
    // Channels 1 to 8 are rows 0 to 7, each captioned with two digits: channel 3 reads "03频道".
    for (int n = 1; n <= 8; ++n) {
        auto* item = new QListWidgetItem(QStringLiteral("%1频道").arg(n, 2, 10, QLatin1Char('0')),
                                         chkDownChl);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The list is filled before itemChanged is connected, and refresh blocks signals while it
    // fills, so loading the stored choice writes nothing back.
    refresh();
    connect(chkDownChl, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { channelChanged(chkDownChl->row(item)); });

    btnDownToday =
        Named(new QPushButton(QStringLiteral("下载今日节目"), this), QStringLiteral("btnDownToday"),
              QStringLiteral("下载今日节目"), QStringLiteral("手动下载今日节目"));
    btnDownTomorrow = Named(new QPushButton(QStringLiteral("下载明日节目"), this),
                            QStringLiteral("btnDownTomorrow"), QStringLiteral("下载明日节目"),
                            QStringLiteral("手动下载明日节目"));
    btnEndDownloader =
        Named(new QPushButton(QStringLiteral("X"), this), QStringLiteral("btnEndDownloader"),
              QStringLiteral("强行结束下载程序"), QStringLiteral("强行结束下载程序"));
    lbTime = Named(new QLabel(this), QStringLiteral("lbTime"), QStringLiteral("当前时间"));
    mmState = Named(new QPlainTextEdit(this), QStringLiteral("mmState"), QStringLiteral("下载状态"),
                    QStringLiteral("双击清除"));
    mmState->setReadOnly(true);
    // A plain text edit receives mouse events on its viewport, so the filter goes there to catch
    // the double click that empties the log.
    mmState->viewport()->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDownToday);
    buttons->addWidget(btnDownTomorrow);
    buttons->addWidget(btnEndDownloader);
    buttons->addStretch();
    buttons->addWidget(lbTime);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(chkDownChl);
    v->addLayout(buttons);
    v->addWidget(mmState, 1);

    // The channel list is not bound here; refresh and channelChanged read and write it instead.
    binder.bind(chkEanbleFTP, keys::chkEanbleFTP);
    binder.bind(chkAutoDownToday, keys::chkAutoDownToday);
    binder.bind(edTodayTime, keys::edTodayTime);
    binder.bind(chkAutoDownTomorrow, keys::chkAutoDownTomorrow);
    binder.bind(edTomorrowTime1, keys::edTomorrowTime1);
    binder.bind(edTomorrowTime2, keys::edTomorrowTime2);
    binder.bind(chkOverExit, keys::chkOverExit);
    binder.bind(chkRestartDownloader, keys::chkRestartDownloader);

    // Nothing below runs when scheduler is null, so the early return leaves the buttons disabled
    // and unconnected.
    const bool live = scheduler != nullptr;
    btnDownToday->setEnabled(live);
    btnDownTomorrow->setEnabled(live);
    btnEndDownloader->setEnabled(live);
    if (!live)
        return;
    // Toggling the master checkbox also makes the scheduler apply the setting. Because scheduler
    // is the context object, Qt drops these connections if the scheduler is destroyed first.
    connect(chkEanbleFTP, &QCheckBox::toggled, scheduler,
            [scheduler] { scheduler->applyEnabled(); });
    connect(btnDownToday, &QPushButton::clicked, scheduler, &DownloadScheduler::btnDownTodayClick);
    connect(btnDownTomorrow, &QPushButton::clicked, scheduler,
            &DownloadScheduler::btnDownTomorrowClick);
    connect(btnEndDownloader, &QPushButton::clicked, scheduler,
            &DownloadScheduler::btnEndDownloaderClick);
    // The scheduler's messages go to the log, and its time text goes straight to lbTime.
    connect(scheduler, &DownloadScheduler::message, this, &DownloadPage::appendState);
    connect(scheduler, &DownloadScheduler::timeShown, lbTime, &QLabel::setText);
}

void DownloadPage::appendState(const QString& line) {
    // With kMaxStateLines lines already shown, the next line clears the log and starts a fresh one
    // holding that single line.
    if (mmState->document()->blockCount() >= kMaxStateLines)
        mmState->clear();
    mmState->appendPlainText(line);
}

void DownloadPage::refresh() {
    // The blocker stops setCheckState from emitting itemChanged, which would otherwise send each
    // channel back through channelChanged and write it.
    const QSignalBlocker b(chkDownChl);
    for (int n = 1; n <= 8; ++n) {
        chkDownChl->item(n - 1)->setCheckState(
            IsDownloadChannelChosen(m_binder.settings(), n) ? Qt::Checked : Qt::Unchecked);
    }
}

void DownloadPage::channelChanged(int row) {
    // When itemChanged fires, the row's check state already holds the new choice.
    const bool on = chkDownChl->item(row)->checkState() == Qt::Checked;
    // The change goes through the binder's write. The second callable reloads the list from the
    // stored settings.
    m_binder.write([&] { ChooseDownloadChannel(m_binder.settings(), row + 1, on); },
                   [&] { refresh(); });
}

bool DownloadPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mmState->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        mmState->clear();
        // Returning true consumes the double click, so the viewport does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DownloadPage::showEvent(QShowEvent* event) {
    // The stored channel choice is read again each time the page is shown, before the base handler
    // runs.
    refresh();
    QWidget::showEvent(event);
}

}  // namespace kavro
