/*
 * Starts the editor program. It first claims the single-editor flag in the shared program block.
 * It then builds the output-device and relay-input lists from the station's INI settings and hands
 * them, with the block and a login session, to the main window. Last it runs the window's start
 * steps, the login and the event loop. A start that cannot go on prints a message on standard
 * error and returns its own exit status: 2 for a second editor, 3 for an unopenable block, 4 for
 * no output device. A failure to list devices or inputs is only printed, and start-up goes on with
 * empty lists.
 */
#include "editor/windows/editorstart.h"

#include "audio/audioerrors.h"
#include "common/stationpaths.h"
#include "common/usertable.h"
#include "editor/windows/editorinstance.h"
#include "editor/windows/tfrmedit.h"
#include "playout/kavroruntime.h"
#include "playout/kavrosettings.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace kavro {

namespace {
// Used for every start-up failure, before or instead of the window, so the message goes out in the
// local 8-bit encoding.
void printErr(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

TAudioDeviceList EditorDevices(const QString& stationDir, QString* error) {
    const KavroSettings settings(StationFile(stationDir, QStringLiteral("Kavro.INI")));
    const int count = settings.VirtualDevices();
    try {
        // The device count picks the list. VirtualDevices=3 gives three virtual devices; 0 or less
        // gives the system's outputs.
        return count > 0 ? VirtualStationDevices(count, QString())
                         : TAudioDeviceList::WithSystemDevices();
    } catch (const EAbort& e) {
        *error = QString::fromUtf8(e.what());
        return {};
    }
}

TAudioInputList EditorInputs(const QString& stationDir, QString* error) {
    const KavroSettings settings(StationFile(stationDir, QStringLiteral("Kavro.INI")));
    // As the playout lists them: with virtual outputs only the virtual inputs, numbered from 0.
    QStringList inputs = TAudioInputList::SplitList(settings.VirtualInputs());
    // Relative wavin: sources are made absolute against the station folder. mid(6) drops the
    // six-character prefix, which is matched in any case and written back in lower case. An
    // already absolute path stays as it is.
    for (QString& i : inputs)
        if (i.startsWith(QLatin1String("wavin:"), Qt::CaseInsensitive))
            i = QStringLiteral("wavin:") + QDir(stationDir).absoluteFilePath(i.mid(6));
    try {
        // Same VirtualDevices test as EditorDevices, so the input list and the device list agree
        // on virtual or system.
        return settings.VirtualDevices() > 0 ? TAudioInputList::VirtualOnly(inputs)
                                             : TAudioInputList::WithSystemDevices(inputs);
    } catch (const EAbort& e) {
        *error = QString::fromUtf8(e.what());
        return {};
    }
}

int RunEditorWindow(int argc, char** argv, const QString& homeOption) {
    // The QApplication must exist before applicationFilePath, applicationDirPath or any widget are
    // used below.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    const QString station = StationFolderForApp(homeOption);

    SharedProgramBlock block;
    QString error;
    // The flag is claimed before devices, files or the window are touched. block lives until this
    // function returns, so the flag is held for the whole run.
    switch (ClaimEditorInstance(block, QCoreApplication::applicationFilePath(), &error)) {
        case EditorInstance::Claimed:
            break;
        case EditorInstance::SecondInstance:
            printErr(QStringLiteral(
                "Corvane: 节目编辑程序已在本机运行 (an editor already runs on this computer)"));
            return 2;
        case EditorInstance::BlockUnavailable:
            printErr(QStringLiteral("Corvane: 无法打开共享内存 (the shared program block cannot "
                                    "be opened): ") +
                     error);
            return 3;
    }

    EditorServices services;
    services.stationDir = station;
    services.binDir = QCoreApplication::applicationDirPath();
    services.settingsPath = DefaultSettingsPath(station, QCoreApplication::applicationFilePath());
    services.devices = EditorDevices(station, &error);
    if (!error.isEmpty())
        printErr(QStringLiteral("Corvane: ") + error);
    // error is reused, so it is cleared here to keep a device error from being printed again as an
    // input error.
    error.clear();
    services.inputs = EditorInputs(station, &error);
    if (!error.isEmpty())
        printErr(QStringLiteral("Corvane: 转播输入列表无法建立 (cannot list the relay inputs): ") +
                 error);
    // session and block are declared before window, so both outlive it.
    LoginSession session;
    services.session = &session;
    services.block = &block;

    TFrmEdit window(std::move(services));
    // FormCreate has already shown its own message when it returns false.
    if (!window.FormCreate()) {
        printErr(QStringLiteral("Corvane: 没有检查到播出设备！ (no output device found)"));
        return 4;
    }
    window.show();
    // A refused or cancelled login ends with status 0, without entering the event loop.
    if (!window.FormShow())
        return 0;
    return app.exec();
}

}  // namespace kavro
