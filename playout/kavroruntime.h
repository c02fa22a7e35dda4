#pragma once
// What the program's main() sets up before the engine exists: the station folder, the clock
// (wall or simulated), the output devices (sound cards or virtual devices from the command line
// or [Audio] in Kavro.INI), and the headless run with its --run-for end. Shared by the window
// program and headless mode so both start the same way.
//
// Main thread only.

#include "audio/audioinput.h"
#include "audio/outputdevice.h"
#include "common/clock.h"
#include "playout/kavrooptions.h"
#include "playout/playoutengine.h"

#include <memory>

namespace kavro {

struct KavroRuntime {
    PlayoutPaths paths;
    std::unique_ptr<Clock> clock;
    TAudioDeviceList devices;
    TAudioInputList inputs;  // what the relays capture
    QStringList notices;     // things the station should hear about (a folder created ...)
    QString error;           // not empty: the program cannot start
};

// Sets the heap up for a program that runs for months: no per-thread caches of freed blocks.
// They can only be turned off as the program starts, so this re-executes the program (same
// process, arguments and open files) with them off in GLIBC_TUNABLES, unless GLIBC_TUNABLES
// already sets their size (then it is left as it is). Call first thing in main(), before any
// thread starts. Fails soft: the program runs on with a warning.
void SetUpLongRunHeap(char** argv);

// binDir is the folder of the running program.
KavroRuntime PrepareKavroRuntime(const KavroOptions& options, const QString& binDir);

// The virtual device list of a station without sound cards: count devices named after their
// place in the list, "虚拟声卡0", "虚拟声卡1" …, so that the device table text "(01)虚拟声卡1"
// names device 1 by its number and its name alike; recording to airCheckDir/device-NN.wav (NN the
// device index) when airCheckDir is not empty, else discarding.
TAudioDeviceList VirtualStationDevices(int count, const QString& airCheckDir);

// The message for fewer than two output devices: what happened and how to go on.
QString TooFewDevicesMessage();

// After a successful start: arms --run-for (clock seconds), after which the engine shuts down
// and the event loop ends with 0. Negative: run until the loop is ended otherwise.
void ArmRunFor(PlayoutEngine& engine, int seconds);

}  // namespace kavro
