// alienbase --check: what the register holds, told without changing it.
//
// The file is opened read-only and only when it is a regular file (the
// register's take read-only), and read in blocks of whole records, each
// block a command of its own under a shared lock: a create or an update of
// another process waits at most one block's read and the look at it, and
// never sees the check hold the file while it sorts or prints. Nothing is
// read past the size the file had when the check first locked it (a file of
// /proc shows 0 and reads on). A register written meanwhile is reported as
// each block stood when it was read; within a block no record is half
// written, since writers hold the exclusive lock.
//
// A hole, a record of 32 zero bytes (what a crash leaves where the file grew
// before its data landed), is counted and is no id: a block of zeros is
// passed over at the cost of one test a word.
//
// Ids are checked for repeats by sorting (id, index) pairs by id, a radix
// sort that keeps each id's records in file order, in time linear in the
// ids. So that memory stays within a bound (check_pairs_per_pass ids, 16
// bytes each: 512 MiB), a register of more ids is read again once for each
// part of them that a hash cuts, each part sorted alone; the records of one
// id all fall in one part, so ids that fill most of the file (a file of one
// byte repeated) take more. Within the bound the file is read once.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "register_settings.h"

namespace {

// ---- The findings --------------------------------------------------------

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
    std::uint64_t holes = 0;
    std::uint64_t first_hole = 0;
    bool zero_found = false;
    std::uint64_t first_zero = 0;
    std::uint64_t holes_before_zero = 0; // the holes before the first id 0
    std::uint64_t ids = 0;               // records that are neither holes nor id 0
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

// Whether the `words` 8-byte words at `at` are all zero: one test a word.
bool AllZero(const unsigned char *at, std::size_t words)
{
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t word;
        std::memcpy(&word, at + 8 * i, sizeof word);
        any |= word;
    }
    return any == 0;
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
    return WordHasZero(record + name_at);
}

bool StarNameEnds(const unsigned char *record)
{
    return WordHasZero(record + star_name_at) || WordHasZero(record + star_name_at + 7);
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

// How far the check has come, shown on standard error at a terminal once it
// has taken check_progress_ms, on one line written over in place and
// cleared at the end.
class Progress {
public:
    Progress() : at_terminal_(::isatty(2) != 0), started_(Clock::now()) {}
    ~Progress() { Clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // `text` ("reading: 45%"), shown when it is time to.
    void Show(const std::function<std::string()> &text)
    {
        if (!at_terminal_)
            return;
        const Clock::time_point now = Clock::now();
        if (now - started_ < std::chrono::milliseconds(Settings().check_progress_ms) || now < next_)
            return;
        next_ = now + std::chrono::milliseconds(200);
        shown_ = true;
        console::WriteToDescriptor(2, "\r" + console::ProgramName() + ": " + data_file_name + ": " + text() + "\x1b[K");
    }
    void Clear()
    {
        if (shown_)
            console::WriteToDescriptor(2, "\r\x1b[K");
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool at_terminal_;
    bool shown_ = false;
    Clock::time_point started_;
    Clock::time_point next_{};
};

// What one pass over the file reads, and how far it goes.
struct Pass {
    std::uint32_t part = 0;
    std::uint32_t parts = 1; // 1: every id is of the pass's part
    bool first = true;       // the pass that notes every finding but repeats
    std::uint64_t most_pairs = UINT64_MAX; // pairs kept; past them, only counted
};

// The size the file had when the check first locked it, past which nothing
// is read.
struct Extent {
    struct stat file {}; // the file of the first block
    std::uint64_t last = 0;
    bool known = false;
};

// Notes the findings of a block's records, at record indexes from index.
void LookAtBlock(const unsigned char *block, std::size_t n, std::uint64_t index, const Pass &pass, Findings &f,
                 std::vector<std::uint64_t> &pairs, bool *too_many)
{
    constexpr std::size_t record_words = record_size / 8;
    if (AllZero(block, n * record_words)) {
        if (pass.first && n > 0) {
            if (f.holes == 0)
                f.first_hole = index;
            f.holes += n;
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, ++index) {
        const unsigned char *record = block + i * record_size;
        const int id = LittleEndianInt(record);
        if (id != 0 && (pass.parts <= 1 || PartOf(id, pass.parts) == pass.part)) {
            if (pairs.size() < pass.most_pairs)
                pairs.push_back(Pair(id, index));
            else
                *too_many = true;
        }
        if (!pass.first)
            continue;
        if (id != 0) {
            ++f.ids;
        } else if (AllZero(record, record_words)) {
            if (f.holes++ == 0)
                f.first_hole = index;
            continue;
        } else if (!f.zero_found) {
            f.zero_found = true;
            f.first_zero = index;
            f.holes_before_zero = f.holes;
        }
        if (!NameEnds(record))
            NoteField(f, index, "name");
        if (!StarNameEnds(record))
            NoteField(f, index, "star name");
    }
}

// One pass over the file: the whole records and the tail, and the pairs of
// the ids of the pass's part. A block read from another file than the first
// (the name was given to a new file meanwhile) ends the check. *too_many is
// set when the part held more ids than the pass keeps.
Failure ReadPass(Register &reg, Extent &extent, const Pass &pass, Findings &f, std::vector<std::uint64_t> &pairs,
                 bool *too_many, Progress &progress)
{
    std::uint64_t index = 0;
    for (;;) {
        Taken taken = reg.Take(Hold::shared, Mode::read_only);
        while (taken == Taken::waiting) {
            SayWaiting();
            taken = reg.Take(Hold::shared, Mode::read_only);
        }
        if (taken != Taken::had) {
            if (taken == Taken::gave_up)
                SayGaveUp(reg, "nothing was checked");
            reg.EndCommand();
            return {nullptr, 0, true};
        }
        if (!extent.known) {
            extent.file = reg.Locked();
            extent.last = static_cast<std::uint64_t>(std::max<off_t>(0, extent.file.st_size));
            extent.known = true;
        }
        const struct stat locked = reg.Locked();
        if (locked.st_dev != extent.file.st_dev || locked.st_ino != extent.file.st_ino) {
            reg.EndCommand();
            return {"the file was replaced while it was checked; nothing was checked"};
        }
        std::size_t n = 0;
        bool past = false;
        const bool ok = reg.List(
            [&](const unsigned char *records, std::size_t count) {
                n = count;
                if (index + n > std::uint64_t{1} << 32) {
                    past = true; // past every index a register can have
                    return false;
                }
                LookAtBlock(records, n, index, pass, f, pairs, too_many);
                return false;
            },
            index, extent.last);
        std::uint64_t bytes = 0;
        const bool end = reg.EndMet(&bytes);
        reg.EndCommand();
        if (!ok)
            return {nullptr, 0, true};
        if (past)
            return {"check", EFBIG};
        index += n;
        progress.Show([&] {
            const std::uint64_t percent = extent.last == 0 ? 100 : index * record_size * 100 / extent.last;
            std::string text = "reading: " + std::to_string(percent) + "%";
            if (pass.parts > 1)
                text += ", part " + std::to_string(pass.part + 1) + " of " + std::to_string(pass.parts);
            return text;
        });
        if (end) {
            if (pass.first) {
                f.records = index;
                f.tail = bytes - index * record_size;
            }
            return {};
        }
    }
}

Failure ReadFindings(Register &reg, Findings &f, Progress &progress)
{
    const std::uint64_t pairs_per_pass = std::max<std::uint64_t>(1, Settings().check_pairs_per_pass);
    std::vector<std::uint64_t> pairs, spare;
    Extent extent;
    try {
        // The first pass keeps every pair up to the bound, and counts the
        // ids past it.
        Pass pass;
        pass.most_pairs = pairs_per_pass;
        bool too_many = false;
        if (const Failure failed = ReadPass(reg, extent, pass, f, pairs, &too_many, progress);
            failed.what != nullptr || failed.reported)
            return failed;
        if (!too_many) {
            progress.Show([] { return std::string("sorting the ids"); });
            FindRepeats(f, pairs, spare);
        } else {
            // Parts of the ids as the file showed them; a file that grows
            // meanwhile makes its parts a little fuller.
            pass.first = false;
            pass.most_pairs = UINT64_MAX;
            pass.parts = static_cast<std::uint32_t>(
                std::min<std::uint64_t>((f.ids + pairs_per_pass - 1) / pairs_per_pass, UINT32_MAX));
            pairs = std::vector<std::uint64_t>();
            for (pass.part = 0; pass.part < pass.parts; ++pass.part) {
                pairs.clear();
                Findings unused;
                if (const Failure failed = ReadPass(reg, extent, pass, unused, pairs, &too_many, progress);
                    failed.what != nullptr || failed.reported)
                    return failed;
                FindRepeats(f, pairs, spare);
            }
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
                std::to_string(f.records * record_size) + ", cut off by the next create\n";
    if (f.holes > 0)
        text += "holes: " + std::to_string(f.holes) + ", the first at byte " +
                std::to_string(f.first_hole * record_size) + " (records of 32 zero bytes, as a crash leaves)\n";
    if (f.zero_found) {
        // The records after it that print would show: holes are none.
        const std::uint64_t later = f.records - f.first_zero - 1 - (f.holes - f.holes_before_zero);
        text += "first id 0: " + At(f.first_zero) + ", hiding " + Plural(later, "later record", "later records") +
                " from print\n";
    }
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
    *found = f.tail > 0 || f.holes > 0 || f.zero_found || f.repeated_ids > 0 || f.unterminated > 0;
    text += *found ? "problems found\n" : "healthy\n";
    return text;
}


} // namespace

int CheckRegister()
{
    // A register of its own: the check is the program's one command.
    Register reg;
    Findings findings;
    Failure failed;
    {
        Progress progress;
        failed = ReadFindings(reg, findings, progress);
    }
    if (failed.reported)
        return 2;
    if (failed.what != nullptr) {
        if (failed.error == 0)
            reg.Report(failed.what);
        else
            reg.ReportError(failed.what, failed.error);
        return 2;
    }
    // Through the console, as every listing: a reader gone is no failure,
    // and any other failure to write is said there once.
    bool found = false;
    console::Write(Report(findings, &found));
    console::Flush();
    if (console::OutputFailed())
        return 2;
    return found ? 1 : 0;
}
