// The record file: a plain run of 32-byte records, no header. Record i sits
// at bytes 32 i to 32 i + 31; a trailing piece shorter than a record is never
// read as one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alienbase.h"
#include "console.h"

namespace {

constexpr std::size_t record_size = 32;
// Records are read in blocks of this many: one read per block rather than
// per record keeps a search of a large register close to the cost of
// copying the file.
constexpr std::size_t block_records = 4096;

void ReportFileError(const char *what)
{
    const int saved = errno;
    std::string line = "alienbase: ";
    line += data_file_name;
    line += ": cannot ";
    line += what;
    line += ": ";
    line += saved != 0 ? std::strerror(saved) : "unknown error";
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void PutLittleEndian(unsigned char *at, int value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int GetLittleEndian(const unsigned char *at)
{
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at, 4); // one load: a search reads every record's id
    } else {
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int>(bits);
}

// The characters of a text field up to its NUL, or the whole field when it
// holds none (a record written by some other program).
std::size_t FieldLength(const char *field, std::size_t size)
{
    const void *nul = std::memchr(field, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : size;
}

// Opens the data file for the reading operations: mode "a+b" creates it
// empty when missing and never truncates it.
std::FILE *OpenForReading()
{
    std::FILE *fp = nullptr;
    OpenFileForAppend(&fp, data_file_name);
    if (fp == nullptr)
        ReportFileError("open");
    return fp;
}

// Reads whole records from the file's start, handing the 32 bytes of each to
// visit(record) until it returns false. False when reading failed.
template <class Visit>
bool ReadRecords(std::FILE *fp, Visit visit)
{
    if (std::fseek(fp, 0, SEEK_SET) != 0) {
        ReportFileError("read");
        return false;
    }
    static thread_local unsigned char block[block_records * record_size];
    std::size_t carried = 0; // bytes of an incomplete record left from the last block
    for (;;) {
        const std::size_t got = std::fread(block + carried, 1, sizeof block - carried, fp);
        const std::size_t have = carried + got;
        const std::size_t whole = have / record_size;
        for (std::size_t i = 0; i < whole; ++i)
            if (!visit(block + i * record_size))
                return true;
        carried = have - whole * record_size;
        std::memmove(block, block + whole * record_size, carried);
        if (got == 0) {
            if (std::ferror(fp)) {
                ReportFileError("read");
                return false;
            }
            return true;
        }
    }
}

struct Search {
    bool ok = false;
    bool found = false;
    unsigned int counter = 0xFFFFFFFFu; // one less than the first index, wrapping
};

// One pass over the file for the record with this id: the index of the last
// record read, which is that record's when it is found.
Search SearchId(int id)
{
    Search search;
    std::FILE *fp = OpenForReading();
    if (fp == nullptr)
        return search;
    search.ok = ReadRecords(fp, [&](const unsigned char *record) {
        ++search.counter;
        search.found = GetLittleEndian(record) == id;
        return !search.found;
    });
    CloseFile(fp);
    return search;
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

} // namespace

void EncodeAlien(const alien *aln, unsigned char record[32])
{
    std::memset(record, 0, record_size);
    PutLittleEndian(record + 0, aln->id);
    std::memcpy(record + 4, aln->name, FieldLength(aln->name, sizeof aln->name - 1));
    std::memcpy(record + 12, aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name - 1));
    PutLittleEndian(record + 28, aln->age);
}

alien DecodeAlien(const unsigned char record[32])
{
    alien aln;
    aln.id = GetLittleEndian(record + 0);
    std::memcpy(aln.name, record + 4, sizeof aln.name);
    std::memcpy(aln.star_name, record + 12, sizeof aln.star_name);
    aln.age = GetLittleEndian(record + 28);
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
    at = Append(at, std::string_view(aln->name, FieldLength(aln->name, sizeof aln->name)));
    at = Append(at, "\nStar Name : ");
    at = Append(at, std::string_view(aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name)));
    at = Append(at, "\nAlien age : ");
    at = AppendInt(at, aln->age);
    at = Append(at, "\n\n");
    console::Write(std::string_view(line, static_cast<std::size_t>(at - line)));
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
    std::FILE *fp = OpenForReading();
    if (fp == nullptr)
        return;
    long length = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        length = std::ftell(fp);
    if (length < 0) {
        ReportFileError("read");
        CloseFile(fp);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(length) / record_size;
    auto *array = static_cast<alien *>(std::malloc((count + 1) * sizeof(alien)));
    if (array == nullptr) {
        errno = ENOMEM;
        ReportFileError("list");
        CloseFile(fp);
        return;
    }
    std::size_t read = 0;
    const bool ok = ReadRecords(fp, [&](const unsigned char *record) {
        if (read == count)
            return false; // the file grew while it was read; list what it held
        array[read++] = DecodeAlien(record);
        return true;
    });
    array[ok ? read : 0].id = 0;
    CloseFile(fp);
    *aln_arr = array;
}

void PrintAllAlienData()
{
    alien *aln_arr = nullptr;
    {
        // Shared with other readers; a writer's record is never seen half done.
        const DataFileLock lock(false);
        if (!lock.Busy())
            GetAllDataFromFile(&aln_arr);
    }
    PrintArrayAliens(aln_arr);
    std::free(aln_arr);
    OutputErrorOpenReadFile();
}

unsigned short ValueExistsInFile(const alien *aln, bool *failed)
{
    const Search search = SearchId(aln->id);
    if (failed != nullptr)
        *failed = !search.ok;
    return search.found ? 1 : 0;
}

unsigned int GetLocationValueInFile(const alien *aln, bool *failed, bool *found)
{
    const Search search = SearchId(aln->id);
    if (failed != nullptr)
        *failed = !search.ok;
    if (found != nullptr)
        *found = search.found;
    return search.counter;
}

void WriteInFile(const alien *aln, unsigned int location)
{
    // Read and write at any position, created when missing, never truncated.
    const int fd = ::open(data_file_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ReportFileError("open");
        return;
    }
    std::FILE *fp = ::fdopen(fd, "r+b");
    if (fp == nullptr) {
        ReportFileError("open");
        ::close(fd);
        return;
    }
    unsigned char record[record_size];
    EncodeAlien(aln, record);
    const off_t offset = static_cast<off_t>(location) * static_cast<off_t>(record_size);
    if (::fseeko(fp, offset, SEEK_SET) != 0 || std::fwrite(record, 1, record_size, fp) != record_size ||
        std::fflush(fp) != 0) {
        ReportFileError("write");
        CloseFile(fp);
        return;
    }
    if (CloseFile(fp) != 0)
        ReportFileError("write");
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
