// The command line of the show (demo): its options read into ShowSettings.
#pragma once

#include "app/shell.h"

// Reads and checks argv. True with settings filled when there is a show to run; otherwise false
// with the exit status in exitStatus: 0 after --help or --version (printed on stdout), 2 after a
// mistake (said on stderr with the usage).
bool ReadShowSettings(int argc, char** argv, ShowSettings* settings, int* exitStatus);
