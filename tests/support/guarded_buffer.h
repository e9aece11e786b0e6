// Buffers for testing the string routines at their edges. GuardedText puts a
// text between two guards of ordinary characters, so a write outside what a
// routine may touch shows as changed bytes, and under AddressSanitizer the
// guards are poisoned, so a read or write there stops the test at once.
// ReadOnlyText puts a text at the very end of a page that cannot be written,
// followed by a page that cannot be read at all: a write into the text or a
// read past its terminator is a crash.
#ifndef TESTS_SUPPORT_GUARDED_BUFFER_H
#define TESTS_SUPPORT_GUARDED_BUFFER_H

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GUARDED_BUFFER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUARDED_BUFFER_ASAN 1
#endif
#endif
#ifdef GUARDED_BUFFER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace testing_support {

// A copy of text and a terminator between two guards, each filled by
// repeating pattern ('#' when it is empty). The pattern is ordinary text on
// purpose: a scan that read past the terminator would find characters there
// that can match. The text may hold NULs of its own, to give a destination
// room behind a shorter string.
class GuardedText {
public:
    static constexpr std::size_t guard_size = 16;

    GuardedText(std::string_view text, std::string_view pattern)
        : size_(TextRoom(text.size())), bytes_(guard_size + size_ + guard_size)
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = pattern.empty() ? '#' : pattern[i % pattern.size()];
        text.copy(data(), text.size());
        data()[text.size()] = '\0';
        original_ = bytes_;
        Poison(true);
    }
    ~GuardedText() { Poison(false); }
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    // The text starts on a 16-byte boundary of the heap block, so the whole
    // front guard can be poisoned.
    char *data() { return bytes_.data() + guard_size; }
    // The string at the start, up to its first NUL.
    std::string text() { return data(); }
    // True when no byte of the block differs from the one written at first.
    bool Unchanged() { return UnchangedFrom(0); }
    // True when the front guard and every byte from data() + offset to the
    // end of the block are as written at first: nothing was written at or
    // past that offset, nor before the start.
    bool UnchangedFrom(std::size_t offset)
    {
        Poison(false);
        bool same = std::equal(bytes_.begin(), bytes_.begin() + guard_size, original_.begin());
        if (guard_size + offset < bytes_.size())
            same = same && std::equal(bytes_.begin() + static_cast<std::ptrdiff_t>(guard_size + offset), bytes_.end(),
                                      original_.begin() + static_cast<std::ptrdiff_t>(guard_size + offset));
        Poison(true);
        return same;
    }
    // True when neither guard differs from the one written at first.
    bool GuardsIntact() { return UnchangedFrom(size_); }

private:
    // The text and its terminator, refused when the block with its guards
    // could not be allocated: its size would wrap.
    static std::size_t TextRoom(std::size_t text_size)
    {
        if (text_size > PTRDIFF_MAX - 2 * guard_size - 1)
            throw std::length_error("GuardedText: text too long");
        return text_size + 1;
    }
    void Poison(bool on)
    {
#ifdef GUARDED_BUFFER_ASAN
        if (on) {
            ASAN_POISON_MEMORY_REGION(bytes_.data(), guard_size);
            ASAN_POISON_MEMORY_REGION(data() + size_, guard_size);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), bytes_.size());
        }
#else
        (void)on;
#endif
    }

    std::size_t size_;
    std::vector<char> bytes_;
    std::vector<char> original_;
};

// A copy of text and its terminator ending at the last byte of read-only
// pages, the page after them mapped without any access.
class ReadOnlyText {
public:
    explicit ReadOnlyText(std::string_view text)
    {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        text_pages_ = (text.size() + 1 + page - 1) / page * page;
        length_ = text_pages_ + page;
        map_ = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map_ == MAP_FAILED)
            throw std::bad_alloc();
        char *const start = static_cast<char *>(map_) + text_pages_ - (text.size() + 1);
        text.copy(start, text.size());
        start[text.size()] = '\0';
        if (::mprotect(map_, text_pages_, PROT_READ) != 0 ||
            ::mprotect(static_cast<char *>(map_) + text_pages_, page, PROT_NONE) != 0) {
            ::munmap(map_, length_);
            throw std::bad_alloc();
        }
        start_ = start;
    }
    ~ReadOnlyText() { ::munmap(map_, length_); }
    ReadOnlyText(const ReadOnlyText &) = delete;
    ReadOnlyText &operator=(const ReadOnlyText &) = delete;

    const char *data() const { return start_; }
    // The text for the C signatures, which take char *; the pages still
    // refuse any write.
    char *c_pointer() const { return const_cast<char *>(start_); }

private:
    void *map_ = nullptr;
    std::size_t length_ = 0;
    std::size_t text_pages_ = 0;
    const char *start_ = nullptr;
};

} // namespace testing_support

#endif // TESTS_SUPPORT_GUARDED_BUFFER_H
