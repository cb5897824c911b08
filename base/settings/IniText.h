#pragma once

#include <QByteArray>

// setting.ini as it lies on disk and as the settings store reads and writes it.
//
// On disk the file is INI text in UTF-8, as every version of the station has read it
// (Qt's INI reader given the UTF-8 codec). Qt's INI writer given a codec encodes each
// UTF-16 unit of a value alone, which loses every character past U+FFFF, and its
// reader drops a U+FEFF at the start of a value: the store works on the file's
// escaped form instead, which the writer and reader without a codec carry exactly
// (every unit past ASCII as a "\x" escape of its own). These turn one form into the
// other; only values change, keys and section names are Latin-1 to Qt either way.
//
// Widget-free: Core only.
class IniText
{
public:
    // The escaped form of UTF-8 INI text: every character past ASCII in a value as
    // its "\x" escapes (a hex digit after one escaped too, as the writer does, so that
    // no escape runs on into it); a byte-order mark at the start dropped. What Qt's
    // reader without a codec reads from it is what it read from the text with UTF-8.
    static QByteArray escaped(const QByteArray &utf8);
    // The UTF-8 form of INI text that Qt's writer without a codec wrote: each "\x"
    // escape of a character past ASCII in a value written as the character in UTF-8
    // (a pair of surrogates as the one character they make), but for those the UTF-8
    // reader would not give back (a U+FEFF, a surrogate without its pair, U+FFFE and
    // U+FFFF), which stay escaped. escaped() gives the text back.
    static QByteArray utf8(const QByteArray &escaped);
};
