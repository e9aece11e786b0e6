// The command shell: prompts for a command word, runs it, and comes back,
// until a word selects "exit" or input ends; the listing of the print
// command, and the record file's routines, each a command of its own.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"

namespace {

// Asks `prompt` until a decimal int is typed; false when input ends first.
bool AskInt(const char *prompt, int *into)
{
    long long value = 0;
    if (!console::AskNumber(prompt, INT_MIN, INT_MAX, &value))
        return false;
    *into = static_cast<int>(value);
    return true;
}

// Asks `prompt` for one word and keeps at most size - 1 of its characters.
void AskWord(const char *prompt, char *field, std::size_t size)
{
    console::Write(prompt);
    console::ReadWord(field, size);
}

// Takes the program's register for a command: a wait is said at a terminal,
// and one given up is said ending with not_done (nothing, when nullptr).
Taken TakeFor(Hold kind, const char *not_done)
{
    Register &reg = TheRegister();
    Taken taken = reg.Take(kind);
    // Once for each wait (a file replaced while it was waited for is waited
    // for again).
    while (taken == Taken::waiting) {
        SayWaiting();
        taken = reg.Take(kind);
    }
    if (taken == Taken::gave_up && not_done != nullptr)
        SayGaveUp(reg, not_done);
    return taken;
}

// The word just read selects no command.
void NoticeNoCommand()
{
    console::Notice(console::Quoted(console::LastWord()) +
                    " is not a command; the commands are print, create, update and exit");
}

// A create that was told at a terminal, as soon as its id was read, that it
// will store nothing: its questions are still asked, as they always are, but
// say nothing more, and the create does not say it again.
bool create_told = false;
bool asking_told_create = false;

// At a terminal, says as soon as the id is read that a create of it will
// store nothing: id 0, or an id already stored. The look never waits and
// never creates the file: when it cannot tell, it says nothing. True when
// said.
bool TellCreateRefused(const alien *aln)
{
    if (!console::Interactive())
        return false;
    if (aln->id == 0) {
        console::Notice("ID 0 cannot be stored; nothing will be written");
        return true;
    }
    if (TheRegister().IsStored(aln->id) != Stored::yes)
        return false;
    console::Notice("ID " + std::to_string(aln->id) + " is already stored; nothing will be written");
    return true;
}

// At a terminal, a word longer than its field is said with what was kept of
// it, as the listing will show it. A cut inside a character of several bytes
// (UTF-8) keeps its first bytes, as they are; the notice shows them as one
// '?' and says so, since a lone part of a character is nothing a terminal
// can show.
void NoticeCut(const char *what, const char *field, std::size_t size)
{
    if (!console::Interactive() || asking_told_create)
        return;
    const std::string word = console::LastWord();
    const std::size_t kept = size - 1;
    if (word.size() <= kept)
        return;
    std::string shown(field, ::strnlen(field, kept));
    bool character_cut = false;
    if (shown.size() == kept && (static_cast<unsigned char>(word[kept]) & 0xC0) == 0x80) {
        // Back over the continuation bytes kept, to the byte that began the character.
        std::size_t start = shown.size();
        while (start > 0 && (static_cast<unsigned char>(shown[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0 && static_cast<unsigned char>(shown[start - 1]) >= 0xC0) {
            shown.resize(start - 1);
            shown += '?';
            character_cut = true;
        }
    }
    std::string text = std::string(what) + " stored as " + console::Quoted(shown) + " (" +
                       std::to_string(kept) + " bytes at most";
    if (character_cut)
        text += "; its last character is cut in the middle, shown as '?'";
    console::Notice(text + ")");
}

} // namespace

void GetInputIdAlien(alien *aln)
{
    AskInt("Enter ID: ", &aln->id);
}

void GetInputNameAlien(alien *aln)
{
    AskWord("Enter name: ", aln->name, sizeof aln->name);
    NoticeCut("name", aln->name, sizeof aln->name);
}

void GetInputStarNameAlien(alien *aln)
{
    AskWord("Enter star name: ", aln->star_name, sizeof aln->star_name);
    NoticeCut("star name", aln->star_name, sizeof aln->star_name);
}

void GetInputAgeAlien(alien *aln)
{
    AskInt("Enter age: ", &aln->age);
}

// Each question is asked only while input lasts: once it has ended the
// record is incomplete and will not be written.
void GetInputUpdateAlien(alien *aln)
{
    GetInputNameAlien(aln);
    if (!console::EndOfInput())
        GetInputStarNameAlien(aln);
    if (!console::EndOfInput())
        GetInputAgeAlien(aln);
}

// The questions of a create; at a terminal, a create that will store
// nothing is told so as soon as its id is read.
void GetInputAlien(alien *aln)
{
    GetInputIdAlien(aln);
    if (console::EndOfInput())
        return;
    create_told = TellCreateRefused(aln);
    asking_told_create = create_told;
    GetInputUpdateAlien(aln);
    asking_told_create = false;
}

namespace {

// Whether a write that stored nothing did so for a reason of the system
// (said on standard error), not of the input.
bool SystemFailure(Written written)
{
    return written == Written::full || written == Written::not_writable || written == Written::failed;
}

} // namespace

// A record with id 0 would end every later listing and hide the records
// created after it, so id 0 is refused like an id already stored.
void CreateData(alien *aln)
{
    const bool told = create_told;
    create_told = false;
    if (aln->id == 0) {
        if (!told)
            console::Notice("ID 0 cannot be stored; nothing was written");
        return;
    }
    // One hold from the search to the write, so that no other process can
    // store this id or take the next index in between.
    Register &reg = TheRegister();
    if (TakeFor(Hold::exclusive, "nothing was written") != Taken::had) {
        reg.EndCommand();
        NoteStoreFailed();
        return;
    }
    Slot slot;
    if (!reg.Search(aln->id, &slot)) {
        reg.EndCommand();
        NoteStoreFailed();
        return;
    }
    const Written written = slot.found ? Written::stored : reg.Append(*aln);
    // A record behind one with id 0 that is no hole is stored, but no
    // listing reaches it.
    const bool unlisted = written == Written::done && reg.ListingEnd() < reg.KnownRecords() - 1;
    reg.EndCommand();
    if (SystemFailure(written))
        NoteStoreFailed();
    if (unlisted)
        console::Notice("ID " + std::to_string(aln->id) +
                        " is stored behind a record with ID 0, where print stops; it will not be listed");
    if (written == Written::stored && !told)
        console::Notice("ID " + std::to_string(aln->id) + " is already stored; nothing was written");
    // The early look said otherwise: the file changed since.
    if (written == Written::done && told)
        console::Notice("ID " + std::to_string(aln->id) + " is no longer stored; the record was written after all");
}

// Whether the id is stored decides whether its answers are asked, and
// nothing else does: a register that cannot be written, or a lock not had in
// time, is told after the answers. The answers may take any time, so no
// lock is held while they are asked: the search under the lock makes sure
// the record is still there before it is written.
void UpdateData(alien *aln)
{
    Register &reg = TheRegister();
    bool looked = false;
    const Taken first = TakeFor(Hold::exclusive, nullptr);
    if (first == Taken::had) {
        Slot slot;
        if (!reg.Search(aln->id, &slot)) {
            reg.EndCommand();
            NoteStoreFailed();
            return;
        }
        reg.EndCommand();
        if (!slot.found) {
            console::Notice("ID " + std::to_string(aln->id) + " is not stored; nothing was changed");
            return;
        }
        looked = true;
    } else {
        reg.EndCommand();
        if (first != Taken::gave_up) {
            NoteStoreFailed();
            return; // the file cannot be had at all (reported)
        }
    }
    GetInputUpdateAlien(aln);
    if (console::EndOfInput())
        return;
    if (TakeFor(Hold::exclusive, "nothing was written") != Taken::had) {
        reg.EndCommand();
        NoteStoreFailed();
        return;
    }
    Slot slot;
    if (!reg.Search(aln->id, &slot)) {
        reg.EndCommand();
        NoteStoreFailed();
        return;
    }
    const Written written = slot.found ? reg.Rewrite(*aln, slot.index) : Written::gone;
    reg.EndCommand();
    if (SystemFailure(written))
        NoteStoreFailed();
    if (written != Written::gone)
        return;
    if (looked)
        reg.Report("ID " + std::to_string(aln->id) + " is no longer stored; nothing was changed");
    else
        console::Notice("ID " + std::to_string(aln->id) + " is not stored; nothing was changed");
}

// ---- What a command says of its take ---------------------------------------

namespace {

std::string InUse(const char *then)
{
    return std::string(data_file_name) + " is in use by another process; " + then;
}

} // namespace

void SayWaiting()
{
    console::Notice(InUse("waiting"));
}

void SayGaveUp(Register &reg, const char *not_done)
{
    // At a terminal the plain line says it all.
    if (!console::Interactive())
        reg.ReportError("lock", EWOULDBLOCK);
    console::Notice(InUse(not_done));
}

// ---- The program's register and its hooks ------------------------------

Register &TheRegister()
{
    static Register the_register;
    return the_register;
}

void LetGoBeforeWait()
{
    TheRegister().SyncAndLetGo();
}

namespace {

// Whether a write to standard output can wait on someone else: on a pipe,
// a socket or a terminal it waits for a reader (a pager, Ctrl-S), on a
// regular file or /dev/null for no one.
bool OutputCanWait()
{
    struct stat out {};
    if (::fstat(1, &out) != 0 || S_ISREG(out.st_mode))
        return false;
    struct stat null {};
    return !(S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == out.st_rdev);
}

} // namespace

void LetGoBeforeOutput()
{
    Register &reg = TheRegister();
    // A piped session keeps its hold past a write that waits on no one (a
    // regular file, /dev/null), so that its commands go on sharing holds.
    if (console::Interactive()) {
        reg.LetGo();
    } else if (reg.Held()) {
        static const bool can_wait = OutputCanWait();
        if (can_wait)
            reg.LetGo();
    }
    // Whatever the output is, nothing that follows a record's report leaves
    // before the record is on stable storage.
    reg.Sync();
}

// ---- The listing -------------------------------------------------------

namespace {

char *Append(char *at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *AppendInt(char *at, int value)
{
    return std::to_chars(at, at + 11, value).ptr;
}

bool listing_at_terminal = false;

// A text field as listed: its bytes up to its NUL (or the whole field when
// it holds none, a record written by some other program), or at a terminal
// its control characters as '?', as the notices show them, so that a stored
// name cannot clear or recolour the screen of whoever lists it.
char *AppendField(char *at, const char *field, std::size_t size)
{
    const std::string_view text(field, ::strnlen(field, size));
    return Append(at, listing_at_terminal ? std::string_view(console::Shown(text)) : text);
}

} // namespace

void PrintAlien(const alien *aln)
{
    // Room for the labels, two ints and both fields at their longest.
    char line[128];
    char *at = line;
    at = Append(at, "ID : ");
    at = AppendInt(at, aln->id);
    at = Append(at, "\nName : ");
    at = AppendField(at, aln->name, sizeof aln->name);
    at = Append(at, "\nStar Name : ");
    at = AppendField(at, aln->star_name, sizeof aln->star_name);
    at = Append(at, "\nAlien age : ");
    at = AppendInt(at, aln->age);
    at = Append(at, "\n\n");
    console::Write(std::string_view(line, static_cast<std::size_t>(at - line)));
}

void SetListingAtTerminal(bool at_terminal)
{
    listing_at_terminal = at_terminal;
}

void PrintArrayAliens(const alien *arr_alien)
{
    if (arr_alien == nullptr)
        return;
    for (; arr_alien->id != 0; ++arr_alien)
        PrintAlien(arr_alien);
}

void GetAllDataFromFile(alien **aln_arr)
{
    *aln_arr = nullptr;
    Register &reg = TheRegister();
    const std::uint64_t records = reg.KnownRecords();
    // The array grows with the records listed, up to the first id 0 that is
    // no hole, so a listing that stops early never takes memory for the rest
    // of the file.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(records, 4096)) + 1;
    auto *array = static_cast<alien *>(std::malloc(capacity * sizeof(alien)));
    std::size_t listed = 0;
    bool refused = array == nullptr;
    const bool ok = !refused && reg.List([&](const unsigned char *block, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char *record = block + i * record_size;
            const alien aln = DecodeAlien(record);
            if (aln.id == 0) {
                if (IsHole(record))
                    continue;
                return false;
            }
            if (listed + 1 == capacity) {
                // Up to the records the file was known to hold, then past
                // them should it have grown.
                const std::uint64_t doubled = static_cast<std::uint64_t>(capacity) * 2;
                const std::size_t larger = static_cast<std::size_t>(
                    capacity < records + 1 ? std::min<std::uint64_t>(records + 1, doubled) : doubled);
                auto *grown = static_cast<alien *>(std::realloc(array, larger * sizeof(alien)));
                if (grown == nullptr) {
                    refused = true;
                    return false;
                }
                array = grown;
                capacity = larger;
            }
            array[listed++] = aln;
        }
        return true;
    });
    if (refused)
        reg.ReportError("list", ENOMEM);
    // A listing that could not be read whole shows nothing (its failure has
    // been reported): part of a register would pass for all of it.
    if (!ok || refused) {
        std::free(array);
        return;
    }
    array[listed].id = 0;
    *aln_arr = array;
}

int CloseFile(std::FILE *fp)
{
    return std::fclose(fp);
}

void *OpenFileForAppend(std::FILE **fp, const char *file_name)
{
    *fp = std::fopen(file_name, "a+b");
    return *fp;
}

void OutputErrorOpenReadFile()
{
}

// The print command: the records are read under a shared lock, with other
// readers, so a writer's record is never seen half done; the lock is let go
// before anything is printed.
void PrintAllAlienData()
{
    alien *aln_arr = nullptr;
    Register &reg = TheRegister();
    if (TakeFor(Hold::shared, "nothing was listed") == Taken::had)
        GetAllDataFromFile(&aln_arr);
    reg.EndCommand();
    if (aln_arr != nullptr && aln_arr[0].id == 0)
        console::Notice("the register is empty");
    PrintArrayAliens(aln_arr);
    std::free(aln_arr);
    OutputErrorOpenReadFile();
}

// The record file's routines, each a command of its own.

unsigned short ValueExistsInFile(const alien *aln, bool *failed)
{
    Register &reg = TheRegister();
    Slot slot;
    const bool ok = TakeFor(Hold::shared, "nothing was read") == Taken::had && reg.Search(aln->id, &slot);
    reg.EndCommand();
    if (failed != nullptr)
        *failed = !ok;
    return ok && slot.found ? 1 : 0;
}

unsigned int GetLocationValueInFile(const alien *aln, bool *failed, bool *found)
{
    Register &reg = TheRegister();
    Slot slot;
    const bool ok = TakeFor(Hold::shared, "nothing was read") == Taken::had && reg.Search(aln->id, &slot);
    reg.EndCommand();
    if (failed != nullptr)
        *failed = !ok;
    if (found != nullptr)
        *found = ok && slot.found;
    // The last record read: the one found, or else the one before the slot
    // past the end (all ones for an empty file).
    return static_cast<unsigned int>(slot.found ? slot.index : slot.index - 1);
}

void WriteInFile(const alien *aln, unsigned int location)
{
    Register &reg = TheRegister();
    if (TakeFor(Hold::exclusive, "nothing was written") != Taken::had) {
        reg.EndCommand();
        return;
    }
    (void)reg.WriteAt(*aln, location);
    reg.EndCommand();
    reg.Sync();
}

namespace {

// Input ended in the middle of a command: at a terminal, the person who
// pressed Ctrl-D is told what was not done.
void EndedInCommand(const char *command, const char *not_done)
{
    console::Notice(std::string("input ended in the middle of ") + command + "; " + not_done);
}

// Commands read at once share one hold of the register, let go when the
// shell ends (and before every wait for input or write of output, by the
// program's hooks).
struct SharedHold {
    SharedHold() { TheRegister().KeepBetweenCommands(true); }
    ~SharedHold()
    {
        TheRegister().KeepBetweenCommands(false);
        LetGoBeforeWait();
    }
};

// The command loop, until a word selects "exit" or input ends.
void RunCommands()
{
    const SharedHold hold;
    string command = " "; // selects nothing, so the first end test fails
    string exit_command = "exit";
    string print_command = "print";
    string create_command = "create";
    string update_command = "update";
    alien aln{};

    while (StringCompare(command, exit_command) == 0) {
        console::Write("Enter command (\"print\", \"create\", \"update\" and \"exit\"): ");
        if (!console::ReadWord(command, sizeof command))
            return;
        // A word that begins with a NUL byte holds no text, and as an empty
        // string it would match every command word: it selects none.
        if (command[0] == '\0') {
            NoticeNoCommand();
            CopyString(command, " ");
            continue;
        }
        if (StringCompare(command, print_command) != 0) {
            PrintAllAlienData();
        } else if (StringCompare(command, create_command) != 0) {
            GetInputAlien(&aln);
            if (console::EndOfInput())
                return EndedInCommand("create", "nothing was stored");
            CreateData(&aln);
        } else if (StringCompare(command, update_command) != 0) {
            GetInputIdAlien(&aln);
            if (console::EndOfInput())
                return EndedInCommand("update", "the update was not made");
            UpdateData(&aln);
            if (console::EndOfInput())
                return EndedInCommand("update", "the update was not made");
        } else if (StringCompare(command, exit_command) == 0) {
            NoticeNoCommand();
        }
    }
}

} // namespace

int RunShell()
{
    // Counted once the shell's hold has gone, its last sync made.
    const std::uint64_t failed_before = StoreFailures();
    RunCommands();
    return StoreFailures() > failed_before ? 1 : 0;
}
