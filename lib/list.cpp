// Singly linked list of LLL nodes, designated by the caller's head pointer
// (null when empty). Each operation allocates or releases at most one node;
// a new node carries no value, the caller writes it after the call.
//
// Calls outside what an operation expects (a null pointer, an empty list, no
// node to remove) and a refused allocation change nothing: the list stays as
// it was, and GetLoactionList answers null.
#include "Lib.h"

#include <cstdlib>

namespace {

LLL *NewNode()
{
    return static_cast<LLL *>(std::malloc(sizeof(LLL)));
}

} // namespace

void PushList(LLL **manager) noexcept
{
    if (manager == nullptr)
        return;
    LLL *node = NewNode();
    if (node == nullptr)
        return;
    node->next = *manager;
    *manager = node;
}

void InsertAfterList(LLL *manager) noexcept
{
    if (manager == nullptr)
        return;
    LLL *con_ls = NewNode();
    if (con_ls == nullptr)
        return;
    con_ls->next = manager->next;
    manager->next = con_ls;
}

void PopList(LLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr)
        return;
    LLL *con_ls = (*manager)->next; // null when the head is the only node
    std::free(*manager);
    *manager = con_ls;
}

void DeleteList(LLL *manager) noexcept
{
    if (manager == nullptr || manager->next == nullptr)
        return;
    LLL *con_ls = manager->next->next; // null when the last node goes
    std::free(manager->next);
    manager->next = con_ls;
}

LLL *GetLoactionList(LLL *const *manager, unsigned short location) noexcept
{
    if (manager == nullptr)
        return nullptr;
    LLL *pos = *manager;
    if (pos == nullptr)
        return nullptr;
    // A location past the end stops at the last node.
    while (pos->next != nullptr && location != 0) {
        --location;
        pos = pos->next;
    }
    return pos;
}
