/*
 * Checks that a certificate and its key are made once in a directory, reused on later calls, and
 * replaced when the two files no longer belong together. Certificates are compared by fingerprint,
 * the value a device's user would check.
 */
#include <gtest/gtest.h>

#include <regex>

#include "../server/temp_dir.hpp"
#include "access/certificate.hpp"

namespace d73::access {
namespace {

TEST(Certificate, MadeOnceKeptAfterAndItsKeyOnlyTheUsers) {
    test::TempDir dir;
    const Certificate first = ensure_certificate(dir.path(), "127.0.0.2");
    const std::string fingerprint = certificate_fingerprint(first.cert_pem);
    // 31 pairs with a colon and a last one without make 32 bytes, the size of a SHA-256 digest.
    EXPECT_TRUE(std::regex_match(fingerprint, std::regex("([0-9A-F]{2}:){31}[0-9A-F]{2}")))
        << fingerprint;
    const auto perms = std::filesystem::status(dir / KEY_FILE_NAME).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    EXPECT_EQ(test::read_file(dir / KEY_FILE_NAME), first.key_pem);

    // Kept: a paired device that checked the fingerprint sees the same one.
    EXPECT_EQ(certificate_fingerprint(ensure_certificate(dir.path(), "10.0.0.9").cert_pem),
              fingerprint);
    // Two computers never share one.
    EXPECT_NE(certificate_fingerprint(make_certificate("127.0.0.2").cert_pem), fingerprint);
}

TEST(Certificate, ABrokenPairIsMadeAnew) {
    test::TempDir dir;
    const Certificate first = ensure_certificate(dir.path(), "127.0.0.2");
    const Certificate other = make_certificate("127.0.0.2");
    // A key that is not the certificate's.
    test::write_file(dir / KEY_FILE_NAME, other.key_pem);
    // Both files are readable here and only the match between them is broken, so checking each
    // alone would not notice.
    const Certificate made = ensure_certificate(dir.path(), "127.0.0.2");
    EXPECT_NE(certificate_fingerprint(made.cert_pem), certificate_fingerprint(first.cert_pem));
    test::write_file(dir / CERT_FILE_NAME, "garbage");
    // The same text that makes certificate_fingerprint() throw must not stop ensure_certificate(),
    // which makes a new pair instead.
    EXPECT_NO_THROW(ensure_certificate(dir.path(), "127.0.0.2"));
    EXPECT_THROW(certificate_fingerprint("garbage"), std::runtime_error);
}

}  // namespace
}  // namespace d73::access
