// A MetaStock data directory on disk: its index, and writing one security crash-safely.
#include "tools/pxfiles/metastock_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::pxfiles {

namespace {

// Our own temporary files start with this; leftovers of a killed run are removed on the next one.
constexpr const char* kTempPrefix = ".pxfiles-";

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The directory, opened and locked so that two converters never write into it at once.
int open_directory(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) throw ConversionError(system_error(directory));
    if (!S_ISDIR(info.st_mode)) throw ConversionError(directory + ": not a directory");
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw ConversionError(system_error(directory));
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const std::string message = system_error(directory + ": cannot lock");
            ::close(fd);
            throw ConversionError(message);
        }
    }
    return fd;
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> read_optional(int directory_fd, const std::string& directory, const char* name) {
    Descriptor fd(::openat(directory_fd, name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw ConversionError(system_error(join(directory, name)));
    }
    std::string content;
    constexpr std::size_t kBlock = 1 << 16;
    for (;;) {
        const std::size_t size = content.size();
        content.resize(size + kBlock);
        const ssize_t got = ::read(fd.get(), content.data() + size, kBlock);
        content.resize(size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0) break;
        if (got < 0 && errno != EINTR) throw ConversionError(system_error(join(directory, name)));
    }
    return content;
}

unsigned char* bytes(std::string& s, std::size_t offset) {
    return reinterpret_cast<unsigned char*>(s.data()) + offset;
}

// The three index files as found, checked against each other.
struct Index {
    std::string directory;
    std::optional<std::string> master, emaster, xmaster;
    int master_count = 0, xmaster_count = 0;
    std::vector<Security> in_master, in_xmaster;

    [[noreturn]] void damaged(const char* file, const std::string& why) const {
        throw ConversionError(join(directory, file) + ": damaged index file: " + why);
    }
};

Index read_index_files(int directory_fd, const std::string& directory) {
    Index index;
    index.directory = directory;
    index.master = read_optional(directory_fd, directory, "MASTER");
    index.emaster = read_optional(directory_fd, directory, "EMASTER");
    index.xmaster = read_optional(directory_fd, directory, "XMASTER");
    if (index.master) {
        if (index.master->size() < kMasterRecordSize) index.damaged("MASTER", "shorter than its header");
        index.master_count = (*index.master)[0] & 0xFF;
        if (index.master_count > kMaxMasterSecurities) index.damaged("MASTER", "more than 255 securities");
        if (index.master->size() < (index.master_count + 1) * kMasterRecordSize)
            index.damaged("MASTER", "shorter than its count of securities");
        for (int i = 1; i <= index.master_count; ++i)
            index.in_master.push_back(decode_master(bytes(*index.master, i * kMasterRecordSize)));
    } else if (index.emaster || index.xmaster) {
        index.damaged("MASTER", "missing beside EMASTER or XMASTER");
    }
    if (index.emaster) {
        if (index.emaster->size() < kEmasterRecordSize) index.damaged("EMASTER", "shorter than its header");
        // Records EMASTER lacks are made from MASTER's when the directory is written; those it has
        // stand in MASTER's order.
        const std::size_t held = index.emaster->size() / kEmasterRecordSize - 1;
        for (std::size_t i = 1; i <= std::min<std::size_t>(held, index.in_master.size()); ++i)
            if ((*index.emaster)[i * kEmasterRecordSize + 2] != (*index.master)[i * kMasterRecordSize])
                index.damaged("EMASTER", "record " + std::to_string(i) + " does not match MASTER's");
    }
    if (index.xmaster) {
        if (index.xmaster->size() < kXmasterRecordSize || !has_xmaster_magic(bytes(*index.xmaster, 0)))
            index.damaged("XMASTER", "no XMASTER header");
        index.xmaster_count = xmaster_count(bytes(*index.xmaster, 0));
        if (index.xmaster->size() < (index.xmaster_count + 1) * kXmasterRecordSize)
            index.damaged("XMASTER", "shorter than its count of securities");
        for (int i = 1; i <= index.xmaster_count; ++i)
            index.in_xmaster.push_back(decode_xmaster(bytes(*index.xmaster, i * kXmasterRecordSize)));
    }
    return index;
}

// A file's new content, written to a temporary name beside it and synced, waiting to be renamed.
class PendingFile {
  public:
    PendingFile(int directory_fd, const std::string& directory, std::string name, const std::string& content)
        : m_directory(directory), m_name(std::move(name)) {
        std::string pattern = join(directory, kTempPrefix + m_name + "-XXXXXX");
        Descriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd.get() < 0) throw ConversionError(system_error(join(directory, m_name) + ": cannot write"));
        m_temp = pattern;
        // A replaced file keeps its permissions; a new one gets the usual ones for the user's umask.
        struct stat old {};
        mode_t mode = 0;
        if (::fstatat(directory_fd, m_name.c_str(), &old, 0) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        std::size_t written = 0;
        while (written < content.size()) {
            const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write");
            written += static_cast<std::size_t>(n);
        }
        if (::fchmod(fd.get(), mode) != 0) fail("cannot set permissions of");
        if (::fsync(fd.get()) != 0) fail("cannot sync");
    }
    ~PendingFile() {
        if (!m_temp.empty()) ::unlink(m_temp.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void rename_into_place() {
        const std::string target = join(m_directory, m_name);
        if (::rename(m_temp.c_str(), target.c_str()) != 0)
            throw ConversionError(system_error(target + ": cannot be replaced"));
        m_temp.clear();
    }

  private:
    [[noreturn]] void fail(const char* what) {
        throw ConversionError(system_error(std::string(what) + " " + join(m_directory, m_name)));
    }
    std::string m_directory, m_name, m_temp;
};

void remove_leftover_temporaries(const std::string& directory) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing))
        if (std::strncmp(entry->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
            leftovers.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : leftovers)
        ::unlink(join(directory, name).c_str());
}

// The lowest F-number no security uses: 1 to 255 while MASTER has room, then 256 and up.
int lowest_free_number(const Index& index) {
    std::set<int> used;
    for (const Security& s : index.in_master)
        used.insert(s.number);
    for (const Security& s : index.in_xmaster)
        used.insert(s.number);
    if (index.master_count < kMaxMasterSecurities)
        for (int n = 1; n <= kMaxMasterSecurities; ++n)
            if (!used.count(n)) return n;
    // The highest number leaves room for XMASTER's next free number in two bytes.
    for (int n = kFirstXmasterNumber; n < kMaxXmasterNumber; ++n)
        if (!used.count(n)) return n;
    throw ConversionError(join(index.directory, "XMASTER") + ": no free F-number left");
}

} // namespace

std::vector<Security> read_index(const std::string& directory) {
    Descriptor fd(open_directory(directory));
    Index index = read_index_files(fd.get(), directory);
    std::vector<Security> all = index.in_master;
    all.insert(all.end(), index.in_xmaster.begin(), index.in_xmaster.end());
    return all;
}

void write_security(const std::string& directory, const PriceFile& prices) {
    Descriptor fd(open_directory(directory));
    Index index = read_index_files(fd.get(), directory);

    Security security;
    security.symbol = prices.symbol;
    security.name = prices.name;
    security.period = prices.period;
    security.first_date = prices.records.front().date;
    security.last_date = prices.records.back().date;

    auto same = [&](const Security& s) { return s.symbol == security.symbol && s.period == security.period; };
    std::string master = index.master.value_or(std::string(kMasterRecordSize, '\0'));
    std::string emaster = index.emaster.value_or(std::string(kEmasterRecordSize, '\0'));
    std::optional<std::string> xmaster = index.xmaster;

    // EMASTER gets the records it lacks from MASTER's, so that both stand in the same order.
    bool made_records = !index.emaster;
    for (std::size_t i = emaster.size() / kEmasterRecordSize; i <= index.in_master.size(); ++i) {
        emaster.resize((i + 1) * kEmasterRecordSize, '\0');
        encode_emaster(index.in_master[i - 1], bytes(emaster, i * kEmasterRecordSize));
        made_records = true;
    }
    if (made_records) std::memcpy(emaster.data(), master.data(), 4); // count and highest F-number

    auto in_master = std::find_if(index.in_master.begin(), index.in_master.end(), same);
    auto in_xmaster = std::find_if(index.in_xmaster.begin(), index.in_xmaster.end(), same);
    if (in_master != index.in_master.end()) {
        const std::size_t slot = static_cast<std::size_t>(in_master - index.in_master.begin()) + 1;
        security.number = in_master->number;
        update_master(security, bytes(master, slot * kMasterRecordSize));
        update_emaster(security, bytes(emaster, slot * kEmasterRecordSize));
    } else if (in_xmaster != index.in_xmaster.end()) {
        const std::size_t slot = static_cast<std::size_t>(in_xmaster - index.in_xmaster.begin()) + 1;
        security.number = in_xmaster->number;
        update_xmaster(security, bytes(*xmaster, slot * kXmasterRecordSize));
    } else {
        security.number = lowest_free_number(index);
        if (security.number <= kMaxMasterSecurities) {
            const std::size_t slot = static_cast<std::size_t>(index.master_count) + 1;
            master.resize(std::max(master.size(), (slot + 1) * kMasterRecordSize), '\0');
            emaster.resize(std::max(emaster.size(), (slot + 1) * kEmasterRecordSize), '\0');
            encode_master(security, bytes(master, slot * kMasterRecordSize));
            encode_emaster(security, bytes(emaster, slot * kEmasterRecordSize));
            const int highest = std::max<int>(master[2] & 0xFF, security.number);
            encode_master_header(static_cast<int>(slot), highest, bytes(master, 0));
            encode_master_header(static_cast<int>(slot), highest, bytes(emaster, 0));
        } else {
            if (!xmaster) xmaster = std::string(kXmasterRecordSize, '\0');
            const std::size_t slot = static_cast<std::size_t>(index.xmaster_count) + 1;
            xmaster->resize(std::max(xmaster->size(), (slot + 1) * kXmasterRecordSize), '\0');
            encode_xmaster(security, bytes(*xmaster, slot * kXmasterRecordSize));
            const int next_free = std::max<int>(
                index.xmaster ? static_cast<int>(get_u16(bytes(*xmaster, 18))) : 0, security.number + 1);
            encode_xmaster_header(static_cast<int>(slot), next_free, bytes(*xmaster, 0));
        }
    }

    // Everything is written and synced under temporary names before the first rename, so that a
    // failure up to here leaves the directory as it was.
    remove_leftover_temporaries(directory);
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.push_back(
        std::make_unique<PendingFile>(fd.get(), directory, data_file_name(security.number),
                                      encode_data_file(prices.records.data(), prices.records.size())));
    if (emaster != index.emaster)
        pending.push_back(std::make_unique<PendingFile>(fd.get(), directory, "EMASTER", emaster));
    if (xmaster != index.xmaster)
        pending.push_back(std::make_unique<PendingFile>(fd.get(), directory, "XMASTER", *xmaster));
    if (master != index.master)
        pending.push_back(std::make_unique<PendingFile>(fd.get(), directory, "MASTER", master));
    for (auto& file : pending)
        file->rename_into_place();
    if (::fsync(fd.get()) != 0) throw ConversionError(system_error(directory + ": cannot sync"));
}

} // namespace corvane::pxfiles
