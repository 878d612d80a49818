#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace quill::test {

// A self-signed certificate for 127.0.0.1 and localhost, made fresh for each
// fixture, with its PEM file written to a temporary folder so that a client
// can be told to trust it.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate &) = delete;
    TestCertificate &operator=(const TestCertificate &) = delete;

    X509 *certificate() const { return m_certificate; }
    EVP_PKEY *key() const { return m_key; }
    // PEM file holding the certificate alone.
    QString certificateFile() const { return m_certificateFile; }

private:
    QTemporaryDir m_dir;
    X509 *m_certificate = nullptr;
    EVP_PKEY *m_key = nullptr;
    QString m_certificateFile;
};

} // namespace quill::test
