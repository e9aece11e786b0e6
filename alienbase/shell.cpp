// The command shell: prompts for a command word, runs it, and comes back,
// until a word selects "exit" or input ends.
#include <climits>
#include <string>

#include "alienbase.h"
#include "console.h"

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

} // namespace

void GetInputIdAlien(alien *aln)
{
    AskInt("Enter ID: ", &aln->id);
}

void GetInputNameAlien(alien *aln)
{
    AskWord("Enter name: ", aln->name, sizeof aln->name);
}

void GetInputStarNameAlien(alien *aln)
{
    AskWord("Enter star name: ", aln->star_name, sizeof aln->star_name);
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

void GetInputAlien(alien *aln)
{
    GetInputIdAlien(aln);
    if (!console::EndOfInput())
        GetInputUpdateAlien(aln);
}

// A record with id 0 would end every later listing and hide the records
// created after it, so id 0 is refused like an id already stored.
void CreateData(alien *aln)
{
    if (aln->id == 0) {
        console::Notice("ID 0 cannot be stored; nothing was written");
        return;
    }
    // Held from the check to the write, so that no other process can store
    // this id or take the next index in between.
    const DataFileLock lock(true);
    if (lock.Busy())
        return;
    const RecordSlot slot = FindRecordSlot(aln->id);
    if (!slot.ok)
        return;
    if (slot.found) {
        console::Notice("ID " + std::to_string(aln->id) + " is already stored; nothing was written");
        return;
    }
    if (!slot.writable)
        return ReportNotWritable(slot.write_error);
    if (slot.full)
        return ReportRegisterFull();
    WriteInFile(aln, slot.index);
}

// The user's answers may take any time, so no lock is held while they are
// asked: the search under the lock makes sure the record is still there
// before it is written.
void UpdateData(alien *aln)
{
    {
        const DataFileLock lock(false);
        if (lock.Busy())
            return;
        const RecordSlot slot = FindRecordSlot(aln->id);
        if (!slot.ok)
            return;
        if (!slot.found) {
            console::Notice("ID " + std::to_string(aln->id) + " is not stored; nothing was changed");
            return;
        }
        if (!slot.writable)
            return ReportNotWritable(slot.write_error);
    }
    GetInputUpdateAlien(aln);
    if (console::EndOfInput())
        return;
    const DataFileLock lock(true);
    if (lock.Busy())
        return;
    const RecordSlot slot = FindRecordSlot(aln->id);
    if (!slot.ok)
        return;
    if (!slot.found)
        return ReportNoLongerStored(aln->id);
    if (!slot.writable)
        return ReportNotWritable(slot.write_error);
    if (slot.full)
        return ReportRegisterFull();
    WriteInFile(aln, slot.index);
}

namespace {

// Commands read at once share one hold of the data file, let go when the
// shell ends (and before every wait for input, by the program's hook).
struct SharedHold {
    SharedHold() { KeepDataFileBetweenCommands(true); }
    ~SharedHold()
    {
        KeepDataFileBetweenCommands(false);
        LetGoOfDataFile();
    }
};

} // namespace

int RunShell()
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
            return 0;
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
                return 0;
            CreateData(&aln);
        } else if (StringCompare(command, update_command) != 0) {
            GetInputIdAlien(&aln);
            if (console::EndOfInput())
                return 0;
            UpdateData(&aln);
            if (console::EndOfInput())
                return 0;
        } else if (StringCompare(command, exit_command) == 0) {
            NoticeNoCommand();
        }
    }
    return 0;
}
