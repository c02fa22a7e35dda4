/*
 * Opens a fixed-size shared memory block, either a named POSIX object or a memfd of this process
 * alone, and maps it read-write. Flag bytes 0..31 can be claimed through open-file-description
 * locks on single bytes. Both open and openPrivate end in mapBlock, which keeps the descriptor
 * because every lock lives on it. close must release the owned flags before it unmaps and closes.
 * Single bytes are read and written with acquire/release atomics, and a message is stored length,
 * then text, then flag.
 */
#include "playout/sharedblock.h"

#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavro {

namespace {
// shm_open wants a name that begins with a slash: "abc" becomes "/abc", and "/abc" is left as it
// is.
QByteArray posixName(const QString& name) {
    QByteArray n = name.toUtf8();
    if (!n.startsWith('/'))
        n.prepend('/');
    return n;
}
// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}
}  // namespace

SharedProgramBlock::~SharedProgramBlock() {
    close();
}

QString SharedProgramBlock::DefaultName() {
    const QByteArray env = qgetenv("KAVRO_BLOCK");
    return env.isEmpty() ? QStringLiteral("OstraApplication") : QString::fromUtf8(env);
}

bool SharedProgramBlock::open(const QString& name, QString* error) {
    close();
    const QByteArray n = posixName(name);
    int fd = ::shm_open(n.constData(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("shm_open %1: %2").arg(QString::fromUtf8(n), systemError());
        return false;
    }
    // A block just created has size 0, and so has one whose creator has not sized it yet; growing
    // it to the full size fills it with zeros, and a second ftruncate to the same size changes
    // nothing, so the creation race is harmless.
    struct stat st {};
    // The object is grown only when it is smaller than kSize; a larger object is left alone and
    // only its first kSize bytes are mapped.
    if (::fstat(fd, &st) != 0 || (st.st_size < kSize && ::ftruncate(fd, kSize) != 0)) {
        if (error)
            *error = QStringLiteral("shm size %1: %2").arg(QString::fromUtf8(n), systemError());
        ::close(fd);
        return false;
    }
    return mapBlock(fd, QStringLiteral("mmap %1").arg(QString::fromUtf8(n)), error);
}

bool SharedProgramBlock::mapBlock(int fd, const QString& what, QString* error) {
    // MAP_SHARED makes writes visible to every process that maps the same object. On failure fd is
    // closed here, so callers must not close it again.
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, systemError());
        ::close(fd);
        return false;
    }
    // The descriptor stays open because lockByte takes its locks on it; closing it would drop
    // every claimed flag.
    m_fd = fd;
    m_data = static_cast<std::uint8_t*>(p);
    return true;
}

bool SharedProgramBlock::openPrivate(QString* error) {
    close();
    const int fd = ::memfd_create("kavro-private-block", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, kSize) != 0) {
        if (error)
            *error = QStringLiteral("private block: %1").arg(systemError());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return mapBlock(fd, QStringLiteral("private block mmap"), error);
}

void SharedProgramBlock::close() {
    if (!m_data)
        return;
    // Flags are released before munmap and close because releaseFlag writes the byte through
    // m_data and unlocks through m_fd.
    for (int k = 0; k < 32; ++k)
        if (m_ownedFlags & (1u << k))
            releaseFlag(k);
    ::munmap(m_data, kSize);
    ::close(m_fd);  // drops every lock of this open file description
    m_data = nullptr;
    m_fd = -1;
    m_ownedFlags = 0;
}

// With exclusive false this unlocks (F_UNLCK) rather than taking a shared lock. In test mode
// F_OFD_GETLK leaves l_type as F_UNLCK when no other open file description holds the byte. l_pid
// must be 0 for OFD locks, and SETLK fails at once instead of waiting.
bool SharedProgramBlock::lockByte(int offset, bool exclusive, bool test, bool* conflict) const {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (test) {
        if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
            return false;
        *conflict = fl.l_type != F_UNLCK;
        return true;
    }
    return ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
}

bool SharedProgramBlock::isFlagLive(int offset) const {
    if (!m_data || byte(offset) == 0)
        return false;
    // A lock held by this same description never conflicts with itself, so GETLK would report the
    // byte as free; the owned bit answers instead.
    if (offset < 32 && (m_ownedFlags & (1u << offset)))
        return true;
    // lockByte writes conflict only when fcntl succeeds, so held keeps this value if the probe
    // fails.
    bool held = true;  // when the probe itself fails, trust the byte
    lockByte(offset, true, true, &held);
    return held;
}

bool SharedProgramBlock::claimFlag(int offset) {
    if (!m_data || offset < 0 || offset >= 32)
        return false;
    // The lock is the test-and-set: when another live program holds the byte, SETLK fails and the
    // byte is left untouched.
    if (!lockByte(offset, true, false, nullptr))
        return false;
    m_ownedFlags |= 1u << offset;
    setByte(offset, 1);
    return true;
}

void SharedProgramBlock::releaseFlag(int offset) {
    if (!m_data || offset < 0 || offset >= 32 || !(m_ownedFlags & (1u << offset)))
        return;
    // The byte is cleared while still locked. Unlocking first would let another program claim the
    // flag and set it, and this zero would then erase that new claim.
    setByte(offset, 0);
    lockByte(offset, false, false, nullptr);
    m_ownedFlags &= ~(1u << offset);
}

void SharedProgramBlock::writeProgramPath(const QString& path) {
    if (!m_data)
        return;
    // Cut to kProgramPathSize - 1 bytes so the memset leaves at least one zero terminator. A
    // 300-byte path keeps 256 bytes, and the cut may split a UTF-8 character.
    QByteArray bytes = path.toUtf8().left(kProgramPathSize - 1);
    std::memset(m_data + kProgramPath, 0, kProgramPathSize);
    std::memcpy(m_data + kProgramPath, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void SharedProgramBlock::writeMessage(const QByteArray& text) {
    if (!m_data)
        return;
    const QByteArray t = text.left(kMessageCapacity);
    qToLittleEndian<qint32>(static_cast<qint32>(t.size()), m_data + kMessageLength);
    std::memcpy(m_data + kMessageText, t.constData(), static_cast<size_t>(t.size()));
    // The release store comes last so that a reader loading the flag with acquire sees the length
    // and text already in place.
    __atomic_store_n(m_data + kMessageFlag, std::uint8_t{1}, __ATOMIC_RELEASE);
}

void SharedProgramBlock::writeAnswer(const QByteArray& text) {
    if (!m_data)
        return;
    const QByteArray t = text.left(kMessageCapacity);
    std::memcpy(m_data + kMessageText, t.constData(), static_cast<size_t>(t.size()));
    qToLittleEndian<qint32>(static_cast<qint32>(t.size()), m_data + kMessageLength);
}

qint32 SharedProgramBlock::messageLength() const {
    // This is the raw stored value and may be negative or above capacity; messageText clamps it.
    return m_data ? qFromLittleEndian<qint32>(m_data + kMessageLength) : 0;
}

QByteArray SharedProgramBlock::messageText(qint32 length) const {
    if (!m_data || length <= 0)
        return {};
    // A stored length of 5000 reads only kMessageCapacity (1024) bytes.
    return QByteArray(reinterpret_cast<const char*>(m_data + kMessageText),
                      std::min<qint32>(length, kMessageCapacity));
}

std::uint8_t SharedProgramBlock::byte(int offset) const {
    // Out-of-range offsets read as 0 and writes to them are ignored.
    if (!m_data || offset < 0 || offset >= kSize)
        return 0;
    return __atomic_load_n(m_data + offset, __ATOMIC_ACQUIRE);
}

void SharedProgramBlock::setByte(int offset, std::uint8_t value) {
    if (m_data && offset >= 0 && offset < kSize)
        __atomic_store_n(m_data + offset, value, __ATOMIC_RELEASE);
}

void SharedProgramBlock::Unlink(const QString& name) {
    ::shm_unlink(posixName(name).constData());
}

}  // namespace kavro
