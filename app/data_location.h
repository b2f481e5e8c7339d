// Where the show's data/ folder is, for programs started from anywhere in a checkout.
#pragma once

#include <string>

// The show reads data/ relative to the working directory. When the working directory's data/
// does not hold every file of the show (or there is none), looks next to the executable, then in
// its parent, then in share/zuv/ of its parent (an installed show: /usr/bin/zuv and
// /usr/share/zuv/data), and changes into the first whose data/ holds them all. Returns false
// after one line on stderr when none does: the first incomplete data/ with what it lacks, or
// where it looked. A complete data/ found after an incomplete one is used, with one line naming
// what the first lacked. Whether the files are sound is left to the loaders.
bool FindShowData(const char* program, const char* argv0);
// The line the last FindShowData that returned false wrote on stderr (without its newline).
const std::string& ShowDataError();

// A path named on the command line, relative to the working directory the program was started
// in: stays usable after FindShowData changed the working directory.
std::string UserPath(const std::string& path);
