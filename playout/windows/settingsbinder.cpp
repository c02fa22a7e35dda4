/*
 * Ties each control to one settings key through a display closure. The closure runs once at bind
 * time, is kept for refresh(), and is reused as the revert action when a write fails. Every user
 * change goes through write(), which catches FileError, reverts the control and emits writeFailed.
 * On success, written is emitted with the key's section and name.
 */
#include "playout/windows/settingsbinder.h"

#include "common/fileerror.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>

namespace kavro {

namespace {
// The value is wrapped into one day: 90000 seconds shows as 01:00:00.
QTime timeOfSeconds(int s) {
    return QTime(0, 0).addSecs(s % (24 * 3600));
}
}  // namespace

SettingsBinder::SettingsBinder(KavroSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {}

// Only FileError is caught. Any other exception thrown by doWrite passes straight through without
// a revert.
bool SettingsBinder::write(const std::function<void()>& doWrite,
                           const std::function<void()>& revert) {
    try {
        doWrite();
        return true;
    } catch (const FileError& e) {
        revert();
        emit writeFailed(QStringLiteral("参数保存失败:") + e.message());
        return false;
    }
}

void SettingsBinder::bind(QAbstractButton* box, const BoolKey& key) {
    auto show = [this, box, key] {
        // Blocking the box's signals keeps setChecked from firing toggled, which would otherwise
        // write the same value straight back to the file.
        const QSignalBlocker block(box);
        box->setChecked(m_settings.get(key));
    };
    show();
    m_refreshers.push_back(show);
    // show is captured by value. A failed write therefore re-reads the settings object, which
    // still holds the old value, and puts the box back to it.
    connect(box, &QAbstractButton::toggled, this, [this, key, show](bool on) {
        if (write([&] { m_settings.set(key, on); }, show))
            emit written(QString::fromLatin1(key.section), QString::fromLatin1(key.key));
    });
}

void SettingsBinder::bind(QSpinBox* spin, const IntKey& key) {
    // The range is applied before the first show(), so a stored value is clamped to the key's own
    // limits when it is displayed.
    spin->setRange(key.min, key.max);
    // Typing "120" writes once, not 1, 12 and 120.
    spin->setKeyboardTracking(false);
    auto show = [this, spin, key] {
        const QSignalBlocker block(spin);
        spin->setValue(m_settings.get(key));
    };
    show();
    m_refreshers.push_back(show);
    connect(spin, &QSpinBox::valueChanged, this, [this, key, show](int v) {
        if (write([&] { m_settings.set(key, v); }, show))
            emit written(QString::fromLatin1(key.section), QString::fromLatin1(key.key));
    });
}

// Keyboard tracking does not apply to sliders, so every drag step that changes the value is
// written.
void SettingsBinder::bind(QAbstractSlider* slider, const IntKey& key) {
    slider->setRange(key.min, key.max);
    auto show = [this, slider, key] {
        const QSignalBlocker block(slider);
        slider->setValue(m_settings.get(key));
    };
    show();
    m_refreshers.push_back(show);
    connect(slider, &QAbstractSlider::valueChanged, this, [this, key, show](int v) {
        if (write([&] { m_settings.set(key, v); }, show))
            emit written(QString::fromLatin1(key.section), QString::fromLatin1(key.key));
    });
}

void SettingsBinder::bind(QTimeEdit* edit, const TimeKey& key) {
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setKeyboardTracking(false);
    auto show = [this, edit, key] {
        const QSignalBlocker block(edit);
        edit->setTime(timeOfSeconds(m_settings.get(key)));
    };
    show();
    m_refreshers.push_back(show);
    connect(edit, &QTimeEdit::timeChanged, this, [this, key, show](const QTime& t) {
        // The time is stored as whole seconds since midnight, and any milliseconds are dropped.
        if (write([&] { m_settings.set(key, t.msecsSinceStartOfDay() / 1000); }, show))
            emit written(QString::fromLatin1(key.section), QString::fromLatin1(key.key));
    });
}

// The closures run in bind order. Each one blocks its own control's signals, so refreshing never
// writes anything.
void SettingsBinder::refresh() {
    for (const auto& f : m_refreshers)
        f();
}

}  // namespace kavro
