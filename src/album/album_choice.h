// Which album the rows point into, and taking it: at start-up (the command line, the default
// folder, the remembered album), for the export, and from a drop. One way in, one error line.
#pragma once

#include <string>

struct Catalogue;

struct AlbumChoice {
    std::string folder;    // where the track files are looked for; empty = the built-in paths
    std::string error;     // one line for stderr when the given album was refused; else empty
    int remember;          // 1 when `folder` was given by the listener and should be remembered
};

// Start-up: the given album when it resolves; else the built-in paths when ../tracks/ exists
// (from the working directory); else the remembered album when it still resolves; else the
// built-in paths. A refused album leaves the player as if none had been given.
AlbumChoice choose_album(const char* given);

// An album given while the player runs (a folder or a file dropped): it, or the reason it is refused.
AlbumChoice given_album(const char* album);

// Reports a refused album in one line on stderr; points the rows not found yet into the chosen
// folder (see catalogue_use_folder) and remembers it when the choice says so. Returns 1 when the
// album given was taken (or none was given), 0 when it was refused or its folder is too deep for
// the rows' paths.
int take_album(Catalogue* catalogue, const AlbumChoice& choice);
