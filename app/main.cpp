// The show: asks fullscreen or windowed, plays the track and its timeline, then exits.
#include "app/shell.h"

int main() { return DemoMain(); }
