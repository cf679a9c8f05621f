/*
 * Builds, checks and fingerprints the self-signed certificate through OpenSSL. ensure_certificate
 * reads the certificate and key from disk and returns them if they parse and match; otherwise it
 * has make_certificate build a new pair in memory and writes both files. Failures on the way to a
 * new pair are thrown, while an unusable kept pair only leads to a new one.
 */
#include "access/certificate.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "access/private_file.hpp"
#include "access/secrets.hpp"

namespace d73::access {
namespace {

// One deleter with an overload per OpenSSL type, so Owned picks the matching free function at
// compile time. A further type needs its overload here before Owned can hold it.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

[[noreturn]] void _fail(const char* what) {
    throw std::runtime_error(std::string("certificate: ") + what);
}

// Success is any positive result, not just 1: X509_sign returns the signature's size.
void _check(int result, const char* what) {
    if (result <= 0) _fail(what);
}

// The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is freed.
std::string _bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so ext still frees its own object.
void _extend(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext) _fail("extension");
    _check(X509_add_ext(cert, ext.get(), -1), "extension");
}

// Null when the text holds no readable certificate, which the callers must test; only a failed
// allocation throws.
Owned<X509> _read_cert(std::string_view pem) {
    Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) _fail("memory");
    return Owned<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Both halves must parse and the key must belong to the certificate, so a new key left beside an
// older certificate by an interrupted write is turned down.
bool _usable(const Certificate& pair) {
    const auto cert = _read_cert(pair.cert_pem);
    Owned<BIO> bio(BIO_new_mem_buf(pair.key_pem.data(), static_cast<int>(pair.key_pem.size())));
    if (!cert || !bio) return false;
    Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    return key && X509_check_private_key(cert.get(), key.get()) == 1;
}

}  // namespace

Certificate make_certificate(std::string_view address) {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (!key) _fail("key");
    Owned<X509> cert(X509_new());
    if (!cert) _fail("memory");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    _check(X509_set_version(cert.get(), 2), "version");
    // A random serial: a browser that saw an earlier certificate of the same name would
    // refuse a second one with its serial.
    Owned<BIGNUM> serial(BN_new());
    // At most 63 bits keep the serial positive and within eight bytes.
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1)
        _fail("serial");
    if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) _fail("serial");
    // Starting an hour back lets a device whose clock runs slightly behind accept the certificate
    // at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    // 315,360,000 seconds, or 3650 days: leap days are not added.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 60 * 60);
    _check(X509_set_pubkey(cert.get(), key.get()), "public key");
    // This pointer belongs to the certificate and must not be freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    _check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>("Varizi FIR DSP D73"),
                                      -1, -1, 0),
           "name");
    _check(X509_set_issuer_name(cert.get(), name), "issuer");
    _extend(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    _extend(cert.get(), NID_key_usage, "critical,digitalSignature");
    _extend(cert.get(), NID_ext_key_usage, "serverAuth");
    // Browsers compare the address with this extension, not with the common name.
    if (!address.empty()) _extend(cert.get(), NID_subject_alt_name, "IP:" + std::string(address));
    // The signature covers all the fields set above, so a later change to any of them would
    // invalidate it.
    _check(X509_sign(cert.get(), key.get(), EVP_sha256()), "signature");

    Owned<BIO> cert_bio(BIO_new(BIO_s_mem()));
    Owned<BIO> key_bio(BIO_new(BIO_s_mem()));
    if (!cert_bio || !key_bio) _fail("memory");
    _check(PEM_write_bio_X509(cert_bio.get(), cert.get()), "write");
    // No cipher is given, so the key's PEM text is unencrypted and relies on the file's
    // permissions.
    _check(
        PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "write");
    return {_bio_text(cert_bio.get()), _bio_text(key_bio.get())};
}

// The address only matters when a new pair is made; a usable kept pair is returned as it is.
Certificate ensure_certificate(const std::filesystem::path& dir, std::string_view address) {
    const auto cert_path = dir / CERT_FILE_NAME;
    const auto key_path = dir / KEY_FILE_NAME;
    const auto cert = read_text_file(cert_path);
    const auto key = read_text_file(key_path);
    if (cert && key) {
        Certificate kept{*cert, *key};
        if (_usable(kept)) return kept;
    }
    Certificate made = make_certificate(address);
    // The key first: a certificate on disk always has its key beside it.
    write_private_file(key_path, made.key_pem);
    write_private_file(cert_path, made.cert_pem);
    return made;
}

std::string certificate_fingerprint(std::string_view cert_pem) {
    const auto cert = _read_cert(cert_pem);
    if (!cert) _fail("no certificate in the text");
    // Starting from null makes i2d_X509 allocate the buffer, which is then ours to release with
    // OPENSSL_free. The fingerprint is taken over these DER bytes, so line breaks in the PEM text
    // don't affect it.
    unsigned char* der = nullptr;
    const int size = i2d_X509(cert.get(), &der);
    if (size <= 0) _fail("encoding");
    const std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return colon_fingerprint(bytes);
}

}  // namespace d73::access
