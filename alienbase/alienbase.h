// alienbase: a register of aliens kept in "starship.dat", a file of 32-byte
// records in the working directory, listed, created and updated by typed
// command words. The program's routines: the command shell and its listing
// (shell.cpp) and the check (check.cpp), over the register (register_file.h)
// and the record's format (record.h).
#ifndef ALIENBASE_ALIENBASE_H
#define ALIENBASE_ALIENBASE_H

#include <cstdio>

#include "Lib.h"
#include "record.h"
#include "register_file.h"

// ---- The command shell (shell.cpp) ----------------------------------------

// The program's register, which the shell's commands and the record file's
// routines below take.
Register &TheRegister();
// The program's hooks (console::SetBeforeWait, SetBeforeFlush), called
// outside any operation of the register: before a wait for input the
// register is synced and let go; before any output is written out it is
// synced, so that nothing that follows a record's report leaves the process
// before the record is on stable storage, and let go where the output can
// wait on someone.
void LetGoBeforeWait();
void LetGoBeforeOutput();
// What a command says of a take that did not have the lock at once (the
// shell's commands and the check's): at a terminal, that it waits; and that
// it gave up, ending with what was not done (at a terminal that line alone,
// else after the register's "cannot lock" line).
void SayWaiting();
void SayGaveUp(Register &reg, const char *not_done);

// The command loop: prompts for a command word until one selects "exit" or
// input ends. Returns the exit status: 1 when a create or update was not
// stored, or not synced, for a reason of the system (NoteStoreFailed), else
// 0; a command refused for the input's own reasons does not count.
int RunShell();
// GetInputIdAlien, then GetInputUpdateAlien.
void GetInputAlien(alien *aln);
// GetInputNameAlien, GetInputStarNameAlien, GetInputAgeAlien.
void GetInputUpdateAlien(alien *aln);
// "Enter ID: " until a decimal int is given.
void GetInputIdAlien(alien *aln);
// "Enter name: ", one word; its first 7 bytes are kept.
void GetInputNameAlien(alien *aln);
// "Enter star name: ", one word; its first 14 bytes are kept.
void GetInputStarNameAlien(alien *aln);
// "Enter age: " until a decimal int is given.
void GetInputAgeAlien(alien *aln);
// Appends the record unless its id is 0 or already in the file.
void CreateData(alien *aln);
// When aln's id is in the file, asks for the other fields and rewrites that
// record in place.
void UpdateData(alien *aln);

// The record file's routines, each a command of its own on the program's
// register (TheRegister).
//
// 1 when a record with aln's id is in the file. *failed, when given, is set
// to whether the file could not be read.
unsigned short ValueExistsInFile(const alien *aln, bool *failed = nullptr);
// The index of the first record with aln's id; without one, the index of the
// last record (4294967295 for an empty file). *failed as above; *found, when
// given, is set to whether the id was there.
unsigned int GetLocationValueInFile(const alien *aln, bool *failed = nullptr, bool *found = nullptr);
// Writes the record at record index location, appending when location is the
// record count, and syncs it.
void WriteInFile(const alien *aln, unsigned int location);

// ---- The listing (shell.cpp) -----------------------------------------------

// Lists every record of the file in file order, passing over holes, up to
// the first with id 0 that is no hole; at a terminal, a listing of no record
// says that the register is empty. The print command.
void PrintAllAlienData();
// Reads the whole records of the register taken for the command (passing
// over holes, up to the first other record with id 0) into a new heap array
// followed by an end mark whose id is 0, and stores its pointer through
// aln_arr, or nullptr when they could not be read (reported); the caller
// frees it with free().
void GetAllDataFromFile(alien **aln_arr);
// Prints the records of a listing array, up to the end mark.
void PrintArrayAliens(const alien *arr_alien);
// Prints one record: "ID : %d\nName : %s\nStar Name : %s\nAlien age : %d\n\n".
// For a listing read at a terminal, control characters in the name and star
// name show as '?', as in the notices (console::Shown).
void PrintAlien(const alien *aln);
// Whether listings are read at a terminal (standard output is one): off until
// set, so a listing keeps its bytes.
void SetListingAtTerminal(bool at_terminal);
// Closes the file; 0 on success.
int CloseFile(std::FILE *fp);
// Opens file_name with mode "a+b", stores the handle through fp and returns it.
void *OpenFileForAppend(std::FILE **fp, const char *file_name);
// Nothing: the listing ends by calling it.
void OutputErrorOpenReadFile();

// ---- The check (check.cpp) -------------------------------------------------

// alienbase --check. Reads the data file, without creating, changing or
// holding it for longer than one block of records at a time, and reports on
// standard output what it holds: its whole records, a torn tail, holes
// (records of 32 zero bytes), the first other record with id 0, ids stored
// more than once and text fields without their zero. The exit status: 0 for
// a healthy register, 1 when something was found, 2 when the file cannot be
// read or the report cannot be written (the line is on standard error); a
// reader of the report gone is no failure.
int CheckRegister();

#endif
