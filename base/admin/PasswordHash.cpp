#include "base/admin/PasswordHash.h"

#include <QCryptographicHash>

#include <atomic>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init is safe to call repeatedly and from several threads; it answers
    // -1 only when the library cannot work at all.
    return sodium_init() >= 0;
}

std::atomic<quint64> verifications{0};

// An Argon2id string of a random password nobody knows, made with the limits hash()
// uses, so verifying against it costs what verifying a real account costs.
const char dummyHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$F+4rs2DA2zPpMWBNgVNnww$/Eavs8EW6ptQosuHgsaGw3+hdK5bVBs66Pp7E1gSEow";

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString PasswordHash::hash(const QString &password)
{
    if (!sodiumReady())
        return QString();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The interactive limits (64 MiB, two passes) keep a login well under a second
    // on the station's hardware; the Argon2id variant is named explicitly so a
    // library default can never change what is stored.
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool PasswordHash::verify(const QString &stored, const QString &password)
{
    if (!sodiumReady())
        return false;
    if (isLegacy(stored)) {
        const QByteArray expected = stored.toLower().toLatin1();
        const QByteArray typed = legacyDigest(password).toLatin1();
        return sodium_memcmp(expected.constData(), typed.constData(), static_cast<size_t>(expected.size())) == 0;
    }
    if (!stored.startsWith(QLatin1String("$argon2")))
        return false;
    const QByteArray storedText = stored.toLatin1();
    if (storedText.size() >= int(crypto_pwhash_STRBYTES))
        return false;
    const QByteArray utf8 = password.toUtf8();
    ++verifications;
    // crypto_pwhash_str_verify compares in constant time and reads the algorithm,
    // salt and cost from the stored string.
    return crypto_pwhash_str_verify(storedText.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
        == 0;
}

void PasswordHash::verifyDummy(const QString &password)
{
    verify(QLatin1String(dummyHash), password);
}

quint64 PasswordHash::argon2idVerifications()
{
    return verifications.load();
}

bool PasswordHash::isLegacy(const QString &stored)
{
    if (stored.size() != 32)
        return false;
    for (const QChar c : stored) {
        if (!isHexDigit(c))
            return false;
    }
    return true;
}

QString PasswordHash::legacyDigest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
}
