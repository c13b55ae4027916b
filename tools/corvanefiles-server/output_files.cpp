// Whole-file replacement for the generated data set.
#include "tools/corvanefiles-server/output_files.h"

#include "base/utf8_path.h"

#include "platform/files.h"

#include <filesystem>
#include <stdexcept>

namespace corvane::demo {

namespace {

// Returns the exception instead of raising it, so that the throw stands visibly at the place that
// failed.
std::runtime_error failure(const std::string& what, const std::string& path, const files::Error& error) {
    return std::runtime_error(what + " " + path + ": " + error.reason);
}

// A new temporary file beside the target, open for writing.
void make_temp(const std::string& path, files::NewFile& temp) {
    files::Error error;
    // The name begins with the target's own path, so the file lies in the same directory and the
    // later rename stays within one file system.
    if (!temp.create(path + ".tmp-", files::Permissions::Published, error))
        throw failure("cannot create a temporary file for", path, error);
}

void write_all(files::NewFile& temp, std::string_view content, const std::string& path) {
    files::Error error;
    if (!temp.write(content, error)) throw failure("cannot write", path, error);
}

// The last step of a replacement: until the rename, readers of the path still get the old content.
void finish(files::NewFile& temp, const std::string& path) {
    files::Error error;
    if (!temp.rename_over(path, error)) throw failure("cannot replace", path, error);
}

} // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    files::NewFile temp; // removed unless it replaced the file
    make_temp(path, temp);
    write_all(temp, content, path);
    finish(temp, path);
}

// The target must exist already. Its old content is copied to the temporary file first, so a
// failure on the way leaves the target without half a line at its end.
void append_atomically(const std::string& path, std::string_view text) {
    files::NewFile temp;
    make_temp(path, temp);
    files::ReadFile in;
    files::Error error;
    files::FileStatus st;
    if (!in.open(path, error)) throw failure("cannot read", path, error);
    in.status(st, error);
    std::uint64_t offset = 0;
    while (offset < st.size) {
        const std::ptrdiff_t n =
            temp.copy_from(in, offset, static_cast<std::size_t>(st.size - offset), error);
        // Zero counts like an error here, because a copy that makes no progress would keep the
        // loop running for ever. The fallback goes on from the offset reached.
        if (n <= 0) {
            // File systems without an in-system copy: copy through a buffer.
            std::string buffer(1 << 20, '\0');
            std::ptrdiff_t r;
            while ((r = in.read_at(offset, buffer.data(), buffer.size(), error)) > 0) {
                write_all(temp, std::string_view(buffer.data(), static_cast<std::size_t>(r)), path);
                offset += static_cast<std::uint64_t>(r);
            }
            // 0 is the end of the file, a negative value a failed read. Without this test a
            // shortened copy would replace the target.
            if (r < 0) throw failure("cannot read", path, error);
            break;
        }
    }
    // Closed before the rename over the same path, as some systems refuse to replace a file that
    // is still open.
    in.close();
    write_all(temp, text, path);
    finish(temp, path);
}

void link_atomically(const std::string& source, const std::string& target) {
    // A unique name beside the target, made and removed again, for the link to take.
    files::NewFile reserved;
    files::Error error;
    if (!reserved.create(target + ".tmp-", files::Permissions::Private, error))
        throw failure("cannot create a temporary file for", target, error);
    // The name is copied before discard() gives the file up. The file itself has to go, because a
    // hard link cannot be made under a name that exists.
    const std::string temp = reserved.path();
    reserved.discard();
    // A hard link fails across file systems, for example; then the content is copied under the
    // same temporary name, and the rename below serves both cases.
    if (!files::link_file(source, temp, error)) {
        std::error_code ec;
        std::filesystem::copy_file(path_of(source), path_of(temp),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) throw std::runtime_error("cannot copy " + source + " to " + target + ": " + ec.message());
    }
    if (!files::rename_over(temp, target, error)) {
        // A separate error object, so that the clean-up cannot overwrite the reason reported for
        // the failed rename.
        files::Error ignored;
        files::remove_file(temp, ignored);
        throw failure("cannot replace", target, error);
    }
}

std::string read_file(const std::string& path) {
    std::string content;
    files::Error error;
    if (!files::read_whole_file(path, content, error)) throw failure("cannot read", path, error);
    return content;
}

} // namespace corvane::demo
