#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop as the handler of the URLs the station opens
// (QDesktopServices::setUrlHandler), so a test sees what would have opened.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};
