// Building alien records and their file bytes, and the shell's own texts,
// for the alienbase tests.
#ifndef TESTS_PROGRAMS_ALIEN_RECORDS_H
#define TESTS_PROGRAMS_ALIEN_RECORDS_H

#include <cstring>
#include <memory>
#include <string>

#include "alienbase.h"
#include "register_bytes.h"
#include "register_settings.h"

inline alien Alien(int id, const char *name, const char *star_name, int age)
{
    alien a{};
    a.id = id;
    std::memcpy(a.name, name, strnlen(name, sizeof a.name - 1));
    std::memcpy(a.star_name, star_name, strnlen(star_name, sizeof a.star_name - 1));
    a.age = age;
    return a;
}

// The 32 bytes the data file holds for the record.
inline std::string Record(const alien &a)
{
    unsigned char bytes[32];
    EncodeAlien(&a, bytes);
    return std::string(reinterpret_cast<const char *>(bytes), 32);
}

inline std::string Record(int id, const char *name, const char *star_name, int age)
{
    return Record(Alien(id, name, star_name, age));
}

// What the shell prints, from the tests that know only the file's layout.
using register_bytes::ask_all;
using register_bytes::ask_fields;
using register_bytes::Listed;
using register_bytes::prompt;

// The program's register made anew: what was written synced, the file
// closed, and all it knew gone (its index, the memory of its first lock and
// search, the shell's shared hold), as in a process just started.
inline void FreshRegister()
{
    Register &reg = TheRegister();
    std::destroy_at(&reg);
    std::construct_at(&reg);
}

// The register's settings (register_settings.h) as they were when it was
// made, given back when it goes: a test changes them for its own time only.
struct KeptSettings {
    RegisterSettings saved = Settings();
    KeptSettings() = default;
    KeptSettings(const KeptSettings &) = delete;
    KeptSettings &operator=(const KeptSettings &) = delete;
    ~KeptSettings() { Settings() = saved; }
};

#endif
