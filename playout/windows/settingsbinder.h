#pragma once
// Ties the settings window's controls to their keys in Kavro.INI: a control shows what the
// settings object holds and writes its key the moment it changes. A write that fails (read-only
// station folder, full disk) must not end the program from inside a control's slot: the control
// goes back to the value the file still holds and the failure is reported through
// writeFailed, which the window logs and shows.
//
// The controls keep no value of their own beyond what they display: refresh() shows the settings
// object's values again (after another program changed the file).
//
// Main thread only.

#include "playout/kavrosettings.h"

#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QSpinBox;
class QTimeEdit;

namespace kavro {

class SettingsBinder : public QObject {
    Q_OBJECT
public:
    explicit SettingsBinder(KavroSettings& settings, QObject* parent = nullptr);

    KavroSettings& settings() { return m_settings; }

    void bind(QAbstractButton* box, const BoolKey& key);
    void bind(QSpinBox* spin, const IntKey& key);
    void bind(QAbstractSlider* slider, const IntKey& key);
    void bind(QTimeEdit* edit, const TimeKey& key);

    // Runs one write; when it throws FileError, revert puts the control back and writeFailed is
    // emitted. Returns whether the write succeeded. For the controls whose value is not a key of
    // Kavro.INI (the autostart box, colour swatches).
    bool write(const std::function<void()>& doWrite, const std::function<void()>& revert);

    void refresh();

signals:
    void written(const QString& section, const QString& key);
    void writeFailed(const QString& message);

private:
    KavroSettings& m_settings;
    std::vector<std::function<void()>> m_refreshers;
};

}  // namespace kavro
