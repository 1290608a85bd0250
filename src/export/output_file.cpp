/*
 * Takes one export from a temporary file to its final name: output_open creates it, writes and
 * seeks go through it, output_close flushes it and output_commit renames it. OutputFile carries
 * the state between these calls. Once its error is set, writes, seeks and tells do nothing, and
 * closing the open file deletes it. A caller ends with output_commit or output_abandon.
 */
#include "export/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shared/utf8_path.h"

namespace fs = std::filesystem;

namespace {

size_t plain_write(const void* data, size_t bytes, std::FILE* file) { return std::fwrite(data, 1, bytes, file); }

// Keeps only the first error, so a later failure that follows from it cannot hide the reason. A
// zero code becomes EIO, since 0 means no failure. Returns 0 so callers can return its result
// directly.
int fail_with(OutputFile* out, int error, const std::string& text) {
    if (out->error == 0) {
        out->error = error != 0 ? error : EIO;
        out->error_text = text;
    }
    return 0;
}

int fail(OutputFile* out, int error) {
    if (error == 0) error = EIO;
    return fail_with(out, error, std::generic_category().message(error));
}

}  // namespace

int output_open(OutputFile* out, const std::string& final_path, ExportWriteFn write_fn) {
    *out = OutputFile{};
    out->final_path = final_path;
    out->temp_path = final_path + ".part";
    out->write_fn = write_fn != nullptr ? write_fn : plain_write;
    errno = 0;
    out->file = open_utf8(out->temp_path, "wb");
    return out->file != nullptr ? 1 : fail(out, errno);
}

int output_write(OutputFile* out, const void* data, size_t bytes) {
    if (out->error != 0 || out->file == nullptr) return 0;
    // Cleared first: a short write need not set errno, and a stale code would then be reported.
    errno = 0;
    if (out->write_fn(data, bytes, out->file) != bytes) return fail(out, errno);
    return 1;
}

int output_seek(OutputFile* out, uint64_t offset) {
    if (out->error != 0 || out->file == nullptr) return 0;
    errno = 0;
    // 64-bit offsets: a long track's WAV passes 2 GiB.
#if defined(_WIN32)
    const int status = _fseeki64(out->file, static_cast<int64_t>(offset), SEEK_SET);
#else
    const int status = fseeko(out->file, static_cast<off_t>(offset), SEEK_SET);
#endif
    return status == 0 ? 1 : fail(out, errno);
}

int output_tell(OutputFile* out, uint64_t* offset) {
    if (out->error != 0 || out->file == nullptr) return 0;
#if defined(_WIN32)
    const int64_t at = _ftelli64(out->file);
#else
    const int64_t at = static_cast<int64_t>(ftello(out->file));
#endif
    if (at < 0) return fail(out, errno);
    *offset = static_cast<uint64_t>(at);
    return 1;
}

int output_close(OutputFile* out) {
    // With no open file this succeeds only if an earlier close did, which lets output_commit
    // follow output_close.
    if (out->file == nullptr) return out->closed && out->error == 0 ? 1 : fail(out, EBADF);
    if (out->error == 0) {
        errno = 0;
        // Bytes still buffered are written here, so a full disk may first show up now.
        if (std::fflush(out->file) != 0) fail(out, errno);
    }
    errno = 0;
    const int closed = std::fclose(out->file);
    // fclose ends the stream even when it fails, so the pointer must not be used again.
    out->file = nullptr;
    if (closed != 0) fail(out, errno);
    if (out->error == 0) {
        out->closed = 1;
        return 1;
    }
    // The removal's own result is dropped, so the first failure stays the one reported.
    std::error_code ignored;
    fs::remove(utf8_path(out->temp_path), ignored);
    return 0;
}

int output_commit(OutputFile* out) {
    if (!output_close(out)) return 0;
    std::error_code ec;
    fs::rename(utf8_path(out->temp_path), utf8_path(out->final_path), ec);
    if (!ec) return 1;
    fail_with(out, ec.value(), ec.message());
    std::error_code ignored;
    fs::remove(utf8_path(out->temp_path), ignored);
    return 0;
}

void output_abandon(OutputFile* out) {
    if (out->file != nullptr) {
        std::fclose(out->file);
        out->file = nullptr;
    }
    if (!out->temp_path.empty()) {
        std::error_code ignored;
        fs::remove(utf8_path(out->temp_path), ignored);
    }
}

std::string output_error_text(const OutputFile& out) {
    return out.error_text.empty() ? std::generic_category().message(EIO) : out.error_text;
}
