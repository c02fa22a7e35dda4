#pragma once
// INI files read and written by the rules of Windows private-profile files: section and key names
// match without regard to case; CR LF (LF accepted); GBK; comments, blank lines, other sections
// and key order are kept when one key or section changes. Values are read whole (no length cut).
// Every write replaces the file atomically; a failed write throws FileError and the old file
// stays whole. Reading a missing file or section gives empty values. Programs share these files
// (the playout and the editor both write Kavro.INI), so every read-change-write of a file holds
// its FileUpdateLock throughout: writers of different keys keep each other's changes.
//
// The free functions read (and write) the file once per call. A caller that reads or writes many
// keys holds an IniFile instead: parse once, look up or edit in memory, save once; to change a
// file that others may write too, it does so inside UpdateIniFile.
// IniFile is plain data, not thread-safe. The free functions and UpdateIniFile may be called from
// any thread and process at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kavro {

class IniFile {
public:
    IniFile() = default;

    // Parses bytes; never fails: lines that are neither section headers, keys nor comments are
    // kept as they are and otherwise ignored, keys before the first section belong to none.
    static IniFile parse(const QByteArray& bytes);
    // The file at path; a missing file gives an empty IniFile. Throws FileError when it exists
    // but cannot be read.
    static IniFile load(const QString& path);
    // The file's bytes: every line as parsed or edited, each ended by CR LF.
    QByteArray toBytes() const;
    // Replaces the file atomically; throws FileError. Takes no lock: a load, change and save of
    // a shared file goes through UpdateIniFile.
    void save(const QString& path) const;

    // With duplicate sections or keys the first one counts, as on Windows.
    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Changes the first such key, keeping its place; a new key goes after the section's last key,
    // a new section at the end of the file. Line ends in the value become blanks (a value is one
    // line); a value with surrounding blanks is stored in quotes so it reads back the same.
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    // Removes every copy of the section, its header and all lines up to the next section.
    void removeSection(const QString& section);
    // Replaces every copy of the section by one section holding exactly these keys, where its
    // first copy stood (at the end when it was missing).
    void replaceSection(const QString& section, const QList<QPair<QString, QString>>& entries);

    // Bulk access for the grid files. A stored value as GBK bytes, shared with the IniFile.
    struct RawValue {
        QByteArray bytes;
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    // The values of keys prefix0, prefix1, ... (decimal, no padding) of the section, in order, up
    // to the first key that is missing or empty; one pass over the section.
    std::vector<RawValue> numberedValues(const QString& section, QByteArrayView prefix) const;
    // As replaceSection, with the section's lines given ready-made: "key=value" lines in GBK,
    // each ended by CR LF (or LF).
    void replaceSectionLines(const QString& section, const QByteArray& gbkLines);
    // The line form of one key, as setValue stores it.
    static QByteArray keyLine(const QString& key, const QString& value);

private:
    enum class Kind : quint8 { Other, Section, Key };
    struct Line {
        int chunk = 0;
        Kind kind = Kind::Other;
        qsizetype offset = 0;  // the line in m_chunks[chunk], without its line end
        qsizetype length = 0;
        qsizetype nameOffset = 0;  // section name or key name, from offset
        qsizetype nameLength = 0;
        qsizetype valueOffset = 0;  // the value, trimmed and unquoted, from offset
        qsizetype valueLength = 0;
    };
    struct Section {
        int header;  // line index of "[name]"
        int end;     // one past its last line
    };

    void parseInto(int chunk, std::vector<Line>& out) const;
    void rebuildSections();
    const char* lineData(const Line& line) const;
    int findSection(const QByteArray& gbkName) const;
    int findKey(int section, const QByteArray& gbkKey) const;
    int appendChunk(const QByteArray& bytes);
    void eraseSection(const QByteArray& gbkName, int* firstHeader);

    std::vector<QByteArray> m_chunks;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
};

// Reads the file, lets edit change it and, when edit returns true, saves it: one read-change-write
// under the file's lock (see FileUpdateLock), so no other writer's change made meanwhile is lost.
// edit runs with the lock held and must not write the file itself. Throws FileError.
void UpdateIniFile(const QString& iniPath, const std::function<bool(IniFile&)>& edit);

void WriteIniString(const QString& iniPath, const QString& section, const QString& key,
                    const QString& value);
QString ReadIniString(const QString& iniPath, const QString& section, const QString& key);
QString ReadIniStringDef(const QString& iniPath, const QString& section, const QString& key,
                         const QString& def);
// Rewrites the file only when the section was there.
void EraseIniSection(const QString& iniPath, const QString& section);
bool IniSectionExists(const QString& iniPath, const QString& section);

}  // namespace kavro
