// The command shell: prompts for a command word, runs it, and comes back,
// until a word selects "exit" or input ends.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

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
    if (!reg.Take(Hold::exclusive, "nothing was written")) {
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
    if (reg.Take(Hold::exclusive, nullptr)) {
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
    } else if (!reg.GaveUp()) {
        NoteStoreFailed();
        return; // the file cannot be had at all (reported)
    }
    GetInputUpdateAlien(aln);
    if (console::EndOfInput())
        return;
    if (!reg.Take(Hold::exclusive, "nothing was written")) {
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

// The print command: the records are read under a shared lock, with other
// readers, so a writer's record is never seen half done; the lock is let go
// before anything is printed.
void PrintAllAlienData()
{
    alien *aln_arr = nullptr;
    Register &reg = TheRegister();
    if (reg.Take(Hold::shared, "nothing was listed")) {
        GetAllDataFromFile(&aln_arr);
        reg.EndCommand();
    }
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
    const bool ok = reg.Take(Hold::shared, "nothing was read") && reg.Search(aln->id, &slot);
    reg.EndCommand();
    if (failed != nullptr)
        *failed = !ok;
    return ok && slot.found ? 1 : 0;
}

unsigned int GetLocationValueInFile(const alien *aln, bool *failed, bool *found)
{
    Register &reg = TheRegister();
    Slot slot;
    const bool ok = reg.Take(Hold::shared, "nothing was read") && reg.Search(aln->id, &slot);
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
    if (!reg.Take(Hold::exclusive, "nothing was written"))
        return;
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
