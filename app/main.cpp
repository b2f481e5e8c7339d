// The show: asks fullscreen or windowed (unless told), plays the track and its timeline, then exits.
#include "app/data_location.h"
#include "app/demo_options.h"
#include "app/shell.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    ShowSettings settings;
    int exitStatus = 0;
    if (!ReadShowSettings(argc, argv, &settings, &exitStatus)) return exitStatus;
    if (!FindShowData("demo", argv[0])) {
        PlatformShowStartupError(ShowDataError().c_str());
        return 1;
    }
    return DemoMain(settings);
}
