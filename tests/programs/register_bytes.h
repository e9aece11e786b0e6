// The register's bytes as the tests that run the built alienbase see them:
// 32-byte records, integers little-endian, text fields NUL-padded. Written
// here from the file's layout alone, so that these tests depend on nothing
// of the program's code but its behaviour.
#ifndef TESTS_PROGRAMS_REGISTER_BYTES_H
#define TESTS_PROGRAMS_REGISTER_BYTES_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "run_program.h"

namespace register_bytes {

inline constexpr std::size_t record_size = 32;

inline void PutInt(std::string &bytes, std::size_t at, int value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

inline int GetInt(const std::string &bytes, std::size_t at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]))
                << (8 * i);
    return static_cast<int>(bits);
}

// The record's 32 bytes: id, name (8 bytes), star name (15), a padding
// byte, age.
inline std::string Record(int id, const std::string &name, const std::string &star_name, int age)
{
    std::string bytes(record_size, '\0');
    PutInt(bytes, 0, id);
    bytes.replace(4, std::min<std::size_t>(name.size(), 7), name, 0, 7);
    bytes.replace(12, std::min<std::size_t>(star_name.size(), 14), star_name, 0, 14);
    PutInt(bytes, 28, age);
    return bytes;
}

// The ids of the file's whole records, in file order.
inline std::vector<int> Ids(const std::string &bytes)
{
    std::vector<int> ids;
    for (std::size_t at = 0; at + record_size <= bytes.size(); at += record_size)
        ids.push_back(GetInt(bytes, at));
    return ids;
}

// What the shell prints: its prompt, the questions, one listed record.
inline const std::string prompt = "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";
inline const std::string ask_all = "Enter ID: Enter name: Enter star name: Enter age: ";
inline const std::string ask_fields = "Enter name: Enter star name: Enter age: ";

inline std::string Listed(int id, const std::string &name, const std::string &star_name, int age)
{
    return "ID : " + std::to_string(id) + "\nName : " + name + "\nStar Name : " + star_name +
           "\nAlien age : " + std::to_string(age) + "\n\n";
}

// A register of `records` records, ids 1 onwards.
inline std::string Register(int records)
{
    std::string bytes;
    bytes.reserve(record_size * static_cast<std::size_t>(records));
    for (int id = 1; id <= records; ++id)
        bytes += Record(id, "Old", "Star", id);
    return bytes;
}

// The register's turnstile: the one byte past any record on which a writer
// waiting for the lock holds a byte-range lock (an open file description
// lock), as a lock request of `type`.
inline struct flock TurnstileRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t{1} << 40;
    range.l_len = 1;
    return range;
}

// Whether a writer holds the turnstile of the register at path, seen
// through a descriptor of the test's.
inline bool WriterAtTheTurnstile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock range = TurnstileRange(F_RDLCK); // conflicts with a write lock alone
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type == F_WRLCK;
    if (fd >= 0)
        ::close(fd);
    return held;
}

// The data file's lock (flock) held by this process, as another program
// holds it, until released or destroyed.
class HeldLock {
public:
    HeldLock(const std::string &path, int kind) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && ::flock(fd_, kind) == 0;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool held() const { return held_; }
    void Release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A register of the given bytes in a folder of its own, its lock held by
// this process with `kind` (LOCK_SH or LOCK_EX) until released.
struct LockedRegister {
    LockedRegister(const std::string &bytes, int kind)
        : path(dir.file("starship.dat")), stored((testing_support::WriteFile(path, bytes), bytes)), lock(path, kind)
    {
    }
    testing_support::TempDir dir;
    std::string path;
    std::string stored;
    HeldLock lock;
};

} // namespace register_bytes

#endif
