#pragma once
// Tags written by hand where ffmpeg writes other frames than taggers do: a version 2.3 tag with
// a UTF-16 comment and a front cover, put before an MP3 that has no tag.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace kavro::test {

inline bool prependCommentAndCover(const QString& mp3Path, const QString& comment,
                                   const QByteArray& jpeg) {
    QByteArray comm(
        "\x01"
        "chi"
        "\xff\xfe\0\0"
        "\xff\xfe",
        10);
    comm.append(reinterpret_cast<const char*>(comment.utf16()), comment.size() * 2);
    const QByteArray apic = QByteArray("\0image/jpeg\0\x03\0", 14) + jpeg;
    QByteArray frames;
    for (const auto& [id, data] : {std::pair{"COMM", comm}, std::pair{"APIC", apic}}) {
        frames.append(id);
        for (int shift : {24, 16, 8, 0})
            frames.append(char((data.size() >> shift) & 0xFF));
        frames.append(2, '\0').append(data);
    }
    QByteArray tag("ID3\x03\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        tag.append(char((frames.size() >> shift) & 0x7F));
    QFile f(mp3Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray audio = f.readAll();
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(tag + frames + audio) == tag.size() + frames.size() + audio.size();
}

}  // namespace kavro::test
