// The platform's file functions through their interface alone, so that the same cases hold for the
// implementation of every system: replacement over an open file, failed replacements, positioned
// reads, status, listings, locks held by a second process, paths outside ASCII.
#include "platform/files.h"
#include "tests/platform/command_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/win32_text.h"

#include <windows.h>
#endif

namespace corvane::files {
namespace {

namespace fs = std::filesystem;

// A path as the platform takes it: UTF-8 bytes.
std::string utf8(const fs::path& path) {
    // u8string() gives UTF-8 whatever the system's own path encoding is. Its char8_t elements are
    // copied one by one into chars, so the bytes stay the same and no locale takes part.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// GoogleTest builds a new fixture object for each test, so each test starts with an empty
// directory of its own, and the destructor removes it with all that the test left there.
class PlatformFiles : public ::testing::Test {
  protected:
    PlatformFiles() {
        std::random_device random;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's directories.
        m_root = fs::temp_directory_path() /
                 ("corvane-files-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_root);
    }
    ~PlatformFiles() override {
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor. A directory that cannot be removed is left behind without failing the
        // test.
        fs::remove_all(m_root, ec);
    }
    // The path of a name under the test's directory.
    std::string path(std::u8string_view relative) const { return utf8(m_root / fs::path(relative)); }
    std::string root() const { return utf8(m_root); }

    // The ASSERT macros return from the function they stand in, so this helper has to return void.
    // A failure here is recorded but ends only the helper, and the calling test runs on.
    static void write_file(const std::string& path, std::string_view content) {
        WriteFile file;
        Error error;
        ASSERT_TRUE(file.open_empty(path, error)) << path << ": " << error.reason;
        ASSERT_TRUE(file.write(content, error)) << error.reason;
        ASSERT_TRUE(file.close(error)) << error.reason;
    }
    static std::string read_file(const std::string& path) {
        std::string content;
        Error error;
        // EXPECT instead of ASSERT, because a function that returns a value cannot use the macros
        // that return early. After a failed read the caller still gets a string to compare.
        EXPECT_TRUE(read_whole_file(path, content, error)) << path << ": " << error.reason;
        return content;
    }
    static std::vector<std::string> names_in(const std::string& directory) {
        std::vector<std::string> names;
        Error error;
        EXPECT_TRUE(list_directory(directory, names, error)) << directory << ": " << error.reason;
        // Sorted, so that the comparisons do not depend on the order in which the system lists its
        // entries.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
};

// The three ways a new file takes its target's place.
enum class Placing { Synced, Deferred, Renamed };
// The tests trace the numeric value of each entry, so a failure names 0 for Synced, 1 for Deferred
// and 2 for Renamed.
const Placing kPlacings[] = {Placing::Synced, Placing::Deferred, Placing::Renamed};

// Lets one test body run over all three ways of placing a file. The result and the error are those
// of the NewFile method called.
bool place(NewFile& file, const std::string& target, Placing placing, Error& error) {
    switch (placing) {
    case Placing::Synced:
        return file.replace(target, Durability::Sync, error);
    case Placing::Deferred:
        return file.replace(target, Durability::Deferred, error);
    case Placing::Renamed:
        return file.rename_over(target, error);
    }
    // Reached by none of the three enumerators; it gives the function a result on every path.
    return false;
}

// The reader is opened before the replacement and read after it, so it must still see the old file
// while a new open of the path sees the new one. Each round writes the old content again, since
// the round before left the new content at the target.
TEST_F(PlatformFiles, ReplacementOverAnOpenFileLeavesTheOldContentToItsReaderAndTheNewAtThePath) {
    const std::string target = path(u8"data.csv");
    for (Placing placing : kPlacings) {
        SCOPED_TRACE(static_cast<int>(placing));
        const std::string old_content = "old content\r\n";
        write_file(target, old_content);
        ReadFile reader;
        Error error;
        ASSERT_TRUE(reader.open(target, error)) << error.reason;

        NewFile file;
        ASSERT_TRUE(file.create(target + ".tmp-", Permissions::Usual, error)) << error.reason;
        ASSERT_TRUE(file.write("new content, longer than the old\r\n", error)) << error.reason;
        // Until it is placed, the new content is only in the temporary file, so the target still
        // reads as before.
        EXPECT_EQ(read_file(target), old_content);
#ifdef _WIN32
        // Only a rename with POSIX semantics (Windows 10 and later on NTFS) replaces a file that a
        // reader holds open; without them (older systems, wine) the replacement fails safely.
        if (!place(file, target, placing, error)) {
            EXPECT_NE(error.reason.find("another program may hold it open"), std::string::npos) << error.reason;
            EXPECT_EQ(read_file(target), old_content);
            // The failed placing has already removed its temporary file, while the NewFile object
            // is still alive. The skip below returns from the whole test, so the remaining ways of
            // placing are not tried on such a system.
            EXPECT_EQ(names_in(root()), std::vector<std::string>{"data.csv"});
            GTEST_SKIP() << "this system renames no file over one a reader holds open (no POSIX rename "
                            "semantics); the failure left the old file whole and no temporary file";
        }
#else
        ASSERT_TRUE(place(file, target, placing, error)) << error.reason;
#endif
        // The path is empty once the object has no temporary file under its name any more: after a
        // successful placing as here, and after a failed one too, as the next test checks.
        EXPECT_TRUE(file.path().empty());

        // 64 bytes hold either content whole, 13 bytes for the old and 34 for the new, so a wrong
        // result would show in full. The string is then cut to the bytes really read.
        std::string seen(64, '\0');
        const std::ptrdiff_t got = reader.read_at(0, seen.data(), seen.size(), error);
        ASSERT_GE(got, 0) << error.reason;
        seen.resize(static_cast<std::size_t>(got));
        EXPECT_EQ(seen, old_content);
        EXPECT_EQ(read_file(target), "new content, longer than the old\r\n");
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"data.csv"});
        reader.close();
    }
}

#ifdef _WIN32
// A charting program that holds a data file open without sharing its deletion keeps it from being
// replaced: the replacement tries for a moment, then fails with a reason that says so and leaves
// the old file whole and no temporary file; once the program lets go, the file is replaced.
TEST_F(PlatformFiles, ReplacementOfAFileAnotherProgramHoldsOpenFailsAndLeavesTheOldFile) {
    const std::string target = path(u8"Kurs-\u00fc\u20ac.csv");
    const std::string old_content = "old content\r\n";
    // Written once before the loop, because every failed round must leave it unchanged for the
    // next.
    write_file(target, old_content);
    for (Placing placing : kPlacings) {
        SCOPED_TRACE(static_cast<int>(placing));
        // FILE_SHARE_READ alone lets others open the file for reading but not for writing or
        // deletion. The missing FILE_SHARE_DELETE is what blocks the replacement.
        const HANDLE holder = ::CreateFileW(win32::wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        NewFile file;
        Error error;
        ASSERT_TRUE(file.create(target + ".tmp-", Permissions::Usual, error)) << error.reason;
        ASSERT_TRUE(file.write("new content\r\n", error)) << error.reason;
        EXPECT_FALSE(place(file, target, placing, error));
        EXPECT_NE(error.reason.find("could not be replaced; another program may hold it open"), std::string::npos)
            << error.reason;
        // Checked while the holder still has the file open: the failed placing gives up its
        // temporary file at once and does not wait for the handle to close.
        EXPECT_TRUE(file.path().empty());
        ::CloseHandle(holder);
        EXPECT_EQ(read_file(target), old_content);
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"Kurs-\xC3\xBC\xE2\x82\xAC.csv"});
    }
    NewFile file;
    Error error;
    ASSERT_TRUE(file.create(target + ".tmp-", Permissions::Usual, error)) << error.reason;
    ASSERT_TRUE(file.write("new content\r\n", error)) << error.reason;
    ASSERT_TRUE(file.replace(target, Durability::Sync, error)) << error.reason;
    EXPECT_EQ(read_file(target), "new content\r\n");
}
#endif

TEST_F(PlatformFiles, FailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    // A directory that holds a file cannot be replaced by a file.
    const std::string target = path(u8"target");
    // Makes both the target directory and the entry in it, whose survival shows that nothing in
    // the target was touched.
    fs::create_directories(m_root / "target" / "inside");
    for (Placing placing : kPlacings) {
        SCOPED_TRACE(static_cast<int>(placing));
        NewFile file;
        Error error;
        ASSERT_TRUE(file.create(target + ".tmp-", Permissions::Usual, error)) << error.reason;
        ASSERT_TRUE(file.write("new\r\n", error)) << error.reason;
        EXPECT_FALSE(place(file, target, placing, error));
        // Only some reason is required here, not its wording, since the same case runs on every
        // system.
        EXPECT_FALSE(error.reason.empty());
        EXPECT_EQ(type_of(target), FileType::Directory);
        EXPECT_EQ(names_in(target), std::vector<std::string>{"inside"});
        // The NewFile is still in scope at this point, so it is the failed placing and not the
        // destructor that removed the temporary file.
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"target"});
    }
}

TEST_F(PlatformFiles, NewFileHasAUniqueNameAndIsRemovedUnlessItTookItsTargetsPlace) {
    const std::string prefix = path(u8"list.csv.tmp-");
    Error error;
    {
        // Both files exist at the same time with the same prefix, so their names can differ only
        // in the random part.
        NewFile first, second;
        ASSERT_TRUE(first.create(prefix, Permissions::Private, error)) << error.reason;
        ASSERT_TRUE(second.create(prefix, Permissions::Published, error)) << error.reason;
        EXPECT_NE(first.path(), second.path());
        for (const NewFile* file : {&first, &second}) {
            // The name is the prefix followed by exactly six ASCII letters or digits, as in
            // "list.csv.tmp-a1B2c3". The size is asserted first because the substr below needs a
            // path at least as long as the prefix.
            ASSERT_EQ(file->path().size(), prefix.size() + 6);
            EXPECT_EQ(file->path().compare(0, prefix.size(), prefix), 0);
            const std::string random = file->path().substr(prefix.size());
            EXPECT_TRUE(std::all_of(random.begin(), random.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            })) << random;
            EXPECT_EQ(type_of(file->path()), FileType::Regular);
        }
        EXPECT_EQ(names_in(root()).size(), 2u);
        // discard() removes the second file at once, which takes the listing from two names to
        // one. The first file is left for its destructor at the end of the block, after which the
        // directory is empty.
        second.discard();
        EXPECT_EQ(names_in(root()).size(), 1u);
    }
    EXPECT_TRUE(names_in(root()).empty());
    // A new file in a missing directory cannot be made.
    NewFile lost;
    EXPECT_FALSE(lost.create(path(u8"missing/list.csv.tmp-"), Permissions::Usual, error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
}

TEST_F(PlatformFiles, PositionedReadsEndAtTheEndOfTheFile) {
    const std::string file_path = path(u8"six.txt");
    write_file(file_path, "abcdef");
    ReadFile file;
    Error error;
    ASSERT_TRUE(file.open(file_path, error)) << error.reason;
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string expected;
    };
    // A read that crosses the end gives what is there: 10 bytes asked at offset 4 of 6 give the 2
    // bytes "ef". At offset 6, the size of the file, and at 1000, far beyond it, the result is 0
    // bytes and no error.
    const Case cases[] = {
        {0, 6, "abcdef"}, {0, 100, "abcdef"}, {4, 10, "ef"}, {5, 1, "f"},
        {6, 1, ""},       {6, 0, ""},         {1000, 8, ""},
    };
    for (const Case& c : cases) {
        std::string buffer(c.size, '\0');
        const std::ptrdiff_t got = file.read_at(c.offset, buffer.data(), buffer.size(), error);
        // A negative count means failure and 0 means the end of the file, so the two must be told
        // apart before the count is used as a size.
        ASSERT_GE(got, 0) << c.offset << ": " << error.reason;
        buffer.resize(static_cast<std::size_t>(got));
        EXPECT_EQ(buffer, c.expected) << "offset " << c.offset << " size " << c.size;
    }
    // Positioned reads leave the file position where it was; reads from the position move it on.
    char two[2];
    // Reads from the start although the loop has read at offsets up to 1000. The position is then
    // 2, and seek(3) is counted from the start of the file, so "c" is skipped and "def" remains.
    ASSERT_EQ(file.read(two, 2, error), 2);
    EXPECT_EQ(std::string(two, 2), "ab");
    ASSERT_TRUE(file.seek(3, error)) << error.reason;
    std::string rest;
    ASSERT_TRUE(file.read_to_end(rest, error)) << error.reason;
    EXPECT_EQ(rest, "def");
    EXPECT_EQ(file.read(two, 2, error), 0);
    // The position may be set to the size of the file itself; the read that follows reports the
    // end.
    ASSERT_TRUE(file.seek(6, error)) << error.reason;
    EXPECT_EQ(file.read(two, 2, error), 0);
}

TEST_F(PlatformFiles, StatusTellsMissingFilesDirectoriesAndRegularFilesApart) {
    write_file(path(u8"regular.csv"), "12345");
    fs::create_directories(m_root / "folder");
    struct Case {
        std::u8string name;
        bool found;
        FileType type;
    };
    // The last two cases are missing for different reasons: one has no parent directory, the other
    // has a regular file where a directory should be. Both must still give the type Missing.
    const Case cases[] = {
        {u8"regular.csv", true, FileType::Regular},
        {u8"folder", true, FileType::Directory},
        {u8"missing.csv", false, FileType::Missing},
        {u8"missing/inside.csv", false, FileType::Missing},
        {u8"regular.csv/inside.csv", false, FileType::Missing},
    };
    for (const Case& c : cases) {
        const std::string p = path(c.name);
        FileStatus st;
        Error error;
        EXPECT_EQ(status(p, st, error), c.found) << p;
        // The type is set even when status() returns false, so a caller can read Missing from it
        // without looking at the error.
        EXPECT_EQ(st.type, c.type) << p;
        EXPECT_EQ(type_of(p), c.type) << p;
        // The error kind is left open for a path that leads through a regular file. POSIX has an
        // error of its own for that, ENOTDIR, apart from the one for a missing name.
        if (!c.found && c.name.find(u8"regular.csv/") == std::u8string::npos) {
            EXPECT_EQ(error.kind, Error::Kind::NotFound) << p;
        }
        ReadFile file;
        // Directories are left out because systems differ here: POSIX lets a directory be opened
        // for reading, so no common result can be expected.
        if (c.type != FileType::Directory) {
            EXPECT_EQ(file.open(p, error), c.found) << p;
        }
    }
    FileStatus st;
    Error error;
    ASSERT_TRUE(status(path(u8"regular.csv"), st, error));
    EXPECT_EQ(st.size, 5u);
    // The status of an open file is the status of its path.
    ReadFile file;
    ASSERT_TRUE(file.open(path(u8"regular.csv"), error));
    FileStatus open_status;
    ASSERT_TRUE(file.status(open_status, error));
    EXPECT_EQ(open_status.type, FileType::Regular);
    EXPECT_EQ(open_status.size, 5u);
    // Device and file id together identify a file, so equal pairs show that the handle and the
    // path lead to the same one. Nothing writes to the file between the two calls, so the
    // modification times must agree as well.
    EXPECT_EQ(open_status.device, st.device);
    EXPECT_EQ(open_status.file_id, st.file_id);
    EXPECT_EQ(open_status.modified, st.modified);
}

TEST_F(PlatformFiles, TimesSetOnAFileAreItsStatusTimes) {
    NewFile file;
    Error error;
    ASSERT_TRUE(file.create(path(u8"timed.tmp-"), Permissions::Usual, error)) << error.reason;
    // Seconds, then nanoseconds: a quarter and a half second. Both fractions are whole multiples
    // of 100 nanoseconds, the step of NTFS file times, so they are stored there without rounding.
    const FileTime accessed{1600000000, 250000000}, modified{1500000000, 500000000};
    ASSERT_TRUE(file.set_times(accessed, modified, error)) << error.reason;
    const std::string target = path(u8"timed.csv");
    // The times are set on the temporary file, and the rename must carry them over to the target.
    ASSERT_TRUE(file.rename_over(target, error)) << error.reason;
    FileStatus st;
    ASSERT_TRUE(status(target, st, error)) << error.reason;
    EXPECT_EQ(st.modified, modified);
    // 1500000000 seconds times 1000000000, plus 500000000 nanoseconds. The result needs a 64-bit
    // integer.
    EXPECT_EQ(st.modified.total_nanoseconds(), 1500000000500000000);
}

TEST_F(PlatformFiles, DirectoryListingGivesEveryNameButTheDotEntries) {
    for (const char8_t* name : {u8"b.csv", u8"a.csv", u8".hidden"})
        write_file(path(name), "x");
    fs::create_directories(m_root / "sub");
    // The parentheses around the expected list keep the macro from taking its commas as separators
    // between arguments. Hidden files and directories are listed like other names, and "." sorts
    // before the letters.
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{".hidden", "a.csv", "b.csv", "sub"}));
    EXPECT_TRUE(names_in(path(u8"sub")).empty());
    std::vector<std::string> names{"stale"};
    Error error;
    EXPECT_FALSE(list_directory(path(u8"missing"), names, error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
}

TEST_F(PlatformFiles, AppendingMakesTheFileAndAddsAtItsEndAndEmptyingCutsIt) {
    const std::string p = path(u8"log.txt");
    // Each round opens the file anew: the first makes it, the second must start after the 7 bytes
    // already there. The line ends must come back as "\r\n", without translation.
    for (std::string_view piece : {"first\r\n", "second\r\n"}) {
        WriteFile file;
        Error error;
        ASSERT_TRUE(file.open_to_append(p, error)) << error.reason;
        ASSERT_TRUE(file.write(piece, error)) << error.reason;
        ASSERT_TRUE(file.close(error)) << error.reason;
    }
    EXPECT_EQ(read_file(p), "first\r\nsecond\r\n");
    WriteFile file;
    Error error;
    // Opening alone cuts the existing 15 bytes away; the file is closed without a write and reads
    // as empty.
    ASSERT_TRUE(file.open_empty(p, error)) << error.reason;
    ASSERT_TRUE(file.close(error)) << error.reason;
    EXPECT_EQ(read_file(p), "");
    // The object can be opened again after close(). Appending makes a missing file but not its
    // missing directory.
    EXPECT_FALSE(file.open_to_append(path(u8"missing/log.txt"), error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
}

TEST_F(PlatformFiles, RemovingLinkingAndResolvingPaths) {
    const std::string original = path(u8"original.csv"), second = path(u8"second.csv");
    write_file(original, "shared content");
    Error error;
    // After this both names stand for one file, which the equal device and file id below confirm;
    // a copy would have a file id of its own.
    ASSERT_TRUE(link_file(original, second, error)) << error.reason;
    FileStatus a, b;
    ASSERT_TRUE(status(original, a, error));
    ASSERT_TRUE(status(second, b, error));
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.file_id, b.file_id);
    EXPECT_EQ(read_file(second), "shared content");

    std::string direct, roundabout;
    // The resolved path serves as the reference instead of the path passed in, because the
    // temporary directory may itself be reached through a symbolic link.
    ASSERT_TRUE(real_path(second, direct, error)) << error.reason;
    // The directory has to exist for the next call: POSIX looks up "sub" before it goes back up
    // through "..".
    fs::create_directories(m_root / "sub");
    ASSERT_TRUE(real_path(path(u8"sub/../second.csv"), roundabout, error)) << error.reason;
    EXPECT_EQ(roundabout, direct);
#ifdef _WIN32
    // Windows takes ".." away from the name before it looks for the directories.
    ASSERT_TRUE(real_path(path(u8"missing/../second.csv"), roundabout, error)) << error.reason;
    EXPECT_EQ(roundabout, direct);
#else
    // POSIX walks the path name by name, so the lookup already fails at "missing" although ".."
    // would lead out of it again.
    EXPECT_FALSE(real_path(path(u8"missing/../second.csv"), roundabout, error));
#endif

    ASSERT_TRUE(remove_file(second, error)) << error.reason;
    EXPECT_EQ(type_of(second), FileType::Missing);
    // Removing one name leaves the content to the other; the data goes only with the last name.
    EXPECT_EQ(read_file(original), "shared content");
    EXPECT_FALSE(remove_file(second, error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
    std::string content = "stale";
    EXPECT_FALSE(read_whole_file(second, content, error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
}

TEST_F(PlatformFiles, CopyInsideTheSystemOrThroughABufferGivesTheSameBytes) {
    std::string content;
    // The text "0,1,2,..." grows past 300000 bytes, more than four of the 65536-byte buffers
    // below. Its running numbers make a lost, doubled or misplaced piece show up in the
    // comparison.
    for (int i = 0; content.size() < 300000; ++i)
        content += std::to_string(i) + ",";
    const std::string source_path = path(u8"source.csv");
    write_file(source_path, content);
    ReadFile source;
    NewFile copy;
    Error error;
    ASSERT_TRUE(source.open(source_path, error));
    ASSERT_TRUE(copy.create(path(u8"copy.csv.tmp-"), Permissions::Usual, error));
    // Five bytes written first put the copy's write position at 5 while reading starts at 10 in
    // the source, so the copy must not take one offset for the other.
    ASSERT_TRUE(copy.write("head:", error));
    // Skips the first ten bytes, "0,1,2,3,4,", so the copied part begins with "5,".
    std::uint64_t offset = 10;
    while (offset < content.size()) {
        // The loop adds nothing to offset when this call succeeds, so it relies on copy_from to
        // move offset on by the bytes copied. A result of 0 or less means that this piece has to
        // go through the buffer.
        const std::ptrdiff_t n = copy.copy_from(source, offset, content.size() - offset, error);
        if (n <= 0) {
            std::string buffer(65536, '\0');
            const std::ptrdiff_t r = source.read_at(offset, buffer.data(), buffer.size(), error);
            // The offset is below the size of the source here, so a read must give at least one
            // byte. A result of 0 would leave the offset where it is and repeat the loop for ever.
            ASSERT_GT(r, 0) << error.reason;
            ASSERT_TRUE(copy.write(buffer.data(), static_cast<std::size_t>(r), error));
            offset += static_cast<std::uint64_t>(r);
        }
    }
    ASSERT_TRUE(copy.rename_over(path(u8"copy.csv"), error)) << error.reason;
    EXPECT_EQ(read_file(path(u8"copy.csv")), "head:" + content.substr(10));
}

TEST_F(PlatformFiles, DirectoriesAreSyncedAndAMissingOneIsNotFound) {
    Directory directory;
    Error error;
    ASSERT_TRUE(directory.open(root(), error)) << error.reason;
    EXPECT_TRUE(directory.sync(error)) << error.reason;
    EXPECT_TRUE(directory.sync_file_system(error)) << error.reason;
    Directory missing;
    EXPECT_FALSE(missing.open(path(u8"missing"), error));
    EXPECT_EQ(error.kind, Error::Kind::NotFound);
    // A failed open leaves the object closed.
    EXPECT_FALSE(missing.is_open());
}

// What a second process gets when it tries the lock: 0 had, 1 refused (another holds it).
int probe(const std::string& kind, const std::string& path, LockMode mode) {
    // Starts the probe program with the three arguments it expects: the kind of lock, the path and
    // the mode. Its exit status is the answer.
    const CommandResult result = test::command_runner().run(
        {CORVANE_LOCK_PROBE, kind, path, mode == LockMode::Shared ? "shared" : "exclusive"});
    EXPECT_TRUE(result.started);
    // Status 2 means that the probe itself failed, for example on a path it could not open, and
    // must not pass for a refusal.
    EXPECT_NE(result.status, 2) << result.errors;
    return result.status;
}

TEST_F(PlatformFiles, LockFileHeldHereIsRefusedToASecondProcessAndHadOnceReleased) {
    const std::string lock_path = path(u8"program.lock");
    struct Case {
        LockMode held, asked;
        int while_held;
    };
    // Only shared with shared can be held together, so only that case expects 0 while the lock is
    // held. The other three pairs have an exclusive side and expect 1.
    const Case cases[] = {
        {LockMode::Exclusive, LockMode::Exclusive, 1},
        {LockMode::Exclusive, LockMode::Shared, 1},
        {LockMode::Shared, LockMode::Exclusive, 1},
        {LockMode::Shared, LockMode::Shared, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.held)) + " " +
                     std::to_string(static_cast<int>(c.asked)));
        FileLock lock;
        Error error;
        ASSERT_TRUE(lock.open(lock_path, error)) << error.reason;
        ASSERT_TRUE(lock.try_lock(c.held, error)) << error.reason;
        EXPECT_EQ(probe("file", lock_path, c.asked), c.while_held);
        lock.release();
        // The same request again after the release: it shows that the refusal came from the lock
        // held here and not from the path or the mode.
        EXPECT_EQ(probe("file", lock_path, c.asked), 0);
    }
    // A lock the second process took ends with it.
    FileLock lock;
    Error error;
    ASSERT_TRUE(lock.open(lock_path, error));
    // An exclusive lock would be refused if even a shared one from the last probe were left.
    EXPECT_TRUE(lock.try_lock(LockMode::Exclusive, error)) << error.reason;
}

// The lock must belong to the opened object and not to the process. POSIX record locks taken with
// fcntl would not do, since they never conflict within one process.
TEST_F(PlatformFiles, ASecondHolderInTheSameProcessIsRefusedToo) {
    const std::string lock_path = path(u8"program.lock");
    FileLock first, second;
    Error error;
    ASSERT_TRUE(first.open(lock_path, error));
    ASSERT_TRUE(second.open(lock_path, error));
    ASSERT_TRUE(first.try_lock(LockMode::Exclusive, error)) << error.reason;
    EXPECT_FALSE(second.try_lock(LockMode::Exclusive, error));
    // Held sets a refusal apart from other failures; lock_probe turns this kind into its exit
    // status 1.
    EXPECT_EQ(error.kind, Error::Kind::Held);
    first.release();
    // The refused object stays open and can try again without a new open.
    EXPECT_TRUE(second.try_lock(LockMode::Exclusive, error)) << error.reason;
    // Waiting for a lock that is free takes it at once.
    Directory directory;
    ASSERT_TRUE(directory.open(root(), error));
    EXPECT_TRUE(directory.lock(LockMode::Exclusive, error)) << error.reason;
}

TEST_F(PlatformFiles, DirectoryLockHeldHereIsRefusedToASecondProcessAndHadOnceClosed) {
    Directory directory;
    Error error;
    ASSERT_TRUE(directory.open(root(), error)) << error.reason;
    // The lock is taken here with the waiting call, while the probe uses try_lock, so the second
    // process answers 1 at once instead of waiting for this one.
    ASSERT_TRUE(directory.lock(LockMode::Exclusive, error)) << error.reason;
    EXPECT_EQ(probe("directory", root(), LockMode::Exclusive), 1);
    // Closing the directory is enough to give up its lock; no separate release is called.
    directory.close();
    EXPECT_EQ(probe("directory", root(), LockMode::Exclusive), 0);
}

// Names with letters outside ASCII ("ü" and "€") go to the system and come back as the same
// UTF-8 bytes: made, replaced, listed, read, locked from a second process and removed.
TEST_F(PlatformFiles, PathsWithLettersOutsideAsciiWorkEverywhere) {
    const std::u8string folder = u8"Daten-\u00fc\u20ac", name = u8"Kurs-\u00fc\u20ac.csv";
    fs::create_directories(m_root / fs::path(folder));
    const std::string directory = path(folder), target = path(folder + u8"/" + name);
    // The last 11 bytes are 6 for "Daten-", 2 for "ü" and 3 for "€". This checks the test's own
    // path before the file functions are tried with it.
    ASSERT_EQ(directory.substr(directory.size() - 11), "Daten-\xC3\xBC\xE2\x82\xAC");
    Error error;
    // The first round places the file where none exists yet, the second replaces the one from the
    // first.
    for (const char* content : {"first\r\n", "second\r\n"}) {
        NewFile file;
        ASSERT_TRUE(file.create(target + ".tmp-", Permissions::Usual, error)) << error.reason;
        ASSERT_TRUE(file.write(content, error)) << error.reason;
        ASSERT_TRUE(file.replace(target, Durability::Sync, error)) << error.reason;
        EXPECT_EQ(read_file(target), content);
    }
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"Kurs-\xC3\xBC\xE2\x82\xAC.csv"});
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"Daten-\xC3\xBC\xE2\x82\xAC"});
    FileStatus st;
    ASSERT_TRUE(status(target, st, error)) << error.reason;
    EXPECT_EQ(st.type, FileType::Regular);
    // The size of "second\r\n", the content of the last round.
    EXPECT_EQ(st.size, 8u);
    std::string resolved;
    ASSERT_TRUE(real_path(target, resolved, error)) << error.reason;
    // Only the end is compared, because resolving may change the part that leads to the temporary
    // directory. name.size() counts UTF-8 bytes, 14 here, and so fits the byte string.
    EXPECT_EQ(resolved.substr(resolved.size() - name.size()), std::string(name.begin(), name.end()));

    const std::string lock_path = path(folder + u8"/Sperre-\u00fc\u20ac.lock");
    FileLock lock;
    ASSERT_TRUE(lock.open(lock_path, error)) << error.reason;
    ASSERT_TRUE(lock.try_lock(LockMode::Exclusive, error)) << error.reason;
    EXPECT_EQ(probe("file", lock_path, LockMode::Exclusive), 1);
    lock.release();
    EXPECT_EQ(probe("file", lock_path, LockMode::Exclusive), 0);

    ASSERT_TRUE(remove_file(target, error)) << error.reason;
    ASSERT_TRUE(remove_file(lock_path, error)) << error.reason;
    // With the data file and the lock file removed nothing may remain, so no temporary file from
    // the two replacements was left either.
    EXPECT_TRUE(names_in(directory).empty());
}

} // namespace
} // namespace corvane::files
