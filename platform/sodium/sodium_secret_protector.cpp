// Password protection with libsodium.
#include "platform/sodium/sodium_secret_protector.h"

#include "base/app_error.h"
#include "base/utf8_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sodium.h>
#include <vector>

#ifdef _WIN32
#include "platform/environment.h"
#include "platform/files.h"

#include <windows.h>

#include <dpapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

namespace {
// Marks a protected value in the settings file; a clear-text password of an older file never has it.
constexpr std::string_view kMark = "sodium1:";
// Encoding and decoding must use the same variant; with another one, values already in the
// settings file could no longer be read.
constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// sodium_init may be called repeatedly: it gives 0 the first time, 1 when already done and -1 on
// failure. load_key calls this first, which also covers protect and unprotect.
void ensure_sodium() {
    if (sodium_init() < 0) throw AppError(err::DeviceIo, "The password protection library could not start");
}
} // namespace

SodiumSecretProtector::SodiumSecretProtector(std::string key_directory) : m_directory(std::move(key_directory)) {}

#ifdef _WIN32

namespace {

// The key as it lies in its file on Windows: sealed with DPAPI for the current user, so that only
// this user on this machine can open it (the user's profile folder alone would let an administrator
// or a copied backup read it).
std::string seal_key(const std::string& key) {
    // DPAPI's structure wants a non-const pointer although the input is only read, hence the
    // const_cast.
    DATA_BLOB in{static_cast<DWORD>(key.size()), reinterpret_cast<BYTE*>(const_cast<char*>(key.data()))};
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"CorvaneSync password key", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        throw AppError(err::DeviceIo, "The password key could not be sealed for this user (error " +
                                          std::to_string(::GetLastError()) + ")");
    // Copied by length, since sealed bytes may contain zeros, and before the buffer that DPAPI
    // allocated is released.
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return sealed;
}

// The key inside a sealed key file; nothing when it cannot be opened (another user's, damaged).
std::optional<std::string> open_key(const std::string& sealed) {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string key(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The opened key is wiped from DPAPI's buffer before that memory goes back to the system.
    sodium_memzero(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    // The secretbox functions take the key as a bare pointer and read exactly this many bytes, so
    // another length must not get through.
    if (key.size() != crypto_secretbox_KEYBYTES) {
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

} // namespace

std::string SodiumSecretProtector::default_key_directory() {
    const char* appdata = environment_value("APPDATA");
    if (appdata && *appdata) return std::string(appdata) + "\\CorvaneSync";
    const char* profile = environment_value("USERPROFILE");
    return std::string(profile && *profile ? profile : ".") + "\\AppData\\Roaming\\CorvaneSync";
}

// With create false, nothing is returned when no usable key exists. With create true the result is
// a key or an exception, which protect relies on when it dereferences it.
std::optional<std::string> SodiumSecretProtector::load_key(bool create) {
    ensure_sodium();
    const std::string path = key_file();
    std::string sealed;
    files::Error error;
    if (files::read_whole_file(path, sealed, error)) {
        if (auto key = open_key(sealed)) return key;
        if (!create) return std::nullopt;
        // An unusable key file is reported, not replaced: a new key in its place could not open
        // the values protected with the old one.
        throw AppError(err::PathFileAccess, "The password key file " + path + " is damaged or another user's");
    }
    if (!create) return std::nullopt;
    std::error_code ec;
    // The error code is not looked at; if the directory is missing, creating the temporary file
    // fails and reports it.
    std::filesystem::create_directories(path_of(m_directory), ec);
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    const std::string sealed_key = seal_key(key);
    // Written under a temporary name and linked into place, so a key is never half written and a
    // key made by another start at the same moment is never replaced.
    files::NewFile temp;
    // The steps stop at the first failure, and the sync comes before the link so that the final
    // name refers to data already written out.
    bool ok = temp.create(path + ".tmp-", files::Permissions::Private, error) && temp.write(sealed_key, error) &&
              temp.sync(error) && temp.close(error);
    if (!ok || !files::link_file(temp.path(), path, error)) {
        temp.discard();
        sodium_memzero(key.data(), key.size());
        // Linking fails when the name exists, so a key made meanwhile is read here. With create
        // false this call cannot come back to the creating part.
        if (auto existing = load_key(false)) return existing;
        throw AppError(err::PathFileAccess, "Cannot write the password key file " + path + ": " + error.reason);
    }
    temp.discard();
    return key;
}

#else

std::string SodiumSecretProtector::default_key_directory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/corvanesync";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/corvanesync";
}

// Same contract as the Windows variant, but the file holds the key's raw bytes; access is limited
// by the modes 0700 on the directory and 0600 on the file.
std::optional<std::string> SodiumSecretProtector::load_key(bool create) {
    ensure_sodium();
    std::string path = key_file();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::string key(crypto_secretbox_KEYBYTES, '\0');
        ssize_t got = ::read(fd, key.data(), key.size());
        ::close(fd);
        // Fewer bytes than a whole key count as damage; the file is then left as it is.
        if (got == static_cast<ssize_t>(key.size())) return key;
        if (!create) return std::nullopt;
        throw AppError(err::PathFileAccess, "The password key file " + path + " is damaged");
    }
    if (!create) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(path_of(m_directory), ec);
    ::chmod(m_directory.c_str(), 0700);
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    // Written under a temporary name and linked into place, so a key is never half written.
    std::string temp = path + ".tmp-" + std::to_string(::getpid());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw AppError(err::PathFileAccess, "Cannot create the password key file " + path + ": " + std::strerror(errno));
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; its own failure also counts.
    ok = ::close(fd) == 0 && ok;
    // link, unlike rename, refuses to replace an existing file, so the first key to arrive stays.
    if (!ok || ::link(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        // Another start may have created the key at the same moment: use that one.
        if (auto existing = load_key(false)) return existing;
        throw AppError(err::PathFileAccess, "Cannot write the password key file " + path);
    }
    ::unlink(temp.c_str());
    return key;
}

#endif

// The result is the mark followed by the base64 of nonce, authentication tag and ciphertext. For a
// 10-byte secret the box has 24 + 16 + 10 = 50 bytes, which gives 67 characters, or 75 with the
// mark.
std::string SodiumSecretProtector::protect(const std::string& secret) {
    std::string key = *load_key(true);
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
    // A fresh nonce for each call, so the same secret gives a different text every time. It is
    // stored in front because opening needs it.
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), box.data(),
                          reinterpret_cast<const unsigned char*>(key.data()));
    std::string text(sodium_base64_encoded_len(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
    // The encoded length includes the terminating zero, which is cut off here: 68 becomes 67 in
    // the example above.
    text.resize(std::strlen(text.c_str()));
    sodium_memzero(key.data(), key.size());
    return std::string(kMark) + text;
}

bool SodiumSecretProtector::is_protected(const std::string& stored) { return stored.rfind(kMark, 0) == 0; }

// Gives nothing for an unmarked value, a missing key, malformed base64 or a failed authentication.
// It never creates a key, as a new one could not open an old value.
std::optional<std::string> SodiumSecretProtector::unprotect(const std::string& stored) {
    if (!is_protected(stored)) return std::nullopt;
    auto key = load_key(false);
    if (!key) return std::nullopt;
    std::string text = stored.substr(kMark.size());
    // Decoded data is shorter than its base64 text, so the text's size is room enough.
    std::vector<unsigned char> box(text.size());
    std::size_t length = 0;
    // With no end pointer given, the whole text must be valid base64. The minimum of 40 bytes
    // keeps the unsigned subtraction below from wrapping; exactly 40 is an empty secret.
    if (sodium_base642bin(box.data(), box.size(), text.c_str(), text.size(), nullptr, &length, nullptr, kBase64) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    std::string secret(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int result = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()),
                                            box.data() + crypto_secretbox_NONCEBYTES,
                                            length - crypto_secretbox_NONCEBYTES, box.data(),
                                            reinterpret_cast<const unsigned char*>(key->data()));
    // Wiped before the result is looked at, so that it happens on failure too.
    sodium_memzero(key->data(), key->size());
    if (result != 0) return std::nullopt;
    return secret;
}

} // namespace corvane
