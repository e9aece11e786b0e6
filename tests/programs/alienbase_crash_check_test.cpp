// A power loss at any moment of a session, checked from outside: the built
// alienbase runs under strace, and from the calls it makes on the register
// (and on its folder) the file's every state that a power loss could leave
// is formed, at each write to standard output and at the end. Each state is
// then given to alienbase itself ("print", a "create", "print"), which must
// list every record whose acknowledgement had reached standard output by
// then, whole; list no record that nobody wrote; and store and list the
// next create.
//
// The model of the disk, from what the system promises and nothing more:
// fsync or fdatasync of a descriptor of the file makes the file as it is
// then durable, fsync of the folder makes its entry durable, and sync or
// syncfs make both durable. Of the
// writes since (and ftruncate calls), any subset may have landed, in order,
// each piece of a write within one 32-byte record landing whole; the
// file's size may have grown to what it was at the power loss, or at any
// point since the sync, with the bytes whose data never landed read as
// zeros. A file created and whose folder was not synced since may be
// missing. The subsets are all of them for up to four writes, and beyond that
// the empty and the full one, two prefixes, two single writes missing and
// two alone, and four random subsets, drawn from a fixed seed.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "needed_tool.h"
#include "register_bytes.h"
#include "run_program.h"

namespace {

using register_bytes::prompt;
using register_bytes::Record;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// ---- What the session asked for ------------------------------------------

// A record as a listing shows it.
struct Listed {
    std::string id, name, star_name, age;
    bool operator<(const Listed &o) const
    {
        return std::tie(id, name, star_name, age) < std::tie(o.id, o.name, o.star_name, o.age);
    }
    bool operator==(const Listed &o) const = default;
    std::string Text() const { return "{" + id + " " + name + " " + star_name + " " + age + "}"; }
};

Listed AsListed(int id, const std::string &name, const std::string &star_name, int age)
{
    return {std::to_string(id), name.substr(0, 7), star_name.substr(0, 14), std::to_string(age)};
}

// A create or an update of the session's input, each a record.
struct Command {
    bool update = false;
    int id = 0;
    std::string name, star_name;
    int age = 0;
    std::string Input() const
    {
        return std::string(update ? "update " : "create ") + std::to_string(id) + " " + name + " " + star_name +
               " " + std::to_string(age) + "\n";
    }
    Listed AsRecord() const { return AsListed(id, name, star_name, age); }
};

struct Scenario {
    const char *what;
    std::optional<std::string> file; // the register before the session; none when missing
    std::vector<Listed> stored;      // the records it holds, as listed
    std::vector<Command> commands;   // the session's commands, each one a record
    bool print_after = false;        // a "print" after the commands
};

// The records listed in a piece of alienbase's output.
std::vector<Listed> ListedIn(const std::string &text)
{
    static const std::regex record(
        "ID : (-?[0-9]+)\nName : ([^\n]*)\nStar Name : ([^\n]*)\nAlien age : (-?[0-9]+)\n\n");
    std::vector<Listed> records;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it)
        records.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
    return records;
}

std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// ---- The trace ------------------------------------------------------------

struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string result; // after "= "
};

// Splits "name(arg, arg, ...) = result" at its top-level commas. Strings
// are hex-escaped throughout (-xx), so that no quote or parenthesis inside
// one is taken for the syntax.
bool ParseCall(const std::string &line, Call *call)
{
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.find("<unfinished") != std::string::npos ||
        line.find("resumed>") != std::string::npos)
        return false;
    call->name = line.substr(0, open);
    call->args.clear();
    int depth = 0;
    bool quoted = false;
    std::string arg;
    std::size_t at = open + 1;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted) {
            if (c == '\\' && at + 1 < line.size()) {
                arg += c;
                arg += line[++at];
                continue;
            }
            if (c == '"')
                quoted = false;
            arg += c;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '[' || c == '{' || c == '<') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}' || c == '>') && depth > 0) {
            --depth;
        } else if (c == ')' && depth == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            call->args.push_back(arg);
            arg.clear();
            ++at; // the space after it
            continue;
        }
        arg += c;
    }
    if (!arg.empty())
        call->args.push_back(arg);
    const std::size_t equals = line.find("= ", at);
    if (equals == std::string::npos)
        return false;
    call->result = line.substr(equals + 2);
    return true;
}

// The bytes of hex-escaped text (-xx escapes every byte, paths too), up to
// `end`.
std::string Unescaped(const std::string &text, std::size_t from, char end)
{
    std::string bytes;
    for (std::size_t at = from; at < text.size() && text[at] != end; ++at) {
        if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
            at += 3;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

// The bytes of a string argument.
std::string Bytes(const std::string &arg)
{
    return Unescaped(arg, arg.find('"') + 1, '"');
}

// The descriptor's number and the path strace shows for it (-y).
std::pair<int, std::string> Descriptor(const std::string &arg)
{
    const std::size_t path = arg.find('<');
    if (path == std::string::npos)
        return {std::atoi(arg.c_str()), ""};
    return {std::atoi(arg.substr(0, path).c_str()), Unescaped(arg, path + 1, '>')};
}

long long Number(const std::string &result)
{
    return std::strtoll(result.c_str(), nullptr, 10);
}

// ---- The disk -------------------------------------------------------------

// A change to the file since its last sync: bytes at an offset, or a new
// size.
struct Change {
    bool truncate = false;
    std::uint64_t at = 0;
    std::string bytes;
    std::uint64_t size_after = 0; // the file's size once it was made
};

void Apply(std::string &file, const Change &change)
{
    if (change.truncate) {
        file.resize(change.at, '\0');
        return;
    }
    if (file.size() < change.at + change.bytes.size())
        file.resize(change.at + change.bytes.size(), '\0');
    file.replace(change.at, change.bytes.size(), change.bytes);
}

struct Disk {
    bool exists = false;         // as the program sees it
    bool entry_durable = false;  // its folder entry survives a power loss
    std::string file;            // as the program sees it
    std::string durable;         // what the last sync made durable
    std::vector<Change> pending; // since then, each within one record
};

// A state a power loss may leave: the file's bytes, or no file.
struct State {
    bool exists = false;
    std::string bytes;
    bool operator<(const State &o) const { return std::tie(exists, bytes) < std::tie(o.exists, o.bytes); }
};

void AddState(std::set<State> &states, const Disk &disk, const std::vector<bool> &landed)
{
    std::string file = disk.durable;
    std::uint64_t largest = file.size();
    for (std::size_t i = 0; i < disk.pending.size(); ++i) {
        largest = std::max(largest, disk.pending[i].size_after);
        if (landed[i])
            Apply(file, disk.pending[i]);
    }
    states.insert({true, file});
    // The size grown without the data: to its largest since the sync, and
    // to what it is now.
    for (const std::uint64_t size : {largest, std::uint64_t{disk.file.size()}}) {
        if (size > file.size()) {
            std::string grown = file;
            grown.resize(size, '\0');
            states.insert({true, grown});
        }
    }
}

// The states of the disk at a power loss now.
std::set<State> StatesAt(const Disk &disk, std::mt19937 &random)
{
    std::set<State> states;
    if (!disk.exists && !disk.entry_durable)
        return {{false, ""}};
    if (!disk.entry_durable)
        states.insert({false, ""});
    const std::size_t n = disk.pending.size();
    if (n <= 4) {
        for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> landed(n);
            for (std::size_t i = 0; i < n; ++i)
                landed[i] = ((mask >> i) & 1) != 0;
            AddState(states, disk, landed);
        }
        return states;
    }
    AddState(states, disk, std::vector<bool>(n, false));
    AddState(states, disk, std::vector<bool>(n, true));
    for (int k = 0; k < 2; ++k) {
        const std::size_t i = random() % n;
        std::vector<bool> prefix(n, false), missing(n, true), alone(n, false);
        for (std::size_t j = 0; j < i; ++j)
            prefix[j] = true;
        missing[i] = false;
        alone[i] = true;
        AddState(states, disk, prefix);
        AddState(states, disk, missing);
        AddState(states, disk, alone);
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<bool> landed(n);
        for (std::size_t i = 0; i < n; ++i)
            landed[i] = random() % 2 == 0;
        AddState(states, disk, landed);
    }
    return states;
}

// ---- A state given to alienbase -------------------------------------------

constexpr int next_id = 424242;

struct Afterwards {
    std::vector<Listed> before, after; // the two listings
    std::string err;
    int status = -1;
};

Afterwards RunOn(const std::string &alienbase, const State &state)
{
    TempDir dir;
    if (state.exists)
        WriteFile(dir.file("starship.dat"), state.bytes);
    const testing_support::RunResult run = testing_support::RunProgram(
        alienbase, dir.path(), "print\ncreate " + std::to_string(next_id) + " Next Star 1\nprint\nexit\n");
    Afterwards seen;
    seen.err = run.err;
    seen.status = run.exit_status;
    // The prompt comes before each command and after the last.
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at = run.out.find(prompt); at != std::string::npos; at = run.out.find(prompt, from)) {
        pieces.push_back(run.out.substr(from, at - from));
        from = at + prompt.size();
    }
    pieces.push_back(run.out.substr(from));
    if (pieces.size() >= 4) {
        seen.before = ListedIn(pieces[1]);
        seen.after = ListedIn(pieces[3]);
    }
    return seen;
}

// A promise broken: its kind, and what showed it.
struct Break {
    const char *kind;
    std::string text;
};

// What a point of the session promises: the records acknowledged by then
// (the first `acknowledged` commands) and the initial records.
std::vector<Break> Broken(const Scenario &s, std::size_t acknowledged, const Afterwards &seen)
{
    std::vector<Break> broken;
    std::set<Listed> written(s.stored.begin(), s.stored.end());
    for (const Command &c : s.commands)
        written.insert(c.AsRecord());
    const std::set<Listed> listed(seen.before.begin(), seen.before.end());
    for (const Listed &r : seen.before)
        if (written.count(r) == 0)
            broken.push_back({"lists a record nobody wrote", "lists " + r.Text() + ", which nobody wrote"});
    // Each id's record as the acknowledged commands leave it, and which
    // versions of it may show (an update not yet acknowledged may have
    // landed).
    std::map<std::string, Listed> due;
    for (const Listed &r : s.stored)
        due[r.id] = r;
    for (std::size_t i = 0; i < acknowledged && i < s.commands.size(); ++i)
        due[std::to_string(s.commands[i].id)] = s.commands[i].AsRecord();
    for (const auto &[id, record] : due) {
        bool shown = listed.count(record) > 0;
        for (std::size_t i = acknowledged; i < s.commands.size() && !shown; ++i)
            if (s.commands[i].update && std::to_string(s.commands[i].id) == id)
                shown = listed.count(s.commands[i].AsRecord()) > 0;
        if (!shown)
            broken.push_back(
                {"does not list an acknowledged record", "does not list " + record.Text() + ", acknowledged"});
    }
    const Listed next = AsListed(next_id, "Next", "Star", 1);
    if (std::find(seen.after.begin(), seen.after.end(), next) == seen.after.end())
        broken.push_back({"does not list the next create", "does not list the next create " + next.Text()});
    for (const Listed &r : seen.before)
        if (std::find(seen.after.begin(), seen.after.end(), r) == seen.after.end())
            broken.push_back({"loses a record in the next create", "loses " + r.Text() + " after the next create"});
    return broken;
}

// ---- The run under strace -------------------------------------------------

class CrashCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_STRACE();
    }

    void Check(const Scenario &s);
};

void CrashCheck::Check(const Scenario &s)
{
    TempDir dir;
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    const std::string folder = real;
    const std::string register_path = folder + "/starship.dat";
    if (s.file)
        WriteFile(register_path, *s.file);
    std::string input;
    for (const Command &c : s.commands)
        input += c.Input();
    if (s.print_after)
        input += "print\n";
    input += "exit\n";

    const std::string trace = folder + "/.trace";
    testing_support::StartOptions options;
    options.wrapper = {"strace", "-f", "-qq", "-xx", "-y", "-s", "1048576", "-E", "ASAN_OPTIONS=detect_leaks=0",
                       "-o", trace, "-e",
                       "trace=open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fsync,"
                       "fdatasync,sync,syncfs,rename,renameat,renameat2,unlink,unlinkat,lseek,fcntl,dup,dup2,dup3"};
    testing_support::ProgramUnderTest run(ALIENBASE_PATH, folder, options);
    run.Feed(input);
    const testing_support::Exit exit = run.Finish(run.started() + std::chrono::seconds(60));
    ASSERT_EQ(exit.status, 0) << run.err();
    ASSERT_TRUE(FileExists(trace)) << run.err();

    Disk disk;
    disk.exists = disk.entry_durable = s.file.has_value();
    disk.file = disk.durable = s.file.value_or("");
    struct Open {
        bool append = false;
        std::uint64_t offset = 0;
    };
    std::map<int, Open> opened; // the register's descriptors
    std::string out;            // standard output so far
    std::mt19937 random(38);
    std::map<State, Afterwards> seen; // each state run once
    int points = 0;
    std::size_t losses = 0, failures = 0;
    std::map<std::string, std::size_t> kinds; // of broken promise: how many power losses each

    // A power loss now: every state it may leave, with the commands whose
    // acknowledgement is on standard output.
    const auto power_loss = [&](std::size_t acknowledged, const std::string &when) {
        ++points;
        for (const State &state : StatesAt(disk, random)) {
            auto found = seen.find(state);
            if (found == seen.end())
                found = seen.emplace(state, RunOn(ALIENBASE_PATH, state)).first;
            ++losses;
            const std::vector<Break> broken = Broken(s, acknowledged, found->second);
            std::set<std::string> these;
            for (const Break &b : broken)
                these.insert(b.kind);
            for (const std::string &kind : these)
                ++kinds[kind];
            if (!broken.empty() && failures++ < 3) {
                std::string what;
                for (std::size_t i = 0; i < broken.size() && i < 5; ++i)
                    what += "\n  " + broken[i].text;
                if (broken.size() > 5)
                    what += "\n  and " + std::to_string(broken.size() - 5) + " more";
                ADD_FAILURE() << s.what << ": a power loss " << when << " (" << acknowledged
                              << " commands acknowledged) leaves " << (state.exists ? "a file of " : "no file")
                              << (state.exists ? std::to_string(state.bytes.size()) + " bytes" : "")
                              << ", on which alienbase" << what;
            }
        }
    };
    // A change of the file, cut at its records' boundaries.
    const auto change = [&](std::uint64_t at, const std::string &bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const std::uint64_t here = at + done;
            constexpr std::size_t record = register_bytes::record_size;
            const std::size_t piece = std::min<std::size_t>(bytes.size() - done, record - here % record);
            Change c;
            c.at = here;
            c.bytes = bytes.substr(done, piece);
            Apply(disk.file, c);
            c.size_after = disk.file.size();
            disk.pending.push_back(c);
            done += piece;
        }
    };

    // A power loss between two calls on the file, too: the promise that no
    // record shows that nobody wrote holds at every moment. After the first
    // few changes, at one in 256 of them, drawn with the seed.
    std::size_t changes = 0;
    const auto between_calls = [&] {
        if (++changes <= 6 || random() % 256 == 0) {
            const std::size_t prompts = Count(out, prompt);
            power_loss(prompts > 0 ? prompts - 1 : 0, "after " + std::to_string(changes) + " changes of the file");
        }
    };

    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        // "PID call(...) = result"
        const std::size_t space = line.find(' ');
        if (space != std::string::npos && line.find_first_not_of("0123456789") == space)
            line.erase(0, line.find_first_not_of(' ', space));
        Call call;
        if (!ParseCall(line, &call))
            continue;
        const bool failed = call.result.rfind("-1", 0) == 0;
        if ((call.name == "sync" || call.name == "syncfs") && !failed) {
            disk.durable = disk.file;
            disk.pending.clear();
            disk.entry_durable = disk.exists;
            continue;
        }
        if (call.args.empty())
            continue;
        const auto [fd, path] = Descriptor(call.args[0]);
        if (call.name == "open" || call.name == "openat" || call.name == "creat") {
            const auto [new_fd, new_path] = Descriptor(call.result);
            if (failed || new_path != register_path)
                continue;
            const std::string flags = call.args[call.name == "openat" ? 2 : 1];
            if (!disk.exists) {
                disk.exists = true;
                disk.entry_durable = false;
            }
            opened[new_fd] = {flags.find("O_APPEND") != std::string::npos, 0};
            if (flags.find("O_TRUNC") != std::string::npos) {
                Change c;
                c.truncate = true;
                disk.file.clear();
                disk.pending.push_back(c);
            }
            continue;
        }
        if (fd == 1 && call.name != "write" && call.name.find("write") != std::string::npos) {
            ADD_FAILURE() << "standard output written by a call this model does not follow: " << line;
            continue;
        }
        if (call.name == "write" && fd == 1 && !failed) {
            const std::string data = Bytes(call.args[1]).substr(0, static_cast<std::size_t>(Number(call.result)));
            out += data;
            // The prompt that follows a command acknowledges it.
            const std::size_t prompts = Count(out, prompt);
            power_loss(prompts > 0 ? prompts - 1 : 0, "after " + std::to_string(out.size()) + " bytes of output");
            continue;
        }
        if (path == folder && (call.name == "fsync" || call.name == "fdatasync") && !failed) {
            disk.entry_durable = disk.entry_durable || disk.exists;
            continue;
        }
        const bool by_name = call.name.find("rename") != std::string::npos ||
                             call.name.find("unlink") != std::string::npos || call.name == "truncate";
        if (by_name && !failed && Unescaped(line, 0, '\n').find("starship.dat") != std::string::npos) {
            ADD_FAILURE() << "a call on the register's name that this model does not follow: " << line;
            continue;
        }
        if (path != register_path || failed)
            continue;
        if (call.name == "fsync" || call.name == "fdatasync") {
            disk.durable = disk.file;
            disk.pending.clear();
        } else if (call.name == "ftruncate") {
            Change c;
            c.truncate = true;
            c.at = std::stoull(call.args[1]);
            Apply(disk.file, c);
            c.size_after = disk.file.size();
            disk.pending.push_back(c);
            between_calls();
        } else if (call.name == "lseek") {
            ASSERT_TRUE(opened.count(fd)) << line;
            opened[fd].offset = static_cast<std::uint64_t>(Number(call.result));
        } else if (call.name == "fcntl") {
            if (call.args.size() >= 3 && call.args[1] == "F_SETFL") {
                ASSERT_TRUE(opened.count(fd)) << line;
                opened[fd].append = call.args[2].find("O_APPEND") != std::string::npos;
            } else if (call.args[1].rfind("F_DUPFD", 0) == 0) {
                ADD_FAILURE() << "a descriptor of the register duplicated, which this model does not follow: " << line;
            }
        } else if (call.name == "write" || call.name == "pwrite64") {
            ASSERT_TRUE(opened.count(fd)) << "a write on a descriptor of the register not seen opened: " << line;
            Open &o = opened[fd];
            const std::string data = Bytes(call.args[1]).substr(0, static_cast<std::size_t>(Number(call.result)));
            // In append mode Linux puts a pwrite at the end too.
            const std::uint64_t at =
                o.append ? disk.file.size() : call.name == "write" ? o.offset : std::stoull(call.args[3]);
            change(at, data);
            if (call.name == "write")
                o.offset = at + data.size();
            between_calls();
        } else {
            ADD_FAILURE() << "a call on the register that this model does not follow: " << line;
        }
    }
    // And after the end: the session is over, every command done.
    power_loss(s.commands.size(), "after the program ended");
    EXPECT_GT(points, 1) << s.what << ": no write to standard output was traced";
    std::string tally;
    for (const auto &[kind, n] : kinds)
        tally += "\n  " + std::to_string(n) + " where alienbase " + kind;
    EXPECT_EQ(failures, 0u) << s.what << ": " << failures << " of " << losses << " power losses (" << seen.size()
                            << " states of the file, at " << points << " points) break the promise:" << tally;
}

Command Create(int id, const char *name = "Zog", const char *star_name = "Vega", int age = 30)
{
    return {false, id, name, star_name, age};
}

Command Update(int id, const char *name, const char *star_name, int age)
{
    return {true, id, name, star_name, age};
}

// Records 1 to n, as the file holds them and as they are listed.
std::pair<std::string, std::vector<Listed>> Stored(int n)
{
    std::pair<std::string, std::vector<Listed>> stored;
    for (int id = 1; id <= n; ++id) {
        stored.first += Record(id, "Old", "Star", id);
        stored.second.push_back(AsListed(id, "Old", "Star", id));
    }
    return stored;
}

TEST_F(CrashCheck, OneCreateIntoANewRegister)
{
    Check({"one create into a new register", std::nullopt, {}, {Create(5)}});
}

TEST_F(CrashCheck, APipedBurstOfCreates)
{
    const auto [bytes, listed] = Stored(3);
    std::vector<Command> creates;
    for (int id = 100; id < 900; ++id)
        creates.push_back(Create(id, "Burst", "Sirius", id));
    Check({"a piped burst of 800 creates", bytes, listed, creates});
}

TEST_F(CrashCheck, Updates)
{
    const auto [bytes, listed] = Stored(5);
    Check({"updates", bytes, listed,
           {Update(2, "Mog", "Rigel", 12), Create(9), Update(4, "Tor", "Deneb", 40), Update(2, "Nim", "Altair", 7)}});
}

TEST_F(CrashCheck, ACreateOverATornTail)
{
    auto [bytes, listed] = Stored(2);
    bytes += Record(3, "Cy", "Orion", 3).substr(0, 7);
    Check({"a create over a torn tail", bytes, listed, {Create(9)}});
}

TEST_F(CrashCheck, ALongListingAfterACreate)
{
    const auto [bytes, listed] = Stored(1500);
    Check({"a long listing after a create", bytes, listed, {Create(2000)}, true});
}

} // namespace
