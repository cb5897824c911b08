#pragma once

#include <QMetaType>
#include <QString>

// The sound files of one sound alarm, one per supervised state; an empty path
// plays nothing. Held in column 1 of a sound-alarm node.
struct SoundPaths
{
    QString name;
    QString okSound;
    QString warningSound;
    QString criticalSound;

    bool operator==(const SoundPaths &other) const
    {
        return name == other.name && okSound == other.okSound && warningSound == other.warningSound
            && criticalSound == other.criticalSound;
    }
    bool operator!=(const SoundPaths &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(SoundPaths)
