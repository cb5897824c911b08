#pragma once

#include <QString>

// How account passwords are kept: an Argon2id string (libsodium's crypto_pwhash_str
// over the password's UTF-8 bytes, salt and cost inside the string). Databases
// written by earlier versions hold the MD5 digest of the password's Latin-1 bytes as
// 32 hexadecimal digits; such a value is still accepted, and the login replaces it
// (PasswordHash::isLegacy tells the caller when).
//
// Neither the password nor a derived value is ever written to a log.
class PasswordHash
{
public:
    // A fresh Argon2id string for `password`; empty only when the hash could not be
    // computed (libsodium unusable or out of memory), which callers treat as failure.
    static QString hash(const QString &password);

    // Whether `password` matches the stored value, Argon2id or legacy MD5. The
    // comparison takes the same time whichever character differs. An empty or
    // unrecognised stored value matches nothing.
    static bool verify(const QString &stored, const QString &password);

    // Spends the work of one Argon2id verification and matches nothing: what a login
    // does for a name without a usable Argon2id string (unknown, inactive, legacy),
    // so that the time of the answer does not tell which account names exist.
    static void verifyDummy(const QString &password);

    // How many Argon2id verifications this process has run, dummies included: the
    // seam through which tests see how much work a login spent.
    static quint64 argon2idVerifications();

    // Whether a stored value is of the legacy MD5 form and should be replaced.
    static bool isLegacy(const QString &stored);

    // The legacy form of `password`: MD5 of its Latin-1 bytes (a character outside
    // Latin-1 counts as '?'), 32 lower-case hexadecimal digits. Kept for reading old
    // rows only; nothing new is stored in this form.
    static QString legacyDigest(const QString &password);
};
