// Renaming that never replaces: the file-name rule and the folder mirror both
// rely on a taken name staying what it is.
#pragma once

#include <string>

// Moves from to to unless anything (a file, a folder, a link) already has the
// name to. 0, or the errno of the failure: EEXIST when the name is taken.
int MoveNoReplace(const std::string& from, const std::string& to);
