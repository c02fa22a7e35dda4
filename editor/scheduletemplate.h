#pragma once
// Day templates: every hour opens one to four times with a spoken time signal (a text entry read
// aloud) followed by a placeholder programme the station replaces with its own.
//
// Generating touches no file. The time-signal texts are the station's live ones (the playout
// reads them every hour), so they are written only when the template is saved, and an existing
// text is replaced only when the operator agrees; the folder is created when missing.
// Plain functions and data; they run on the caller's thread.

#include "common/gridtable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavro {

// Folder of the time-signal texts, in the station folder.
inline const QString kTimeSignalFolder = QStringLiteral("报时文件");
// The placeholder programme after each time signal.
inline const QString kTemplateFiller = QStringLiteral("MP3/金属铃声.mp3");
inline const QString kTemplateFillerRemark = QStringLiteral("请用你的实际节目替换");

struct TimeSignalText {
    QString path;  // absolute
    QString text;  // "现在是北京时间8点整"
};

struct ScheduleTemplate {
    QString path;  // Data/<n>开口节目模版.Wcc of the channel being edited
    GridTable grid;
    QList<TimeSignalText> texts;  // one per opening, in time order
};

// "Data/2开口节目模版.W03": the file a template for channel is saved as.
QString TemplatePath(const QString& stationDir, int openings, int channel);
// "现在是北京时间8点整" / "现在是北京时间8点15分".
QString TimeSignalSentence(int hour, int minute);
// "<station>/报时文件/08点15报时.txt".
QString TimeSignalPath(const QString& stationDir, int hour, int minute);

// The template for openings (1..4) an hour: 48 × openings rows in the editor's shape. The
// reading parameters ("speed,volume,voice") go into each time signal's remark.
ScheduleTemplate GenerateTemplate(int openings, const QString& stationDir, int channel,
                                  const QString& readingParams, int volume);

struct TimeSignalWriteResult {
    int written = 0;
    int kept = 0;        // existing texts left as they were
    QStringList errors;  // one line per text that could not be written
    bool ok() const { return errors.isEmpty(); }
};

// Creates the folder of the texts when missing; false with *error when it cannot.
bool EnsureTimeSignalFolder(const QString& stationDir, QString* error);

// Writes the texts in GBK, each replaced atomically. A text whose file exists with other content
// is replaced only when replaceExisting answers true (asked once, with their count); an existing
// file with the same content counts as kept.
TimeSignalWriteResult WriteTimeSignalTexts(
    const QList<TimeSignalText>& texts, const std::function<bool(int differing)>& replaceExisting);

// The template waiting for its save: its texts are written when the schedule is saved to the
// template's file, and dropped when another schedule is loaded.
class PendingTemplate {
public:
    void set(const ScheduleTemplate& tpl) {
        m_path = tpl.path;
        m_texts = tpl.texts;
    }
    void clear() {
        m_path.clear();
        m_texts.clear();
    }
    // Whether saving to path writes the texts.
    bool appliesTo(const QString& path) const { return !m_texts.isEmpty() && path == m_path; }
    const QList<TimeSignalText>& texts() const { return m_texts; }

private:
    QString m_path;
    QList<TimeSignalText> m_texts;
};

}  // namespace kavro
