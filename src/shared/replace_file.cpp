/*
 * Writes to a temporary file in the target's own folder and renames it over the target only after
 * the stream reports success.
 */
#include "shared/replace_file.h"

#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "shared/utf8_path.h"

namespace fs = std::filesystem;

namespace {

long process_id() {
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

bool replace_file(const std::string& path, const std::string& contents) {
    std::error_code ec;
    const fs::path target = utf8_path(path);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return false;
    // The process id keeps two players writing at once apart.
    fs::path temporary = target;
    temporary += ".new" + std::to_string(process_id());
    bool ok;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contents;
        // Buffered bytes may fail only when written out; without this flush the check below could
        // miss it.
        out.flush();
        ok = static_cast<bool>(out);
    }
    // The stream is closed by now: Windows refuses to rename an open file.
    if (ok) fs::rename(temporary, target, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}
