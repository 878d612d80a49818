/*
 * Builds a P-256 key and a certificate signed with that same key, then writes the certificate to a
 * temporary PEM file. All of this happens in the constructor, and the destructor frees both
 * OpenSSL objects.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace quill::test {

namespace {

// The certificate stands as both issuer and subject in the context, and "hash" takes the public
// key from there, so the key must be set first.
void addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

TestCertificate::TestCertificate()
{
    m_key = EVP_EC_gen("P-256");
    m_certificate = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions need.
    X509_set_version(m_certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m_certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(m_certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(m_certificate), 24 * 3600);
    X509_set_pubkey(m_certificate, m_key);
    X509_NAME *name = X509_get_subject_name(m_certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quillvane test"), -1, -1, 0);
    X509_set_issuer_name(m_certificate, name);
    addExtension(m_certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(m_certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(m_certificate, NID_subject_key_identifier, "hash");
    // The signature covers the fields set above, so it comes after the last of them.
    X509_sign(m_certificate, m_key, EVP_sha256());

    m_certificateFile = m_dir.filePath(QStringLiteral("test-ca.pem"));
    FILE *file = std::fopen(m_certificateFile.toLocal8Bit().constData(), "w");
    if (!file) {
        ADD_FAILURE() << "cannot write the test certificate";
        return;
    }
    PEM_write_X509(file, m_certificate);
    std::fclose(file);
}

TestCertificate::~TestCertificate()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

} // namespace quill::test
