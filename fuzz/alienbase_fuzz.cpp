// alienbase's whole shell fed arbitrary bytes as its input, in a working
// directory of its own with a fresh data file each time. An input that
// starts with the byte 0xFF gives the data file's starting bytes too: the
// next byte is their count, and that many bytes follow (records of any
// content, holes of 32 zero bytes, a trailing piece); the rest is the
// shell's input. Otherwise the run starts without a data file, and
// afterwards the file must hold only whole records as this program writes
// them: text fields terminated within their size and zeros after the
// terminator, a zero padding byte, no id 0 and no id twice. Both the transcript and the file must also equal those of
// a small model of the shell kept here, which reads the same input by the
// rules the shell follows.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "alienbase.h"
#include "fuzz_support.h"

namespace {

[[noreturn]] void Fail(const char *why)
{
    fuzz_support::Fail("alienbase_fuzz", why);
}

// A text field as written: a NUL within the field, zeros after it.
bool FieldIsClean(const unsigned char *field, std::size_t size)
{
    const void *nul = std::memchr(field, '\0', size);
    if (nul == nullptr)
        return false;
    for (auto *at = static_cast<const unsigned char *>(nul); at < field + size; ++at)
        if (*at != 0)
            return false;
    return true;
}

std::string ReadDataFile()
{
    std::FILE *fp = std::fopen(data_file_name, "rb");
    if (fp == nullptr)
        return ""; // an input that ends before any file operation leaves no file
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, fp)) > 0;)
        bytes.append(chunk, got);
    std::fclose(fp);
    return bytes;
}

// The bytes of a data file written by this program alone, checked record by
// record.
void CheckDataFile(const std::string &bytes)
{
    if (bytes.size() % 32 != 0)
        Fail("data file size is not a multiple of 32");
    std::set<int> ids;
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        const auto *record = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        if (!FieldIsClean(record + 4, 8) || !FieldIsClean(record + 12, 15))
            Fail("text field not terminated within its size, or not zeroed after it");
        if (record[27] != 0)
            Fail("padding byte not zero");
        const int id = DecodeAlien(record).id;
        if (id == 0)
            Fail("record with id 0 stored");
        if (!ids.insert(id).second)
            Fail("id stored twice");
    }
}

// ---- The model ------------------------------------------------------------

constexpr std::string_view command_prompt =
    "Enter command (\"print\", \"create\", \"update\" and \"exit\"): ";

struct Model : fuzz_support::ModelInput {
    std::string out;
    std::string file; // the data file's bytes

    std::size_t Count() const { return file.size() / 32; }
    alien At(std::size_t index) const
    {
        return DecodeAlien(reinterpret_cast<const unsigned char *>(file.data() + 32 * index));
    }
    // A record of 32 zero bytes: a hole a crash left, never a record.
    bool HoleAt(std::size_t index) const
    {
        return file.compare(32 * index, 32, std::string(32, '\0')) == 0;
    }
    static std::string Bytes(const alien &a)
    {
        unsigned char record[32];
        EncodeAlien(&a, record);
        return std::string(reinterpret_cast<const char *>(record), 32);
    }
    // A text field as printed: up to its NUL, or all of it without one.
    static std::string Field(const char *field, std::size_t size)
    {
        return std::string(field, strnlen(field, size));
    }

    // A word as a C string kept in a field of `size` bytes: at most size - 1
    // characters, ending at the first NUL byte.
    static std::string AsText(std::string_view word, std::size_t size)
    {
        word = word.substr(0, size - 1);
        return std::string(word.substr(0, word.find('\0')));
    }
    // A decimal int with an optional sign, nothing else.
    static bool AsInt(std::string_view word, int *value)
    {
        std::size_t at = word.empty() || (word[0] != '-' && word[0] != '+') ? 0 : 1;
        if (at == word.size())
            return false;
        long long magnitude = 0;
        for (; at < word.size(); ++at) {
            if (word[at] < '0' || word[at] > '9')
                return false;
            magnitude = std::min(magnitude * 10 + (word[at] - '0'), 1LL << 40);
        }
        const long long number = word[0] == '-' ? -magnitude : magnitude;
        if (number < INT_MIN || number > INT_MAX)
            return false;
        *value = static_cast<int>(number);
        return true;
    }
    bool AskInt(std::string_view prompt, int *value)
    {
        for (;;) {
            out += prompt;
            std::string_view word;
            if (!Word(&word))
                return false;
            if (AsInt(word, value))
                return true;
        }
    }
    bool AskText(std::string_view prompt, char *field, std::size_t size)
    {
        out += prompt;
        std::string_view word;
        if (!Word(&word))
            return false;
        const std::string text = AsText(word, size);
        std::memset(field, 0, size);
        std::memcpy(field, text.data(), text.size());
        return true;
    }
    bool AskFields(alien *a)
    {
        return AskText("Enter name: ", a->name, sizeof a->name) &&
               AskText("Enter star name: ", a->star_name, sizeof a->star_name) &&
               AskInt("Enter age: ", &a->age);
    }
    // The index of the first whole record with the id, or -1; holes are no
    // records.
    long Find(int id) const
    {
        for (std::size_t i = 0; i < Count(); ++i)
            if (!HoleAt(i) && At(i).id == id)
                return static_cast<long>(i);
        return -1;
    }
    static bool LeadingPartOf(const std::string &word, std::string_view command)
    {
        return !word.empty() && command.substr(0, word.size()) == word;
    }
    void Run()
    {
        for (;;) {
            out += command_prompt;
            std::string_view word;
            if (!Word(&word))
                return;
            const std::string command = AsText(word, 256);
            if (LeadingPartOf(command, "print")) {
                for (std::size_t i = 0; i < Count() && (HoleAt(i) || At(i).id != 0); ++i) {
                    if (HoleAt(i))
                        continue;
                    const alien a = At(i);
                    out += "ID : " + std::to_string(a.id) + "\nName : " + Field(a.name, sizeof a.name) +
                           "\nStar Name : " + Field(a.star_name, sizeof a.star_name) +
                           "\nAlien age : " + std::to_string(a.age) + "\n\n";
                }
            } else if (LeadingPartOf(command, "create")) {
                alien a{};
                if (!AskInt("Enter ID: ", &a.id) || !AskFields(&a))
                    return;
                if (a.id != 0 && Find(a.id) < 0) {
                    // A trailing piece and the holes at the end are cut off
                    // before the record is appended.
                    file.resize(32 * Count());
                    while (Count() > 0 && HoleAt(Count() - 1))
                        file.resize(32 * (Count() - 1));
                    file += Bytes(a);
                }
            } else if (LeadingPartOf(command, "update")) {
                alien a{};
                if (!AskInt("Enter ID: ", &a.id))
                    return;
                const long stored = Find(a.id);
                if (stored >= 0) {
                    if (!AskFields(&a))
                        return;
                    file.replace(32 * static_cast<std::size_t>(stored), 32, Bytes(a));
                }
            }
            if (LeadingPartOf(command, "exit"))
                return;
        }
    }
};

char work_dir[] = "/tmp/alienbase-fuzz-XXXXXX";

void RemoveWorkDir()
{
    std::remove(data_file_name);
    ::rmdir(work_dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (::mkdtemp(work_dir) == nullptr || ::chdir(work_dir) != 0)
        Fail("no working directory");
    std::atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::remove(data_file_name);
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string_view start;
    if (!input.empty() && static_cast<unsigned char>(input[0]) == 0xFF) {
        const std::size_t count = input.size() > 1 ? static_cast<unsigned char>(input[1]) : 0;
        start = input.substr(std::min<std::size_t>(2, input.size()), count);
        input.remove_prefix(std::min(input.size(), 2 + count));
        std::FILE *fp = std::fopen(data_file_name, "wb");
        if (fp == nullptr || std::fwrite(start.data(), 1, start.size(), fp) != start.size() || std::fclose(fp) != 0)
            Fail("cannot write the starting data file");
    }
    const std::string out = fuzz_support::RunOn("alienbase_fuzz", input, RunShell);
    const std::string file = ReadDataFile();
    if (start.empty())
        CheckDataFile(file);

    Model model;
    model.input = input;
    model.file = start;
    model.Run();
    if (out != model.out)
        Fail("transcript differs from the model's");
    if (file != model.file)
        Fail("data file differs from the model's");
    return 0;
}
