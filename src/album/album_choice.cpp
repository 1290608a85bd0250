/*
 * Decides which folder the track files come from, then applies the decision. choose_album and
 * given_album hand back an AlbumChoice, and take_album reports it, points the rows and remembers
 * it. An empty folder stands for the built-in paths, so a refusal can carry its error beside a
 * usable fallback.
 */
#include "album/album_choice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "album/album.h"
#include "album/catalogue.h"

namespace {

// No album given, or the given one refused: the built-in paths when ../tracks/ exists, else the
// remembered album when it still resolves, else the built-in paths.
std::string fallback_album() {
    std::error_code ec;
    if (std::filesystem::is_directory(DEFAULT_TRACKS_FOLDER, ec)) return {};
    const std::string remembered = recall_album();
    std::string folder, ignored;
    // A remembered album that no longer resolves is dropped without a message, and the built-in
    // paths serve instead.
    if (!remembered.empty() && !resolve_album(remembered, &folder, &ignored)) folder.clear();
    return folder;
}

}  // namespace

AlbumChoice given_album(const char* album) {
    AlbumChoice choice{{}, {}, 0};
    if (resolve_album(album != nullptr ? album : "", &choice.folder, &choice.error)) choice.remember = 1;
    return choice;
}

AlbumChoice choose_album(const char* given) {
    if (given != nullptr) {
        AlbumChoice choice = given_album(given);
        if (choice.error.empty()) return choice;
        choice.folder = fallback_album();
        return choice;
    }
    return AlbumChoice{fallback_album(), {}, 0};
}

int take_album(Catalogue* c, const AlbumChoice& choice) {
    if (!choice.error.empty()) std::fprintf(stderr, "%s\n", choice.error.c_str());
    if (!choice.folder.empty() && !catalogue_use_folder(c, choice.folder.c_str())) {
        std::fprintf(stderr, "lantern: album folder '%s' is too deep for the track paths\n", choice.folder.c_str());
        return 0;
    }
    // A folder too deep for the rows has already returned above, so it is not remembered.
    if (!choice.folder.empty() && choice.remember) remember_album(choice.folder);
    return choice.error.empty() ? 1 : 0;
}
