// The record: its 32 bytes in the file, the listing array and the printing.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"

namespace {

void PutLittleEndian(unsigned char *at, int value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The characters of a text field up to its NUL, or the whole field when it
// holds none (a record written by some other program).
std::size_t FieldLength(const char *field, std::size_t size)
{
    const void *nul = std::memchr(field, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : size;
}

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

// A text field as listed: its bytes, or at a terminal its control
// characters as '?', as the notices show them, so that a stored name cannot
// clear or recolour the screen of whoever lists it.
char *AppendField(char *at, const char *field, std::size_t size)
{
    const std::string_view text(field, FieldLength(field, size));
    return Append(at, listing_at_terminal ? std::string_view(console::Shown(text)) : text);
}

} // namespace

void EncodeAlien(const alien *aln, unsigned char record[record_size])
{
    std::memset(record, 0, record_size);
    PutLittleEndian(record + 0, aln->id);
    std::memcpy(record + 4, aln->name, FieldLength(aln->name, sizeof aln->name - 1));
    std::memcpy(record + 12, aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name - 1));
    PutLittleEndian(record + 28, aln->age);
}

bool IsHole(const unsigned char *record)
{
    static constexpr unsigned char zeros[record_size] = {};
    return std::memcmp(record, zeros, record_size) == 0;
}

alien DecodeAlien(const unsigned char record[record_size])
{
    alien aln;
    aln.id = LittleEndianInt(record + 0);
    std::memcpy(aln.name, record + 4, sizeof aln.name);
    std::memcpy(aln.star_name, record + 12, sizeof aln.star_name);
    aln.age = LittleEndianInt(record + 28);
    return aln;
}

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
