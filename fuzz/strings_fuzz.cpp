// The substring routines on arbitrary A and B, against the std::string model
// of tests/support/string_reference.h: the searches leave A byte for byte as
// it was, the count is the number of overlapping matches, and the removals
// are the erasure of the first match (nothing when there is none, or when B
// is empty) and that erasure repeated as many times as B was counted. Every
// string sits in a heap buffer of exactly its size, so the sanitizer sees any
// access past it; the read-only forms are handed A and B at the end of pages
// they cannot write, followed by a page they cannot read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Lib.h"
#include "guarded_buffer.h"
#include "string_reference.h"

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
    // The routines and the model serve any length; longer inputs only make
    // each run slower.
    if (a.size() > 30000 || b.size() > 30000)
        return 0;

    auto buf_a = Buffer(a);
    auto buf_b = Buffer(b);
    const std::size_t size_a = a.size() + 1, size_b = b.size() + 1;
    const testing_support::ReadOnlyText read_only_a(a), read_only_b(b);

    const unsigned short occurs = string_reference::Occurs(a, b) ? 1 : 0;
    if (StringBInStringA(buf_a.get(), buf_b.get()) != occurs)
        Fail("StringBInStringA");
    if (StringBInStringA(read_only_a.data(), read_only_b.data()) != occurs)
        Fail("read-only StringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("StringBInStringA changed A");

    const std::size_t index = string_reference::Index(a, b);
    if (IndexStringBInStringA(buf_a.get(), buf_b.get()) != buf_a.get() + index)
        Fail("IndexStringBInStringA");
    if (IndexStringBInStringA(read_only_a.data(), read_only_b.data()) != read_only_a.data() + index)
        Fail("read-only IndexStringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("IndexStringBInStringA changed A");

    const std::size_t count = string_reference::Count(a, b);
    if (CountStringBInStringA(buf_a.get(), buf_b.get()) != count)
        Fail("CountStringBInStringA");
    if (CountStringBInStringA(read_only_a.data(), read_only_b.data()) != count)
        Fail("read-only CountStringBInStringA");
    if (std::memcmp(buf_a.get(), a.c_str(), size_a) != 0)
        Fail("CountStringBInStringA changed A");

    RemoveStringBFromStringA(buf_a.get(), buf_b.get());
    if (Text(buf_a.get(), size_a) != string_reference::RemoveFirst(a, b))
        Fail("RemoveStringBFromStringA");

    auto all_a = Buffer(a);
    RemoveAllStringBFromStringA(all_a.get(), buf_b.get());
    if (Text(all_a.get(), size_a) != string_reference::RemoveAll(a, b))
        Fail("RemoveAllStringBFromStringA");

    if (std::memcmp(buf_b.get(), b.c_str(), size_b) != 0)
        Fail("B changed");
    return 0;
}
