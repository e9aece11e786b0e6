// alienbase --check: what the register holds, told without changing it.
//
// The file is read through the register (never created) in blocks of whole
// records, each block a command of its own under a shared lock that is let
// go before the block is looked at: a create or an update of another process waits at most one
// block's read, and never sees the check hold the file while it sorts or
// prints. A register written meanwhile is reported as each block stood when
// it was read; within a block no record is half written, since writers hold
// the exclusive lock.
//
// Ids are checked for repeats by sorting (id, index) pairs by id, a radix
// sort that keeps each id's records in file order. So that a large register
// needs no more memory than a bound (128 MiB), the ids are split by a hash
// into as many parts as the bound requires, and the file is read once per
// part: a register of up to 8,388,608 records is read once, one of
// 16,000,000 twice. The records of one id all fall in one part, so ids that
// fill most of the file (a file of one byte repeated) take more.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "register_settings.h"

namespace {

// ---- The findings --------------------------------------------------------

// Records read under one hold of the lock: 128 KiB.
constexpr std::size_t block_records = 4096;
// At most this many ids stored more than once, and text fields without
// their zero, are named; the rest are counted.
constexpr std::size_t named_at_most = 10;
// At most this many records of one repeated id are named.
constexpr std::size_t places_at_most = 5;

struct Repeat {
    std::uint32_t first = 0; // the index of its first record
    int id = 0;
    std::uint64_t times = 0;
    std::uint32_t places[places_at_most]{};
};

struct UnterminatedField {
    std::uint64_t index = 0;
    const char *field = "";
};

struct Findings {
    std::uint64_t records = 0;
    std::uint64_t tail = 0;
    bool zero_found = false;
    std::uint64_t first_zero = 0;
    std::uint64_t repeated_ids = 0;
    std::vector<Repeat> repeats; // the first ones in file order
    std::uint64_t unterminated = 0;
    std::vector<UnterminatedField> named_fields;
};

// Which part of the ids a pass sorts: a hash spreads ids that come in
// runs over all parts alike.
std::uint32_t PartOf(int id, std::uint32_t parts)
{
    const std::uint32_t hash = static_cast<std::uint32_t>(id) * 2654435761u;
    return static_cast<std::uint32_t>((std::uint64_t{hash} * parts) >> 32);
}

// Whether the 8 bytes at `at` hold a zero byte, tested a word at a time.
bool WordHasZero(const unsigned char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0;
}

// Whether each text field holds its terminating zero: the name's 8 bytes
// are one word, the star name's 15 two words that share a byte.
bool NameEnds(const unsigned char *record)
{
    return WordHasZero(record + 4);
}

bool StarNameEnds(const unsigned char *record)
{
    return WordHasZero(record + 12) || WordHasZero(record + 19);
}

// The sorted pair: the id (its sign bit flipped, so that the order is the
// ids' own) above the record index.
std::uint64_t Pair(int id, std::uint64_t index)
{
    return (std::uint64_t{static_cast<std::uint32_t>(id) ^ 0x80000000u} << 32) | index;
}

int IdOf(std::uint64_t pair)
{
    return static_cast<int>(static_cast<std::uint32_t>(pair >> 32) ^ 0x80000000u);
}

// Keeps a repeated id among the named ones when it comes earlier in the file
// than the last of them.
void NoteRepeat(Findings &f, const Repeat &repeat)
{
    ++f.repeated_ids;
    if (f.repeats.size() < named_at_most) {
        f.repeats.push_back(repeat);
        return;
    }
    auto latest = std::max_element(f.repeats.begin(), f.repeats.end(),
                                   [](const Repeat &a, const Repeat &b) { return a.first < b.first; });
    if (repeat.first < latest->first)
        *latest = repeat;
}

// Sorts the pairs by their id, in three rounds of 11, 11 and 10 bits from
// the lowest; each round is stable, so pairs of one id stay in the order
// they were read, the file's.
void SortById(std::vector<std::uint64_t> &pairs, std::vector<std::uint64_t> &spare)
{
    spare.resize(pairs.size());
    for (const int shift : {32, 43, 54}) {
        std::size_t starts[2048 + 1] = {};
        for (const std::uint64_t pair : pairs)
            ++starts[((pair >> shift) & 2047) + 1];
        for (std::size_t digit = 1; digit <= 2048; ++digit)
            starts[digit] += starts[digit - 1];
        for (const std::uint64_t pair : pairs)
            spare[starts[(pair >> shift) & 2047]++] = pair;
        pairs.swap(spare);
    }
}

void FindRepeats(Findings &f, std::vector<std::uint64_t> &pairs, std::vector<std::uint64_t> &spare)
{
    SortById(pairs, spare);
    for (std::size_t at = 0; at < pairs.size();) {
        std::size_t end = at + 1;
        while (end < pairs.size() && pairs[end] >> 32 == pairs[at] >> 32)
            ++end;
        if (end - at > 1) {
            Repeat repeat;
            repeat.id = IdOf(pairs[at]);
            repeat.first = static_cast<std::uint32_t>(pairs[at]);
            repeat.times = end - at;
            for (std::size_t i = 0; i < places_at_most && at + i < end; ++i)
                repeat.places[i] = static_cast<std::uint32_t>(pairs[at + i]);
            NoteRepeat(f, repeat);
        }
        at = end;
    }
}

void NoteField(Findings &f, std::uint64_t index, const char *field)
{
    if (f.unterminated++ < named_at_most)
        f.named_fields.push_back({index, field});
}

// What the check failed at, for the line on standard error: "cannot
// <what>: <reason>", or `what` alone when error is 0. A failure of the file
// itself the register has reported already (`reported`).
struct Failure {
    const char *what = nullptr;
    int error = 0;
    bool reported = false;
};

// One pass over the file: the whole records and the tail, and the pairs of
// the ids of `part`. The first pass notes the rest of the findings too.
// *file is the file the first block of the check was read from: a block read
// from another (the name was given to a new file meanwhile) ends the check.
Failure ReadPass(Register &reg, struct stat *file, std::uint32_t part, std::uint32_t parts, Findings &f,
                 std::vector<std::uint64_t> &pairs)
{
    static unsigned char block[block_records * record_size];
    const bool first_pass = part == 0;
    std::uint64_t index = 0;
    for (;;) {
        if (!reg.Take(Hold::shared, "nothing was checked", false))
            return {nullptr, 0, true};
        std::size_t n = 0, offered = 0;
        const bool ok = reg.List(
            [&](const unsigned char *records, std::size_t count) {
                offered = count;
                n = std::min(count, block_records);
                std::memcpy(block, records, n * record_size);
                return false;
            },
            index);
        std::uint64_t bytes = 0;
        const bool end = reg.EndMet(&bytes) && n == offered;
        const struct stat locked = reg.Locked();
        reg.EndCommand();
        if (!ok)
            return {nullptr, 0, true};
        if (file->st_ino == 0 && file->st_dev == 0)
            *file = locked;
        else if (locked.st_dev != file->st_dev || locked.st_ino != file->st_ino)
            return {"the file was replaced while it was checked; nothing was checked"};
        if (index + n > std::uint64_t{1} << 32)
            return {"check", EFBIG}; // past every index a register can have
        for (std::size_t i = 0; i < n; ++i, ++index) {
            const unsigned char *record = block + i * record_size;
            const int id = LittleEndianInt(record);
            if (id != 0 && PartOf(id, parts) == part)
                pairs.push_back(Pair(id, index));
            if (!first_pass)
                continue;
            if (id == 0 && !f.zero_found) {
                f.zero_found = true;
                f.first_zero = index;
            }
            if (!NameEnds(record))
                NoteField(f, index, "name");
            if (!StarNameEnds(record))
                NoteField(f, index, "star name");
        }
        if (end) {
            if (first_pass) {
                f.records = index;
                f.tail = bytes - index * record_size;
            }
            return {};
        }
    }
}

Failure ReadFindings(Register &reg, Findings &f)
{
    // The size the file shows now decides the parts; a file that grows
    // meanwhile is read whole all the same, its parts a little fuller.
    if (!reg.Take(Hold::shared, "nothing was checked", false))
        return {nullptr, 0, true};
    const std::uint64_t expected = reg.KnownRecords();
    reg.EndCommand();
    const std::uint64_t most_records = std::uint64_t{1} << 32;
    // The (id, index) pairs sorted at once, and as much again for the sort.
    const std::uint64_t pairs_per_pass = std::max<std::uint64_t>(1, Settings().check_pairs_per_pass);
    const auto parts = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        {std::max<std::uint64_t>(1, (expected + pairs_per_pass - 1) / pairs_per_pass),
         std::max<std::uint64_t>(1, most_records / pairs_per_pass), UINT32_MAX}));
    std::vector<std::uint64_t> pairs, spare;
    struct stat file {};
    try {
        const auto room = static_cast<std::size_t>(
            std::min(expected / parts + expected / parts / 16 + 1, pairs_per_pass + pairs_per_pass / 16));
        pairs.reserve(room);
        spare.reserve(room);
        for (std::uint32_t part = 0; part < parts; ++part) {
            pairs.clear();
            if (const Failure failed = ReadPass(reg, &file, part, parts, f, pairs);
                failed.what != nullptr || failed.reported)
                return failed;
            FindRepeats(f, pairs, spare);
        }
    } catch (const std::bad_alloc &) {
        return {"check", ENOMEM};
    }
    std::sort(f.repeats.begin(), f.repeats.end(), [](const Repeat &a, const Repeat &b) { return a.first < b.first; });
    return {};
}

std::string At(std::uint64_t index)
{
    return "record " + std::to_string(index) + " at byte " + std::to_string(index * record_size);
}

std::string Plural(std::uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The report; its last line says whether anything was found.
std::string Report(const Findings &f, bool *found)
{
    std::string text = "records: " + std::to_string(f.records) + "\n";
    if (f.tail > 0)
        text += "torn tail: " + Plural(f.tail, "byte", "bytes") + " at byte " +
                std::to_string(f.records * record_size) + ", written over by the next create\n";
    if (f.zero_found)
        text += "first id 0: " + At(f.first_zero) + ", hiding " +
                Plural(f.records - f.first_zero - 1, "later record", "later records") + " from print\n";
    for (const Repeat &r : f.repeats) {
        text += "id " + std::to_string(r.id) + " stored " + std::to_string(r.times) + " times: records ";
        const std::size_t named = static_cast<std::size_t>(std::min<std::uint64_t>(r.times, places_at_most));
        for (std::size_t i = 0; i < named; ++i)
            text += (i > 0 ? ", " : "") + std::to_string(r.places[i]);
        if (r.times > named)
            text += " and " + std::to_string(r.times - named) + " more";
        text += "\n";
    }
    if (f.repeated_ids > 0)
        text += "ids stored more than once: " + std::to_string(f.repeated_ids) + "\n";
    for (const UnterminatedField &u : f.named_fields)
        text += std::string(u.field) + " without terminating zero: " + At(u.index) + "\n";
    if (f.unterminated > 0)
        text += "text fields without terminating zero: " + std::to_string(f.unterminated) + "\n";
    *found = f.tail > 0 || f.zero_found || f.repeated_ids > 0 || f.unterminated > 0;
    text += *found ? "problems found\n" : "healthy\n";
    return text;
}


} // namespace

int CheckRegister()
{
    // A register of its own: the check is the program's one command.
    Register reg;
    Findings findings;
    const Failure failed = ReadFindings(reg, findings);
    if (failed.reported)
        return 2;
    if (failed.what != nullptr) {
        if (failed.error == 0)
            reg.Report(failed.what);
        else
            reg.ReportError(failed.what, failed.error);
        return 2;
    }
    bool found = false;
    if (const int error = console::WriteToDescriptor(1, Report(findings, &found)); error != 0) {
        console::ErrorLine(std::string("write error: ") + std::strerror(error));
        return 2;
    }
    return found ? 1 : 0;
}
