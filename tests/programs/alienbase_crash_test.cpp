// Every state a crash (the power going out, the kernel stopping) can leave
// the register in, checked with the program itself.
//
// A session of the shell runs in-process with standard output on a file,
// its calls on the register going through a table of calls that records
// them: each write with its offset and bytes, each cut, each sync of the
// file and of its folder, and with each call how much output had left the
// process by then. A crash before any call leaves what the last sync of the
// file made durable, plus any subset of the writes made since (a 32-byte
// write of a record is taken to land whole), and the file's size may be the
// one it has reached with only that subset's bytes in it, the rest zeros.
// A file the session created may lose its name too while its folder's entry
// is not synced. In each such state the program lists the register and
// creates one record more, and:
// - every record whose report had left the process (the output that follows
//   it: a create's or update's next prompt) is listed, whole, with the bytes
//   of that write or of a later one of its id;
// - every record listed is one that was in the file or written whole;
// - the next create is stored and listed after all that was listed.
//
// The subsets are bounded so that the test stays fast: every subset of up
// to 6 writes since the sync; of more, each write alone lost, each run of the
// first ones kept and the rest lost, and every subset of the last 4 with the
// ones before them all kept or all lost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "register_settings.h"
#include "run_program.h"

namespace {

using testing_support::InDirectory;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// ---- The recording ----------------------------------------------------------

struct Op {
    enum Kind { write, truncate, sync, created, folder_synced } kind;
    std::uint64_t offset = 0; // of a write; the length of a cut
    std::string bytes;        // of a write
    std::uint64_t out_seen = 0; // bytes of standard output written out before the call
};

std::vector<Op> ops;
std::set<int> data_fds, folder_fds;
// The output written out by the time the shell ended, before its last write-out.
std::uint64_t out_before_end = 0;

std::uint64_t OutputSoFar()
{
    struct stat out {};
    return ::fstat(1, &out) == 0 ? static_cast<std::uint64_t>(out.st_size) : 0;
}

void Note(Op::Kind kind, std::uint64_t offset = 0, std::string bytes = {})
{
    ops.push_back({kind, offset, std::move(bytes), OutputSoFar()});
}

bool IsData(const char *path)
{
    return std::strcmp(path, data_file_name) == 0;
}

FileCalls RecordingCalls()
{
    static const FileCalls system = SystemFileCalls();
    FileCalls calls = system;
    calls.open = [](const char *path, int flags, mode_t mode) {
        struct stat st {};
        const bool existed = ::lstat(path, &st) == 0;
        const int fd = system.open(path, flags, mode);
        if (fd >= 0 && IsData(path)) {
            data_fds.insert(fd);
            if (!existed)
                Note(Op::created);
        } else if (fd >= 0 && (flags & O_DIRECTORY) != 0) {
            folder_fds.insert(fd);
        }
        return fd;
    };
    calls.dup_above = [](int fd) {
        const int high = system.dup_above(fd);
        if (high >= 0 && data_fds.count(fd) != 0)
            data_fds.insert(high);
        return high;
    };
    calls.close = [](int fd) {
        data_fds.erase(fd);
        folder_fds.erase(fd);
        return system.close(fd);
    };
    calls.write = [](int fd, const void *buffer, std::size_t size) -> ssize_t {
        if (data_fds.count(fd) != 0) {
            // Only ever in append mode: at the file's end.
            struct stat st {};
            ::fstat(fd, &st);
            Note(Op::write, static_cast<std::uint64_t>(st.st_size), std::string(static_cast<const char *>(buffer), size));
        }
        return system.write(fd, buffer, size);
    };
    calls.pwrite = [](int fd, const void *buffer, std::size_t size, off_t offset) -> ssize_t {
        if (data_fds.count(fd) != 0)
            Note(Op::write, static_cast<std::uint64_t>(offset), std::string(static_cast<const char *>(buffer), size));
        return system.pwrite(fd, buffer, size, offset);
    };
    calls.ftruncate = [](int fd, off_t length) {
        if (data_fds.count(fd) != 0)
            Note(Op::truncate, static_cast<std::uint64_t>(length));
        return system.ftruncate(fd, length);
    };
    // The syncs are noted, not made: the model says what they make durable.
    calls.fdatasync = [](int fd) {
        if (data_fds.count(fd) != 0)
            Note(Op::sync);
        return 0;
    };
    calls.fsync = [](int fd) {
        if (data_fds.count(fd) != 0)
            Note(Op::sync);
        else if (folder_fds.count(fd) != 0)
            Note(Op::folder_synced);
        return 0;
    };
    return calls;
}

// The calls of the checks: the system's, without the syncs, which no state
// checked needs.
FileCalls CheckingCalls()
{
    FileCalls calls = SystemFileCalls();
    calls.fdatasync = [](int) { return 0; };
    calls.fsync = [](int) { return 0; };
    return calls;
}

// ---- The session --------------------------------------------------------------

// How many times the shell was about to wait for input.
std::atomic<int> waits{0};

void BeforeWait()
{
    LetGoBeforeWait();
    waits.fetch_add(1);
}

struct Session {
    std::string before; // the file's bytes at the start
    bool exists = true; // whether there is a file at the start
    std::vector<std::string> lines; // the commands, one a line
    bool terminal = false; // typed at a terminal: each line once the shell waits for it
};

// Runs the session in `folder`, its output on a file there; the output
// written out. The calls are in `ops`.
std::string RunSession(const Session &session, const TempDir &folder)
{
    const InDirectory in(folder.path());
    ::unlink(data_file_name);
    if (session.exists)
        WriteFile(folder.file(data_file_name), session.before);
    FreshRegister();
    ops.clear();
    data_fds.clear();
    folder_fds.clear();
    Settings().calls = RecordingCalls();

    std::string input;
    for (const std::string &line : session.lines)
        input += line + "\n";
    int feed[2] = {-1, -1};
    std::thread typist;
    if (session.terminal) {
        testing_support::Check(::pipe2(feed, O_CLOEXEC) == 0, "pipe");
        console::UseInput(feed[0]);
        waits = 0;
        // Each line once the shell waits for it, as a person types.
        typist = std::thread([&session, &feed] {
            for (std::size_t i = 0; i < session.lines.size(); ++i) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (waits.load() <= static_cast<int>(i) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::string line = session.lines[i] + "\n";
                (void)!::write(feed[1], line.data(), line.size());
            }
            ::close(feed[1]);
        });
    } else {
        console::UseInputText(input);
    }
    console::SetInteractive(session.terminal);
    const std::string out_path = folder.file(".out");
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    testing_support::Check(out >= 0, "open");
    std::fflush(stdout);
    const int saved_out = ::dup(1);
    ::dup2(out, 1);
    ::close(out);
    console::SetBeforeWait(BeforeWait);
    console::SetBeforeFlush(LetGoBeforeOutput);
    testing::internal::CaptureStderr();
    RunShell();
    out_before_end = OutputSoFar();
    console::Flush();
    const std::string errors = testing::internal::GetCapturedStderr();
    console::SetBeforeWait(nullptr);
    console::SetBeforeFlush(nullptr);
    ::dup2(saved_out, 1);
    ::close(saved_out);
    if (typist.joinable())
        typist.join();
    if (feed[0] >= 0)
        ::close(feed[0]);
    console::UseInput(0);
    console::SetInteractive(false);
    FreshRegister();
    EXPECT_EQ(errors, "");
    return ReadFile(out_path);
}

// ---- What was reported stored --------------------------------------------------

struct Store {
    int id;
    std::string record; // its 32 bytes
    std::uint64_t acknowledged_at; // output bytes past which its report has left
};

// The creates and updates of the session (each stores, as the scenarios
// are made), with the output offset that acknowledges each: its next prompt.
std::vector<Store> Writes(const Session &session, const std::string &output)
{
    std::vector<std::uint64_t> prompts;
    for (std::size_t at = output.find(prompt); at != std::string::npos; at = output.find(prompt, at + 1))
        prompts.push_back(at);
    std::vector<Store> writes;
    for (std::size_t k = 0; k < session.lines.size(); ++k) {
        std::istringstream words(session.lines[k]);
        std::string command, name, star;
        int id = 0, age = 0;
        words >> command;
        if (command != "create" && command != "update")
            continue;
        words >> id >> name >> star >> age;
        EXPECT_LT(k + 1, prompts.size()) << "no prompt after " << session.lines[k];
        writes.push_back({id, Record(id, name.c_str(), star.c_str(), age),
                          k + 1 < prompts.size() ? prompts[k + 1] : ~std::uint64_t{0}});
    }
    return writes;
}

// The records of the file at the start, by id (the first of each).
std::map<int, std::string> StartingRecords(const std::string &bytes)
{
    std::map<int, std::string> records;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const std::string record = bytes.substr(at, 32);
        if (record == std::string(32, '\0'))
            continue;
        records.emplace(register_bytes::GetInt(record, 0), record);
    }
    return records;
}

std::string ListedOf(const std::string &record)
{
    const alien a = DecodeAlien(reinterpret_cast<const unsigned char *>(record.data()));
    return Listed(a.id, std::string(a.name, strnlen(a.name, sizeof a.name)),
                  std::string(a.star_name, strnlen(a.star_name, sizeof a.star_name)), a.age);
}

// ---- The crash states ------------------------------------------------------------

// The subsets of n writes looked at, each as one flag per write (kept).
std::vector<std::vector<bool>> Subsets(std::size_t n)
{
    std::set<std::vector<bool>> subsets;
    if (n <= 6) {
        for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> kept(n);
            for (std::size_t i = 0; i < n; ++i)
                kept[i] = (mask >> i & 1) != 0;
            subsets.insert(kept);
        }
        return {subsets.begin(), subsets.end()};
    }
    for (std::size_t lost = 0; lost < n; ++lost) {
        std::vector<bool> kept(n, true);
        kept[lost] = false;
        subsets.insert(kept);
    }
    for (std::size_t first = 0; first <= n; ++first) {
        std::vector<bool> kept(n, false);
        std::fill(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(first), true);
        subsets.insert(kept);
    }
    for (const bool earlier : {false, true}) {
        for (std::uint32_t mask = 0; mask < 16; ++mask) {
            std::vector<bool> kept(n, earlier);
            for (std::size_t i = 0; i < 4; ++i)
                kept[n - 4 + i] = (mask >> i & 1) != 0;
            subsets.insert(kept);
        }
    }
    return {subsets.begin(), subsets.end()};
}

struct CrashState {
    bool exists = true;
    std::string bytes;
};

// The states a crash just before call `point` (ops.size(): after the last)
// can leave, for a session that started with `start`.
std::vector<CrashState> StatesAt(std::size_t point, const Session &start)
{
    // What the last sync before the point made durable, and the calls since.
    std::string durable = start.exists ? start.before : "";
    bool created = false, named = start.exists;
    std::size_t since = 0;
    std::uint64_t size = durable.size();
    std::string now = durable; // the file as the calls left it
    for (std::size_t i = 0; i < point; ++i) {
        const Op &op = ops[i];
        if (op.kind == Op::write) {
            if (now.size() < op.offset + op.bytes.size())
                now.resize(op.offset + op.bytes.size(), '\0');
            now.replace(op.offset, op.bytes.size(), op.bytes);
        } else if (op.kind == Op::truncate) {
            now.resize(op.offset, '\0');
        } else if (op.kind == Op::sync) {
            durable = now;
            since = i + 1;
        } else if (op.kind == Op::created) {
            created = true;
        } else if (op.kind == Op::folder_synced && created) {
            named = true;
        }
    }
    size = now.size();
    std::vector<std::size_t> writes;
    for (std::size_t i = since; i < point; ++i)
        if (ops[i].kind == Op::write)
            writes.push_back(i);
    std::vector<CrashState> states;
    for (const std::vector<bool> &kept : Subsets(writes.size())) {
        std::string bytes = durable;
        for (std::size_t i = since, w = 0; i < point; ++i) {
            const Op &op = ops[i];
            if (op.kind == Op::write) {
                if (kept[w++]) {
                    if (bytes.size() < op.offset + op.bytes.size())
                        bytes.resize(op.offset + op.bytes.size(), '\0');
                    bytes.replace(op.offset, op.bytes.size(), op.bytes);
                }
            } else if (op.kind == Op::truncate) {
                bytes.resize(op.offset, '\0');
            }
        }
        states.push_back({true, bytes});
        // The size reached, its data lost but for the subset's.
        if (bytes.size() < size) {
            bytes.resize(size, '\0');
            states.push_back({true, bytes});
        }
    }
    // A file whose name was never synced may be gone whole.
    if (!named)
        states.push_back({false, ""});
    return states;
}

// The listing's records, each as it is listed.
std::vector<std::string> Blocks(const std::string &listing)
{
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < listing.size();) {
        const std::size_t end = listing.find("\n\n", at);
        if (end == std::string::npos)
            break;
        blocks.push_back(listing.substr(at, end + 2 - at));
        at = end + 2;
    }
    return blocks;
}

int IdOf(const std::string &block)
{
    return std::atoi(block.c_str() + 5); // after "ID : "
}

// Checks the state with the program: what must be listed is, what is
// listed was written, and the next create is listed after it. A line for
// each fault found, empty when none.
std::string CheckState(const CrashState &state, const std::map<int, std::set<std::string>> &must,
                       const std::map<int, std::set<std::string>> &may, const TempDir &folder)
{
    const InDirectory in(folder.path());
    ::unlink(data_file_name);
    if (state.exists)
        WriteFile(folder.file(data_file_name), state.bytes);
    FreshRegister();
    std::string listing;
    console::UseOutput(&listing);
    testing::internal::CaptureStderr();
    PrintAllAlienData();
    alien next = Alien(999999, "Nxt", "Star", 9);
    CreateData(&next);
    TheRegister().Sync();
    std::string after;
    console::UseOutput(&after);
    PrintAllAlienData();
    console::UseOutput(nullptr);
    FreshRegister();
    std::string faults = testing::internal::GetCapturedStderr();
    const std::vector<std::string> blocks = Blocks(listing);
    std::map<int, std::string> listed;
    for (const std::string &block : blocks) {
        const int id = IdOf(block);
        if (!listed.emplace(id, block).second)
            faults += "ID " + std::to_string(id) + " listed twice\n";
        const auto allowed = may.find(id);
        if (allowed == may.end() || allowed->second.count(block) == 0)
            faults += "listed, never written: " + block;
    }
    for (const auto &[id, contents] : must) {
        const auto found = listed.find(id);
        if (found == listed.end())
            faults += "reported stored, not listed: ID " + std::to_string(id) + "\n";
        else if (contents.count(found->second) == 0)
            faults += "reported stored, listed otherwise: " + found->second;
    }
    if (after != listing + ListedOf(Record(next)))
        faults += "the next create is not listed after the rest\n";
    return faults;
}

struct Checked {
    int states = 0;                 // crash states checked
    bool output_before_end = false; // output left while the session went on
};

// Runs the session, then checks every crash state at every point.
Checked CheckEveryCrash(const char *name, const Session &session)
{
    const KeptSettings kept;
    TempDir run_folder, check_folder;
    const std::string output = RunSession(session, run_folder);
    const std::vector<Store> writes = Writes(session, output);
    const std::map<int, std::string> starting = StartingRecords(session.exists ? session.before : "");
    // What a listing may show for each id: what was there, what was written.
    std::map<int, std::set<std::string>> may;
    for (const auto &[id, record] : starting)
        may[id].insert(ListedOf(record));
    for (const Store &w : writes)
        may[w.id].insert(ListedOf(w.record));
    Settings().calls = CheckingCalls();
    std::set<std::pair<std::string, std::map<int, std::set<std::string>>>> checked;
    Checked done;
    done.output_before_end = out_before_end > 0;
    for (std::size_t point = 0; point <= ops.size(); ++point) {
        const std::uint64_t seen = point < ops.size() ? ops[point].out_seen : output.size();
        // What must be listed: the last write of each id whose report had
        // left, or any write of it after that; else what was there, or any
        // write of it.
        std::map<int, std::set<std::string>> must;
        for (const auto &[id, record] : starting)
            must[id] = may[id];
        for (std::size_t k = 0; k < writes.size(); ++k) {
            if (seen <= writes[k].acknowledged_at)
                continue;
            std::set<std::string> &contents = must[writes[k].id];
            contents.clear();
            for (std::size_t later = k; later < writes.size(); ++later)
                if (writes[later].id == writes[k].id)
                    contents.insert(ListedOf(writes[later].record));
        }
        for (const CrashState &state : StatesAt(point, session)) {
            const std::string key = (state.exists ? "+" : "-") + state.bytes;
            if (!checked.insert({key, must}).second)
                continue;
            ++done.states;
            const std::string faults = CheckState(state, must, may, check_folder);
            EXPECT_EQ(faults, "") << name << ": a crash before call " << point << " of " << ops.size() << " ("
                                  << seen << " bytes of output out), leaving " << state.bytes.size()
                                  << " bytes" << (state.exists ? "" : ", the file's name lost");
        }
    }
    ::testing::Test::RecordProperty("crash_states", done.states);
    return done;
}

std::string Creates(int first, int last)
{
    std::string lines;
    for (int id = first; id <= last; ++id)
        lines += "create " + std::to_string(id) + " N" + std::to_string(id % 100) + " S " + std::to_string(id) + "\n";
    return lines;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string two = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);

TEST(Crash, OneCreate)
{
    EXPECT_GT(CheckEveryCrash("one create", {two, true, {"create 3 Tog Sirius 1", "exit"}}).states, 0);
}

// A new register: its folder's entry matters too.
TEST(Crash, APipedBurstIntoANewRegister)
{
    EXPECT_GT(CheckEveryCrash("a piped burst", {"", false, Lines(Creates(1, 12) + "exit\n")}).states, 0);
}

TEST(Crash, Updates)
{
    const Session session{two + Record(3, "Lug", "Deneb", 8), true,
                          {"update 1 Zug Deneb 301", "update 2 Ab Cd 4", "create 4 Ef Gh 5", "update 1 Ij Kl 6",
                           "update 4 Mn Op 7", "exit"}};
    EXPECT_GT(CheckEveryCrash("updates", session).states, 0);
}

// A torn tail (7 bytes of a third record) and a run of holes at the end: a
// create is listed after a crash at any point, and no crash joins the old
// bytes and new ones into a record.
TEST(Crash, ATornTailAndHolesAtTheEnd)
{
    const std::string torn = two + Record(3, "Cy", "Ab", 4).substr(0, 7);
    EXPECT_GT(
        CheckEveryCrash("a torn tail", {torn, true, {"create 9 Ho Mira 5", "print", "create 10 Ab Cd 1", "exit"}}).states,
        0);
    const std::string holes = two + std::string(64, '\0');
    EXPECT_GT(CheckEveryCrash("holes at the end", {holes, true, {"create 8 Ho Mira 5", "print", "exit"}}).states, 0);
}

TEST(Crash, ATerminalSession)
{
    const Session session{two, true,
                          {"create 3 Tog Sirius 1", "update 1 Zug Deneb 301", "create 4 Ab Cd 2", "print", "exit"},
                          true};
    EXPECT_GT(CheckEveryCrash("a terminal session", session).states, 0);
}

// A listing longer than the output buffer (1 MiB) after a create: its first
// part leaves while the session goes on.
TEST(Crash, ALongListingAfterACreate)
{
    const Checked checked = CheckEveryCrash(
        "a long listing", {register_bytes::Register(20000), true, {"create 30000 Tog Sirius 1", "print", "exit"}});
    EXPECT_GT(checked.states, 0);
    EXPECT_TRUE(checked.output_before_end);
}

} // namespace
