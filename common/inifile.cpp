/*
 * Parses INI bytes into Line records that point into byte chunks; a record holds offsets of the
 * line and of its section or key name and value. Chunks are only appended, never removed, so every
 * record's offsets stay valid. An edit stores the new text as a chunk of its own, parses that
 * chunk with the same parser, splices the resulting records into m_lines and rebuilds the section
 * index. Saving writes each record's bytes followed by CR LF. The free functions wrap a load, a
 * lookup and, for writes, a save under FileUpdateLock.
 */
#include "common/inifile.h"

#include "common/atomicfile.h"
#include "common/gbktable.h"

#include <cstring>

namespace kavro {

namespace {

inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Names compare without regard to ASCII case; the two bytes of a GBK character compare exactly
// (a trail byte may look like a letter).
bool namesEqual(const char* a, qsizetype na, const char* b, qsizetype nb) {
    if (na != nb)
        return false;
    const gbk::Tables* t = nullptr;
    for (qsizetype i = 0; i < na;) {
        const auto c = static_cast<unsigned char>(a[i]);
        if (c >= 0x80) {
            if (!t)
                t = &gbk::tables();
            const int len = gbk::charLength(*t, a + i, a + na);
            if (std::memcmp(a + i, b + i, static_cast<size_t>(len)) != 0)
                return false;
            i += len;
            continue;
        }
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
        ++i;
    }
    return true;
}

QByteArray encodeName(const QString& name) {
    QByteArray out;
    gbk::encodeAppend(QStringView(name).trimmed(), out);
    return out;
}

// Only spaces and tabs count as blanks; from and to end up bounding the inner text, equal when it
// is all blanks.
void trim(const char* base, qsizetype& from, qsizetype& to) {
    while (from < to && isBlank(base[from]))
        ++from;
    while (to > from && isBlank(base[to - 1]))
        --to;
}

// A value is one line: line ends inside it become blanks.
void flattenLineEnds(QByteArray& bytes, qsizetype from) {
    char* p = bytes.data();
    for (qsizetype i = from; i < bytes.size(); ++i)
        if (p[i] == '\r' || p[i] == '\n')
            p[i] = ' ';
}

}  // namespace

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    ini.m_chunks.push_back(bytes);
    ini.parseInto(0, ini.m_lines);
    ini.rebuildSections();
    return ini;
}

IniFile IniFile::load(const QString& path) {
    return parse(readWholeFile(path));
}

void IniFile::parseInto(int chunk, std::vector<Line>& out) const {
    const QByteArray& bytes = m_chunks[chunk];
    const char* base = bytes.constData();
    const qsizetype size = bytes.size();
    // The reserve guesses about one line per 32 bytes; it only avoids regrowth.
    out.reserve(out.size() + static_cast<size_t>(size / 32 + 1));
    qsizetype pos = 0;
    while (pos < size) {
        const void* lf = std::memchr(base + pos, '\n', static_cast<size_t>(size - pos));
        const qsizetype lineEnd = lf ? static_cast<const char*>(lf) - base : size;
        qsizetype end = lineEnd;
        // A line ends at LF with an optional CR before it, so "a=1\r\nb=2" gives two lines. A
        // final LF adds no empty line, as the loop stops at size.
        if (end > pos && base[end - 1] == '\r')
            --end;
        Line line;
        line.chunk = chunk;
        line.offset = pos;
        line.length = end - pos;
        qsizetype from = pos;
        qsizetype to = end;
        trim(base, from, to);
        // A header without ']' takes the rest of the line as its name.
        if (from < to && base[from] == '[') {
            // The name ends at the first ']' that is a character of its own, not a GBK trail byte.
            const gbk::Tables& t = gbk::tables();
            qsizetype close = from + 1;
            while (close < to && base[close] != ']')
                close += gbk::charLength(t, base + close, base + to);
            qsizetype nameFrom = from + 1;
            qsizetype nameTo = close < to ? close : to;
            trim(base, nameFrom, nameTo);
            line.kind = Kind::Section;
            line.nameOffset = nameFrom - pos;
            line.nameLength = nameTo - nameFrom;
        } else if (from < to && base[from] != ';') {
            // '=' is below every GBK trail byte, so a plain search finds the real one.
            const void* eq = std::memchr(base + from, '=', static_cast<size_t>(to - from));
            if (eq) {
                const qsizetype at = static_cast<const char*>(eq) - base;
                qsizetype keyFrom = from;
                qsizetype keyTo = at;
                trim(base, keyFrom, keyTo);
                // Lines without '=' or with an empty key stay Other and are kept only as text.
                if (keyTo > keyFrom) {
                    qsizetype valueFrom = at + 1;
                    qsizetype valueTo = to;
                    trim(base, valueFrom, valueTo);
                    // One pair of matching quotes is stripped: k = " x " reads as " x " without
                    // the quotes, leading and trailing blank kept.
                    if (valueTo - valueFrom >= 2 && base[valueFrom] == base[valueTo - 1] &&
                        (base[valueFrom] == '"' || base[valueFrom] == '\'')) {
                        ++valueFrom;
                        --valueTo;
                    }
                    line.kind = Kind::Key;
                    line.nameOffset = keyFrom - pos;
                    line.nameLength = keyTo - keyFrom;
                    line.valueOffset = valueFrom - pos;
                    line.valueLength = valueTo - valueFrom;
                }
            }
        }
        out.push_back(line);
        pos = lineEnd + 1;
    }
}

void IniFile::rebuildSections() {
    m_sections.clear();
    // Each section runs from its header to the next header or the end of the file; lines before
    // the first header belong to none.
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
        if (m_lines[i].kind != Kind::Section)
            continue;
        if (!m_sections.empty())
            m_sections.back().end = i;
        m_sections.push_back({i, static_cast<int>(m_lines.size())});
    }
}

const char* IniFile::lineData(const Line& line) const {
    return m_chunks[line.chunk].constData() + line.offset;
}

int IniFile::findSection(const QByteArray& gbkName) const {
    for (int s = 0; s < static_cast<int>(m_sections.size()); ++s) {
        const Line& h = m_lines[m_sections[s].header];
        if (namesEqual(lineData(h) + h.nameOffset, h.nameLength, gbkName.constData(),
                       gbkName.size()))
            return s;
    }
    return -1;
}

int IniFile::findKey(int section, const QByteArray& gbkKey) const {
    // A missing section (-1) or an empty key finds nothing.
    if (section < 0 || gbkKey.isEmpty())
        return -1;
    for (int i = m_sections[section].header + 1; i < m_sections[section].end; ++i) {
        const Line& l = m_lines[i];
        if (l.kind == Kind::Key &&
            namesEqual(lineData(l) + l.nameOffset, l.nameLength, gbkKey.constData(), gbkKey.size()))
            return i;
    }
    return -1;
}

int IniFile::appendChunk(const QByteArray& bytes) {
    m_chunks.push_back(bytes);
    return static_cast<int>(m_chunks.size()) - 1;
}

QByteArray IniFile::toBytes() const {
    qsizetype total = 0;
    for (const Line& l : m_lines)
        total += l.length + 2;
    QByteArray out;
    out.reserve(total);
    for (const Line& l : m_lines) {
        out.append(lineData(l), l.length);
        out.append("\r\n", 2);
    }
    return out;
}

void IniFile::save(const QString& path) const {
    writeFileAtomically(path, toBytes());
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(encodeName(section)) >= 0;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    return findKey(findSection(encodeName(section)), encodeName(key)) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const {
    const int i = findKey(findSection(encodeName(section)), encodeName(key));
    if (i < 0)
        return def;
    const Line& l = m_lines[i];
    return gbk::decode(lineData(l) + l.valueOffset, l.valueLength);
}

QStringList IniFile::sections() const {
    QStringList out;
    for (const Section& s : m_sections) {
        const Line& h = m_lines[s.header];
        out.append(gbk::decode(lineData(h) + h.nameOffset, h.nameLength));
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList out;
    const int s = findSection(encodeName(section));
    if (s < 0)
        return out;
    for (int i = m_sections[s].header + 1; i < m_sections[s].end; ++i)
        if (m_lines[i].kind == Kind::Key)
            out.append(
                gbk::decode(lineData(m_lines[i]) + m_lines[i].nameOffset, m_lines[i].nameLength));
    return out;
}

QByteArray IniFile::keyLine(const QString& key, const QString& value) {
    QByteArray line;
    gbk::encodeAppend(QStringView(key).trimmed(), line);
    line.append('=');
    const qsizetype valueAt = line.size();
    // Quotes are added when the value has edge blanks, which trimming would lose, or is itself
    // wrapped in matching quotes, which parsing would strip. For example, "a" with its quotes is
    // stored as ""a"" and reads back as "a".
    const bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                                            (value.size() >= 2 && value.front() == value.back() &&
                                             (value.front() == u'"' || value.front() == u'\'')));
    if (quote)
        line.append('"');
    gbk::encodeAppend(value, line);
    if (quote)
        line.append('"');
    // Only the value part is flattened; a key with a line end stays multi-line and setValue
    // rejects it.
    flattenLineEnds(line, valueAt);
    return line;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QByteArray gbkSection = encodeName(section);
    const QByteArray gbkKey = encodeName(key);
    if (gbkKey.isEmpty())
        return;
    int s = findSection(gbkSection);
    if (s < 0) {
        QByteArray header = "[" + gbkSection + "]";
        // A section name with line ends would otherwise parse as several lines.
        flattenLineEnds(header, 0);
        std::vector<Line> lines;
        const int chunk = appendChunk(header);
        parseInto(chunk, lines);
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
        rebuildSections();
        // The new header is the last line, so it is the last section.
        s = static_cast<int>(m_sections.size()) - 1;
    }
    const int existing = findKey(s, gbkKey);
    QByteArray newLine;
    if (existing >= 0) {
        // Keep the key as the file spells it.
        const Line& old = m_lines[existing];
        newLine = QByteArray(lineData(old) + old.nameOffset, old.nameLength);
        const QByteArray line = keyLine(key, value);
        // The "=value" part is taken from keyLine so quoting and flattening match a new key.
        newLine.append(line.constData() + line.indexOf('='), line.size() - line.indexOf('='));
    } else {
        newLine = keyLine(key, value);
    }
    std::vector<Line> lines;
    parseInto(appendChunk(newLine), lines);
    // The stored line must parse back as exactly one key, or a later read would not find it.
    if (lines.size() != 1 || lines[0].kind != Kind::Key)
        return;  // a key that cannot be stored (say "[x" or ";x"): nothing to write
    if (existing >= 0) {
        m_lines[existing] = lines[0];
        return;
    }
    // A new key goes after the last key line, or right after the header when there is none, so
    // trailing comments and blank lines stay below it.
    int at = m_sections[s].header + 1;
    for (int i = at; i < m_sections[s].end; ++i)
        if (m_lines[i].kind == Kind::Key)
            at = i + 1;
    m_lines.insert(m_lines.begin() + at, lines[0]);
    rebuildSections();
}

void IniFile::removeKey(const QString& section, const QString& key) {
    const int i = findKey(findSection(encodeName(section)), encodeName(key));
    if (i < 0)
        return;
    // Only the first matching line goes; a duplicate then becomes the one that counts.
    m_lines.erase(m_lines.begin() + i);
    rebuildSections();
}

void IniFile::eraseSection(const QByteArray& gbkName, int* firstHeader) {
    if (firstHeader)
        *firstHeader = -1;
    // Section indices shift after each erase, so each pass searches again. The first copy's header
    // index stays right, as later copies lay after it.
    for (int s = findSection(gbkName); s >= 0; s = findSection(gbkName)) {
        const Section sec = m_sections[s];
        if (firstHeader && *firstHeader < 0)
            *firstHeader = sec.header;
        m_lines.erase(m_lines.begin() + sec.header, m_lines.begin() + sec.end);
        rebuildSections();
    }
}

void IniFile::removeSection(const QString& section) {
    eraseSection(encodeName(section), nullptr);
}

void IniFile::replaceSection(const QString& section,
                             const QList<QPair<QString, QString>>& entries) {
    QByteArray lines;
    for (const auto& [key, value] : entries) {
        // Keys that trim to nothing cannot be stored and are skipped.
        if (encodeName(key).isEmpty())
            continue;
        lines.append(keyLine(key, value));
        lines.append("\r\n");
    }
    replaceSectionLines(section, lines);
}

void IniFile::replaceSectionLines(const QString& section, const QByteArray& gbkLines) {
    const QByteArray gbkSection = encodeName(section);
    int at = -1;
    eraseSection(gbkSection, &at);
    if (at < 0)
        at = static_cast<int>(m_lines.size());
    QByteArray header = "[" + gbkSection + "]";
    flattenLineEnds(header, 0);
    std::vector<Line> lines;
    parseInto(appendChunk(header), lines);
    // Header and body are parsed as separate chunks into one list and inserted together where the
    // first copy stood.
    parseInto(appendChunk(gbkLines), lines);
    m_lines.insert(m_lines.begin() + at, lines.begin(), lines.end());
    rebuildSections();
}

std::vector<IniFile::RawValue> IniFile::numberedValues(const QString& section,
                                                       QByteArrayView prefix) const {
    std::vector<RawValue> out;
    const int s = findSection(encodeName(section));
    if (s < 0)
        return out;
    // One pass: the first line of each number n, for n up to the section's key count (a larger
    // number can never be reached, as the keys stop at the first missing one).
    const int first = m_sections[s].header + 1;
    const int end = m_sections[s].end;
    // A run 0..n-1 needs n key lines, so the section's line count bounds every number worth
    // recording.
    std::vector<int> lineOf(static_cast<size_t>(end - first), -1);
    for (int i = first; i < end; ++i) {
        const Line& l = m_lines[i];
        // The name needs at least one character after the prefix.
        if (l.kind != Kind::Key || l.nameLength <= prefix.size())
            continue;
        const char* name = lineData(l) + l.nameOffset;
        if (!namesEqual(name, prefix.size(), prefix.data(), prefix.size()))
            continue;
        const qsizetype digits = l.nameLength - prefix.size();
        const char* d = name + prefix.size();
        // At most nine digits keeps n in range; a leading zero is rejected, so "Row01" is no
        // number while "Row0" is 0.
        if (digits > 9 || (digits > 1 && d[0] == '0'))
            continue;
        qsizetype n = 0;
        bool ok = true;
        for (qsizetype k = 0; k < digits && ok; ++k) {
            ok = d[k] >= '0' && d[k] <= '9';
            // A non-digit sets ok to false and the value of n is then discarded.
            n = n * 10 + (d[k] - '0');
        }
        // With duplicate numbers the first line wins.
        if (ok && n < static_cast<qsizetype>(lineOf.size()) && lineOf[n] < 0)
            lineOf[n] = i;
    }
    // Example: Row0=a, Row1=b, Row3=c gives a and b; the missing Row2 ends the run.
    for (const int i : lineOf) {
        if (i < 0 || m_lines[i].valueLength == 0)
            break;
        const Line& l = m_lines[i];
        out.push_back({m_chunks[l.chunk], l.offset + l.valueOffset, l.valueLength});
    }
    return out;
}

void UpdateIniFile(const QString& iniPath, const std::function<bool(IniFile&)>& edit) {
    // The lock lives until return, covering load, edit and save, so no other writer's change lands
    // in between.
    const FileUpdateLock lock(iniPath);
    IniFile ini = IniFile::load(iniPath);
    if (edit(ini))
        ini.save(iniPath);
}

void WriteIniString(const QString& iniPath, const QString& section, const QString& key,
                    const QString& value) {
    UpdateIniFile(iniPath, [&](IniFile& ini) {
        ini.setValue(section, key, value);
        return true;
    });
}

QString ReadIniString(const QString& iniPath, const QString& section, const QString& key) {
    return IniFile::load(iniPath).value(section, key);
}

QString ReadIniStringDef(const QString& iniPath, const QString& section, const QString& key,
                         const QString& def) {
    return IniFile::load(iniPath).value(section, key, def);
}

void EraseIniSection(const QString& iniPath, const QString& section) {
    // Erasing what is not there needs neither the lock nor its companion file.
    if (!IniSectionExists(iniPath, section))
        return;
    UpdateIniFile(iniPath, [&](IniFile& ini) {
        // Returning false skips the save when the section vanished meanwhile.
        if (!ini.hasSection(section))
            return false;
        ini.removeSection(section);
        return true;
    });
}

bool IniSectionExists(const QString& iniPath, const QString& section) {
    return IniFile::load(iniPath).hasSection(section);
}

}  // namespace kavro
