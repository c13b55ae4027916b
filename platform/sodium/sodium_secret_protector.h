// Password protection with libsodium: secretbox encryption under a random per-user key kept in the
// user's configuration directory with owner-only permissions.
#pragma once

#include "platform/platform.h"

namespace corvane {

class SodiumSecretProtector : public SecretProtector {
public:
    // key_directory: where the key file lives; by default $XDG_CONFIG_HOME/corvanesync or
    // ~/.config/corvanesync.
    explicit SodiumSecretProtector(std::string key_directory = default_key_directory());
    std::string protect(const std::string& secret) override;
    bool is_protected(const std::string& stored) override;
    std::optional<std::string> unprotect(const std::string& stored) override;

    static std::string default_key_directory();
    std::string key_file() const { return m_directory + "/secret.key"; }

private:
    std::optional<std::string> load_key(bool create);
    std::string m_directory;
};

} // namespace corvane
