// The substring routines on arbitrary A and B, against plain std::string
// references: the searches leave A byte for byte as it was, the count is the
// number of overlapping matches, and the removals are the erasure of the
// first match (nothing when there is none, or when B is empty) and that
// erasure repeated as many times as B was counted. Every string sits in a
// heap buffer of exactly its size, so the sanitizer sees any access past it;
// the read-only search is handed A on a page it cannot write.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Lib.h"

namespace {

void Fail(const char *why)
{
    std::fprintf(stderr, "strings_fuzz: %s\n", why);
    std::abort();
}

// A writable copy of text with its terminator, in a buffer of exactly that size.
std::unique_ptr<char[]> Buffer(const std::string &text)
{
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return buffer;
}

// Buffer contents up to the terminator; the terminator must lie within size.
std::string Text(const char *buffer, std::size_t size)
{
    const void *nul = std::memchr(buffer, '\0', size);
    if (nul == nullptr)
        Fail("string lost its terminator");
    return std::string(buffer, static_cast<const char *>(nul));
}

std::size_t CountOverlapping(const std::string &a, const std::string &b)
{
    if (b.empty())
        return a.size() + 1;
    std::size_t count = 0;
    for (std::size_t at = a.find(b); at != std::string::npos; at = a.find(b, at + 1))
        ++count;
    return count;
}

std::string RemoveFirst(std::string a, const std::string &b)
{
    const std::size_t at = b.empty() ? std::string::npos : a.find(b);
    if (at != std::string::npos)
        a.erase(at, b.size());
    return a;
}

// Where the search must point: the first match; without one the start of A's
// last window; A's start when A is shorter than B or B is empty.
std::size_t ExpectedIndex(const std::string &a, const std::string &b)
{
    const std::size_t at = a.find(b);
    if (at != std::string::npos)
        return at;
    return a.size() >= b.size() ? a.size() - b.size() : 0;
}

// The read-only search on a copy of A that ends, terminator included, at the
// end of a page mapped without write access.
void CheckReadOnlySearch(const std::string &a, const char *b, std::size_t expected)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (a.size() + 1 + page - 1) / page * page;
    void *map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        Fail("no memory for the read-only copy");
    char *copy = static_cast<char *>(map) + length - (a.size() + 1);
    std::memcpy(copy, a.c_str(), a.size() + 1);
    ::mprotect(map, length, PROT_READ);
    const char *found = IndexStringBInStringA(static_cast<const char *>(copy), b);
    if (found != copy + expected)
        Fail("read-only IndexStringBInStringA differs from the writable one");
    ::munmap(map, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A is the bytes before the first NUL and B those after it, up to the
    // next; without a NUL the input is cut in half.
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::size_t cut = bytes.find('\0');
    const std::size_t skip = cut == std::string_view::npos ? 0 : 1;
    if (cut == std::string_view::npos)
        cut = size / 2;
    const std::string a(bytes.substr(0, cut));
    std::string b(bytes.substr(cut + skip));
    b = b.substr(0, b.find('\0'));
    // Lengths are 16-bit in these routines; stay well within them.
    if (a.size() > 30000 || b.size() > 30000)
        return 0;

    auto buf_a = Buffer(a);
    auto buf_b = Buffer(b);
    const std::size_t size_a = a.size() + 1, size_b = b.size() + 1;

    const bool occurs = b.empty() || a.find(b) != std::string::npos;
    if (StringBInStringA(buf_a.get(), buf_b.get()) != (occurs ? 1 : 0))
        Fail("StringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("StringBInStringA changed A");

    const std::size_t expected_index = ExpectedIndex(a, b);
    if (IndexStringBInStringA(buf_a.get(), buf_b.get()) != buf_a.get() + expected_index)
        Fail("IndexStringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("IndexStringBInStringA changed A");
    CheckReadOnlySearch(a, buf_b.get(), expected_index);

    const std::size_t count = CountOverlapping(a, b);
    if (CountStringBInStringA(buf_a.get(), buf_b.get()) != count)
        Fail("CountStringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("CountStringBInStringA changed A");

    RemoveStringBFromStringA(buf_a.get(), buf_b.get());
    if (Text(buf_a.get(), size_a) != RemoveFirst(a, b))
        Fail("RemoveStringBFromStringA");

    auto all_a = Buffer(a);
    RemoveAllStringBFromStringA(all_a.get(), buf_b.get());
    std::string expected_all = a;
    for (std::size_t i = 0; i < count && !b.empty(); ++i)
        expected_all = RemoveFirst(expected_all, b);
    if (Text(all_a.get(), size_a) != expected_all)
        Fail("RemoveAllStringBFromStringA");

    if (std::memcmp(buf_b.get(), b.c_str(), size_b) != 0)
        Fail("B changed");
    return 0;
}
