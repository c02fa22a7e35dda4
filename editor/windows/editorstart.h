#pragma once
// The editor program's start with its window, in the order the station relies on: the editor's
// flag in the shared program block first (a second editor ends at once, exit status 2), then the
// output devices (the sound cards, or the virtual devices of [Audio] VirtualDevices in
// Kavro.INI), the window with its device table and channel 1's schedule, and the login.
// Returns the program's exit status. Main thread only.

#include "audio/audioinput.h"
#include "audio/outputdevice.h"

#include <QString>

namespace kavro {

// The devices the editor lists: [Audio] VirtualDevices of Kavro.INI when above 0 (named as the
// playout names them), else the system's outputs. *error is set when they cannot be listed.
TAudioDeviceList EditorDevices(const QString& stationDir, QString* error);

// The capture sources the relay-parameter dialog lists, as the playout lists them: [Audio]
// VirtualInputs alone when the station plays on virtual devices, else the system's inputs then
// those. *error is set when they cannot be listed.
TAudioInputList EditorInputs(const QString& stationDir, QString* error);

int RunEditorWindow(int argc, char** argv, const QString& homeOption);

}  // namespace kavro
