// A MetaStock data directory on disk: its index, and writing one security crash-safely.
#include "tools/pxfiles/metastock_directory.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

namespace corvane::pxfiles {

namespace {

// Our own temporary files start with this; leftovers of a killed run are removed on the next one.
constexpr const char* kTempPrefix = ".pxfiles-";

std::string system_error(const std::string& what, const files::Error& error) {
    return what + ": " + error.reason;
}

// A trailing slash is not doubled: "data/" and "data" both give "data/MASTER".
std::string join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The directory, opened and locked so that two converters never write into it at once.
void open_directory(const std::string& directory, files::Directory& opened) {
    // The status is asked first so that a plain file given as the directory gets its own message
    // instead of whatever opening it would report.
    files::FileStatus info;
    files::Error error;
    if (!files::status(directory, info, error)) throw ConversionError(system_error(directory, error));
    if (info.type != files::FileType::Directory) throw ConversionError(directory + ": not a directory");
    if (!opened.open(directory, error)) throw ConversionError(system_error(directory, error));
    if (!opened.lock(files::LockMode::Exclusive, error)) {
        opened.close();
        throw ConversionError(system_error(directory + ": cannot lock", error));
    }
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> read_optional(const std::string& directory, const char* name) {
    // Only a missing file gives nothing. An empty file comes back as an empty string, which
    // read_index_files then refuses as shorter than its header, and any other read error stops the
    // run, so an unreadable index is never mistaken for an absent one.
    std::string content;
    files::Error error;
    if (!files::read_whole_file(join(directory, name), content, error)) {
        if (error.kind == files::Error::Kind::NotFound) return std::nullopt;
        throw ConversionError(system_error(join(directory, name), error));
    }
    return content;
}

// The pointer holds only until the string is next resized, so callers ask for it anew after each
// resize instead of keeping it.
unsigned char* bytes(std::string& s, std::size_t offset) {
    return reinterpret_cast<unsigned char*>(s.data()) + offset;
}

// The three index files as found, checked against each other.
struct Index {
    std::string directory;
    // Raw file contents; no value means that the file does not exist. write_security edits copies
    // and compares them with these to see which files changed.
    std::optional<std::string> master, emaster, xmaster;
    int master_count = 0, xmaster_count = 0;
    // Decoded records in file order. Record 0 of a file is its header, so element i here is record
    // i + 1 there.
    std::vector<Security> in_master, in_xmaster;

    [[noreturn]] void damaged(const char* file, const std::string& why) const {
        throw ConversionError(join(directory, file) + ": damaged index file: " + why);
    }
};

// Call this with the directory locked, as both callers do, so that another converter cannot
// replace one of the three files between the reads. Every size is checked before the bytes it
// covers are read, since the decoders take bare pointers and check nothing themselves.
Index read_index_files(const std::string& directory) {
    Index index;
    index.directory = directory;
    index.master = read_optional(directory, "MASTER");
    index.emaster = read_optional(directory, "EMASTER");
    index.xmaster = read_optional(directory, "XMASTER");
    if (index.master) {
        if (index.master->size() < kMasterRecordSize) index.damaged("MASTER", "shorter than its header");
        // The mask undoes the sign extension of char: a count byte of 0xC8 is 200, not -56.
        index.master_count = (*index.master)[0] & 0xFF;
        if (index.master_count > kMaxMasterSecurities) index.damaged("MASTER", "more than 255 securities");
        // The header takes one record's room, so 3 securities need 4 records. A longer file is
        // accepted, and its extra bytes are kept.
        if (index.master->size() < (index.master_count + 1) * kMasterRecordSize)
            index.damaged("MASTER", "shorter than its count of securities");
        for (int i = 1; i <= index.master_count; ++i)
            index.in_master.push_back(decode_master(bytes(*index.master, i * kMasterRecordSize)));
    } else if (index.emaster || index.xmaster) {
        // Without MASTER the other two have nothing to be checked against. A directory with none
        // of the three is a valid empty one.
        index.damaged("MASTER", "missing beside EMASTER or XMASTER");
    }
    if (index.emaster) {
        if (index.emaster->size() < kEmasterRecordSize) index.damaged("EMASTER", "shorter than its header");
        // Records EMASTER lacks are made from MASTER's when the directory is written; those it has
        // stand in MASTER's order.
        const std::size_t held = index.emaster->size() / kEmasterRecordSize - 1;
        // Compares the F-numbers, byte 2 of an EMASTER record and byte 0 of a MASTER record.
        // write_security uses one slot number for both files, so a differing order would make it
        // update another security's record. EMASTER records beyond MASTER's count are not
        // compared.
        for (std::size_t i = 1; i <= std::min<std::size_t>(held, index.in_master.size()); ++i)
            if ((*index.emaster)[i * kEmasterRecordSize + 2] != (*index.master)[i * kMasterRecordSize])
                index.damaged("EMASTER", "record " + std::to_string(i) + " does not match MASTER's");
    }
    if (index.xmaster) {
        if (index.xmaster->size() < kXmasterRecordSize || !has_xmaster_magic(bytes(*index.xmaster, 0)))
            index.damaged("XMASTER", "no XMASTER header");
        // This count is read only after the check above has shown that a full header is there.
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
    // When a step here throws, the destructor of this class does not run, but that of the finished
    // member m_file does, which removes the temporary file.
    PendingFile(const std::string& directory, std::string name, const std::string& content)
        : m_directory(directory), m_name(std::move(name)) {
        const std::string target = join(directory, m_name);
        files::Error error;
        if (!m_file.create(join(directory, kTempPrefix + m_name + "-"), files::Permissions::Private, error))
            throw ConversionError(system_error(target + ": cannot write", error));
        // A replaced file keeps its permissions; a new one gets the usual ones for the user's umask.
        if (!m_file.write(content, error)) fail("cannot write", error);
        // Done before the rename, so that the file never stands under its final name with the
        // private permissions it was created with.
        if (!m_file.take_permissions_of(target, error)) fail("cannot set permissions of", error);
        if (!m_file.sync(error)) fail("cannot sync", error);
        m_file.close(error);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary file lies in the same directory as its target, so the rename stays within one
    // file system and replaces the old file in one step.
    void rename_into_place() {
        const std::string target = join(m_directory, m_name);
        files::Error error;
        if (!m_file.rename_over(target, error))
            throw ConversionError(system_error(target + ": cannot be replaced", error));
    }

  private:
    [[noreturn]] void fail(const char* what, const files::Error& error) {
        throw ConversionError(system_error(std::string(what) + " " + join(m_directory, m_name), error));
    }
    std::string m_directory, m_name;
    files::NewFile m_file; // removed unless it was renamed into place
};

// Run this under the directory lock and before any PendingFile is made: it goes by the prefix
// alone and would delete temporaries still in use. Failures to list or remove are ignored, since a
// leftover does not hinder the writing.
void remove_leftover_temporaries(const std::string& directory) {
    std::vector<std::string> names;
    files::Error error;
    if (!files::list_directory(directory, names, error)) return;
    for (const std::string& name : names)
        if (name.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0)
            files::remove_file(join(directory, name), error);
}

// The lowest F-number no security uses: 1 to 255 while MASTER has room, then 256 and up.
int lowest_free_number(const Index& index) {
    // Numbers are collected from both indexes because they name data files in one directory. With
    // F1, F2 and F4 in use the answer is 3, so a gap is filled before the range grows.
    std::set<int> used;
    for (const Security& s : index.in_master)
        used.insert(s.number);
    for (const Security& s : index.in_xmaster)
        used.insert(s.number);
    // MASTER counts its securities in one byte. Once it is full, a gap in the low numbers no
    // longer helps, as there is no slot to put the record in.
    if (index.master_count < kMaxMasterSecurities)
        for (int n = 1; n <= kMaxMasterSecurities; ++n)
            if (!used.count(n)) return n;
    // The highest number leaves room for XMASTER's next free number in two bytes.
    for (int n = kFirstXmasterNumber; n < kMaxXmasterNumber; ++n)
        if (!used.count(n)) return n;
    throw ConversionError(join(index.directory, "XMASTER") + ": no free F-number left");
}

} // namespace

// Reading takes the same exclusive lock as writing, so the lists cannot mix the index files of
// before and after another converter's run.
std::vector<Security> read_index(const std::string& directory) {
    files::Directory opened;
    open_directory(directory, opened);
    Index index = read_index_files(directory);
    std::vector<Security> all = index.in_master;
    all.insert(all.end(), index.in_xmaster.begin(), index.in_xmaster.end());
    return all;
}

// Works in three stages: read the index under the lock, change copies of the index files in
// memory, then write what changed. The lock object lives until the return, so the slot and
// F-number chosen here cannot be taken by another converter in between.
void write_security(const std::string& directory, const PriceFile& prices) {
    files::Directory opened;
    open_directory(directory, opened);
    Index index = read_index_files(directory);

    Security security;
    security.symbol = prices.symbol;
    security.name = prices.name;
    security.period = prices.period;
    // The records must not be empty, since front() and back() need one, and must be in date order
    // for these to be the first and last dates.
    security.first_date = prices.records.front().date;
    security.last_date = prices.records.back().date;

    // The period belongs to the identity: one symbol may stand in the index once for each period.
    auto same = [&](const Security& s) { return s.symbol == security.symbol && s.period == security.period; };
    // A missing file starts as a zeroed header record alone, so that record 1 begins at the same
    // offset as in an existing file.
    std::string master = index.master.value_or(std::string(kMasterRecordSize, '\0'));
    std::string emaster = index.emaster.value_or(std::string(kEmasterRecordSize, '\0'));
    std::optional<std::string> xmaster = index.xmaster;

    // EMASTER gets the records it lacks from MASTER's, so that both stand in the same order.
    bool made_records = !index.emaster;
    // The division counts the header too, so it gives the first missing record. With 5 securities
    // in MASTER and an EMASTER of header and 3 records, i starts at 4 and records 4 and 5 are
    // made. A complete EMASTER skips the loop.
    for (std::size_t i = emaster.size() / kEmasterRecordSize; i <= index.in_master.size(); ++i) {
        emaster.resize((i + 1) * kEmasterRecordSize, '\0');
        encode_emaster(index.in_master[i - 1], bytes(emaster, i * kEmasterRecordSize));
        made_records = true;
    }
    if (made_records) std::memcpy(emaster.data(), master.data(), 4); // count and highest F-number

    auto in_master = std::find_if(index.in_master.begin(), index.in_master.end(), same);
    auto in_xmaster = std::find_if(index.in_xmaster.begin(), index.in_xmaster.end(), same);
    if (in_master != index.in_master.end()) {
        // The slot is one more than the list position because of the header record. No header
        // changes in this branch, as neither the count nor the numbers do.
        const std::size_t slot = static_cast<std::size_t>(in_master - index.in_master.begin()) + 1;
        security.number = in_master->number;
        update_master(security, bytes(master, slot * kMasterRecordSize));
        update_emaster(security, bytes(emaster, slot * kEmasterRecordSize));
    } else if (in_xmaster != index.in_xmaster.end()) {
        const std::size_t slot = static_cast<std::size_t>(in_xmaster - index.in_xmaster.begin()) + 1;
        security.number = in_xmaster->number;
        // A match in this list implies that XMASTER exists, so the optional holds a value here.
        update_xmaster(security, bytes(*xmaster, slot * kXmasterRecordSize));
    } else {
        security.number = lowest_free_number(index);
        if (security.number <= kMaxMasterSecurities) {
            const std::size_t slot = static_cast<std::size_t>(index.master_count) + 1;
            // Growing only when needed keeps bytes that a longer file has after its counted
            // records. The new record goes right behind the last counted one, over whatever stood
            // there.
            master.resize(std::max(master.size(), (slot + 1) * kMasterRecordSize), '\0');
            emaster.resize(std::max(emaster.size(), (slot + 1) * kEmasterRecordSize), '\0');
            encode_master(security, bytes(master, slot * kMasterRecordSize));
            encode_emaster(security, bytes(emaster, slot * kEmasterRecordSize));
            // A filled gap must not lower the highest number: with 12 in the header and new number
            // 3 it stays 12.
            const int highest = std::max<int>(master[2] & 0xFF, security.number);
            encode_master_header(static_cast<int>(slot), highest, bytes(master, 0));
            encode_master_header(static_cast<int>(slot), highest, bytes(emaster, 0));
        } else {
            // XMASTER comes into being with the first security that does not go into MASTER.
            if (!xmaster) xmaster = std::string(kXmasterRecordSize, '\0');
            const std::size_t slot = static_cast<std::size_t>(index.xmaster_count) + 1;
            xmaster->resize(std::max(xmaster->size(), (slot + 1) * kXmasterRecordSize), '\0');
            encode_xmaster(security, bytes(*xmaster, slot * kXmasterRecordSize));
            // The stored next free number only grows. A new XMASTER whose first security is 256
            // gets 257; one that already says 300 keeps 300 when 258 is filled in.
            const int next_free = std::max<int>(
                index.xmaster ? static_cast<int>(get_u16(bytes(*xmaster, 18))) : 0, security.number + 1);
            encode_xmaster_header(static_cast<int>(slot), next_free, bytes(*xmaster, 0));
        }
    }

    // Everything is written and synced under temporary names before the first rename, so that a
    // failure up to here leaves the directory as it was.
    remove_leftover_temporaries(directory);
    // Held by pointer because a PendingFile can be neither copied nor moved. If making a later one
    // throws, the vector's destruction removes the temporaries of the earlier ones.
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.push_back(
        std::make_unique<PendingFile>(directory, data_file_name(security.number),
                                      encode_data_file(prices.records.data(), prices.records.size())));
    // A file that did not exist compares unequal to any string and is therefore written. XMASTER
    // is compared as optional with optional, so it is not created when it was absent and is not
    // needed.
    if (emaster != index.emaster)
        pending.push_back(std::make_unique<PendingFile>(directory, "EMASTER", emaster));
    if (xmaster != index.xmaster)
        pending.push_back(std::make_unique<PendingFile>(directory, "XMASTER", *xmaster));
    // MASTER comes last because it decides which securities count. If the run stops before its
    // rename, EMASTER may hold one record more than MASTER counts, which read_index_files accepts
    // beside an existing MASTER, and the next new security takes that slot.
    if (master != index.master) pending.push_back(std::make_unique<PendingFile>(directory, "MASTER", master));
    for (auto& file : pending)
        file->rename_into_place();
    // Syncing the directory makes the renames themselves durable. The new files are already in
    // place by now, so an error here is reported but undoes nothing.
    files::Error error;
    if (!opened.sync(error)) throw ConversionError(system_error(directory + ": cannot sync", error));
}

} // namespace corvane::pxfiles
