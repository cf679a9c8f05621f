#pragma once
// The remote listener's certificate: self-signed, made once on this computer and kept
// in the data folder, its key readable only by the user. A device checks it by the
// fingerprint the page on this computer shows.

#include <filesystem>
#include <string>
#include <string_view>

namespace d73::access {

inline constexpr const char* CERT_FILE_NAME = "remote_access.crt";
inline constexpr const char* KEY_FILE_NAME = "remote_access.key";

struct Certificate {
    std::string cert_pem;
    std::string key_pem;
};

// A new key (P-256) and a certificate for it naming `address`, good for ten years.
// Throws std::runtime_error.
Certificate make_certificate(std::string_view address);

// The kept pair in `dir`, made and kept first when there is none (or it cannot be read).
// Throws std::runtime_error when it can be neither read nor made.
Certificate ensure_certificate(const std::filesystem::path& dir, std::string_view address);

// The certificate's SHA-256 fingerprint as browsers show it, "AB:CD:...". Throws
// std::runtime_error for text that holds no certificate.
std::string certificate_fingerprint(std::string_view cert_pem);

}  // namespace d73::access
