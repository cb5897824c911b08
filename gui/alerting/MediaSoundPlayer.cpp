#include "gui/alerting/MediaSoundPlayer.h"

#include <QMediaContent>
#include <QMediaPlayer>
#include <QUrl>

MediaSoundPlayer::MediaSoundPlayer(QMediaPlayer *player)
    : m_player(player)
{
}

bool MediaSoundPlayer::isPlaying() const
{
    return m_player && m_player->state() == QMediaPlayer::PlayingState;
}

// Compared as a local path, so that a playing sound is recognised as the file it was
// started with: the URL's text never equals a path on this system.
QString MediaSoundPlayer::currentFile() const
{
    return m_player ? m_player->media().request().url().toLocalFile() : QString();
}

void MediaSoundPlayer::play(const QString &file)
{
    if (!m_player)
        return;
    m_player->stop();
    m_player->setMedia(QUrl::fromLocalFile(file));
    m_player->play();
}
