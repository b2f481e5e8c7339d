// Where the show's data/ folder is, for programs started from anywhere in a checkout.
#pragma once

#include <string>

// The show reads data/ relative to the working directory. When the working directory has no
// data/ folder at all, looks next to the executable, then in its parent, then in share/zuv/ of
// its parent (an installed show: /usr/bin/zuv and /usr/share/zuv/data), and changes into the
// first that has one. Returns false after saying on stderr where it looked when none has it.
// A data/ folder that is there but incomplete is left to the loaders (they warn and go on).
bool FindShowData(const char* program, const char* argv0);

// A path named on the command line, relative to the working directory the program was started
// in: stays usable after FindShowData changed the working directory.
std::string UserPath(const std::string& path);
