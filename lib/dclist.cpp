// Doubly linked (DLLL), circular (CLLL) and circular doubly linked (CDLLL)
// lists. A DLLL is designated by its head pointer; a circular list by a
// pointer to its end node, whose `next` is the first node. Each operation
// allocates or releases exactly one node, and a new node carries no value:
// the caller writes its `info` after the call.
//
// Calls outside what an operation expects (a null pointer, an empty or a
// non-empty list where the other is needed, too few nodes, the first node of
// a DLLL where the head pointer would have to change) and a refused
// allocation change nothing: no link is written and no node is released.
#include "Lib.h"

#include <cstdlib>

namespace {

template <typename Node>
Node *NewNode()
{
    return static_cast<Node *>(std::malloc(sizeof(Node)));
}

// InsertAfterCLLL's work, giving back the new node (null when none could be
// allocated) so that InsertEndCLLL moves the end only onto a real new node.
CLLL *LinkAfterCLLL(CLLL *ptr_before)
{
    CLLL *ptr_next = ptr_before->next;
    CLLL *ptr_new = NewNode<CLLL>();
    if (ptr_new == nullptr)
        return nullptr;
    ptr_before->next = ptr_new;
    ptr_new->next = ptr_next;
    return ptr_new;
}

// InsertAfterCDLLL's work, likewise giving back the new node or null.
CDLLL *LinkAfterCDLLL(CDLLL *ptr_before)
{
    CDLLL *ptr_new = NewNode<CDLLL>();
    if (ptr_new == nullptr)
        return nullptr;
    ptr_new->next = ptr_before->next;
    ptr_new->next->prev = ptr_new;
    ptr_new->prev = ptr_before;
    ptr_before->next = ptr_new;
    return ptr_new;
}

} // namespace

// ---- DLLL ----

void PushDLLL(DLLL **manager) noexcept
{
    if (manager == nullptr)
        return;
    DLLL *ptr_next = *manager;
    DLLL *ptr_new = NewNode<DLLL>();
    if (ptr_new == nullptr)
        return;
    *manager = ptr_new;
    ptr_new->next = ptr_next;
    if (ptr_next != nullptr)
        ptr_next->prev = ptr_new;
    ptr_new->prev = nullptr;
}

void InsertAfterDLLL(DLLL *ptr_before) noexcept
{
    if (ptr_before == nullptr)
        return;
    DLLL *ptr_cur = NewNode<DLLL>();
    if (ptr_cur == nullptr)
        return;
    ptr_cur->next = ptr_before->next;
    if (ptr_cur->next != nullptr)
        ptr_cur->next->prev = ptr_cur;
    ptr_cur->prev = ptr_before;
    ptr_before->next = ptr_cur;
}

void InsertBeforeDLLL(DLLL *ptr_after) noexcept
{
    // Before the first node the head pointer would change, which only
    // PushDLLL can do.
    if (ptr_after == nullptr || ptr_after->prev == nullptr)
        return;
    DLLL *ptr_cur = NewNode<DLLL>();
    if (ptr_cur == nullptr)
        return;
    ptr_cur->prev = ptr_after->prev;
    ptr_cur->prev->next = ptr_cur;
    ptr_cur->next = ptr_after;
    ptr_after->prev = ptr_cur;
}

void PopDLLL(DLLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr)
        return;
    DLLL *ptr_next = (*manager)->next;
    if (ptr_next != nullptr)
        ptr_next->prev = nullptr;
    std::free(*manager);
    *manager = ptr_next;
}

void DeleteDLLL(DLLL *ptr_cur) noexcept
{
    // The first node is PopDLLL's: releasing it here would leave the head
    // pointer dangling.
    if (ptr_cur == nullptr || ptr_cur->prev == nullptr)
        return;
    if (ptr_cur->next != nullptr)
        ptr_cur->next->prev = ptr_cur->prev;
    ptr_cur->prev->next = ptr_cur->next;
    std::free(ptr_cur);
}

// ---- CLLL ----

void InsertLastCLLL(CLLL **manager) noexcept
{
    // Only an empty list is started; a list already held is not dropped.
    if (manager == nullptr || *manager != nullptr)
        return;
    CLLL *ptr_new = NewNode<CLLL>();
    if (ptr_new == nullptr)
        return;
    *manager = ptr_new;
    ptr_new->next = ptr_new;
}

void InsertAfterCLLL(CLLL *ptr_before) noexcept
{
    if (ptr_before == nullptr)
        return;
    LinkAfterCLLL(ptr_before);
}

void InsertEndCLLL(CLLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr)
        return;
    CLLL *ptr_new = LinkAfterCLLL(*manager);
    if (ptr_new != nullptr)
        *manager = ptr_new;
}

void DeleteLastCLLL(CLLL **manager) noexcept
{
    // Only a one-node list: releasing one node of several would leave the
    // others unreachable.
    if (manager == nullptr || *manager == nullptr || (*manager)->next != *manager)
        return;
    std::free(*manager);
    *manager = nullptr;
}

void DeleteAfterCLLL(CLLL *ptr_before) noexcept
{
    // In a one-node list the node after ptr_before is ptr_before itself.
    if (ptr_before == nullptr || ptr_before->next == ptr_before)
        return;
    CLLL *ptr_next = ptr_before->next;
    ptr_before->next = ptr_next->next;
    std::free(ptr_next);
}

void DeleteEndCLLL(CLLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr || (*manager)->next == *manager)
        return;
    // The one walk of these lists: from the first node round to the node
    // before the end node.
    CLLL *ptr_before = (*manager)->next;
    while (ptr_before->next != *manager)
        ptr_before = ptr_before->next;
    DeleteAfterCLLL(ptr_before);
    *manager = ptr_before;
}

// ---- CDLLL ----

void InsertLastCDLLL(CDLLL **manager) noexcept
{
    if (manager == nullptr || *manager != nullptr)
        return;
    CDLLL *ptr_new = NewNode<CDLLL>();
    if (ptr_new == nullptr)
        return;
    *manager = ptr_new;
    ptr_new->next = ptr_new;
    ptr_new->prev = ptr_new;
}

void InsertAfterCDLLL(CDLLL *ptr_before) noexcept
{
    if (ptr_before == nullptr)
        return;
    LinkAfterCDLLL(ptr_before);
}

void InsertBeforeCDLLL(CDLLL *ptr_after) noexcept
{
    if (ptr_after == nullptr)
        return;
    LinkAfterCDLLL(ptr_after->prev);
}

void InsertEndCDLLL(CDLLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr)
        return;
    CDLLL *ptr_new = LinkAfterCDLLL(*manager);
    if (ptr_new != nullptr)
        *manager = ptr_new;
}

void DeleteCDLLL(CDLLL *ptr_cur) noexcept
{
    // The only node of a list would leave the caller's pointer dangling;
    // DeleteLastCDLLL is the one that empties a list.
    if (ptr_cur == nullptr || ptr_cur->next == ptr_cur)
        return;
    ptr_cur->next->prev = ptr_cur->prev;
    ptr_cur->prev->next = ptr_cur->next;
    std::free(ptr_cur);
}

void DeleteLastCDLLL(CDLLL **manager) noexcept
{
    if (manager == nullptr || *manager == nullptr || (*manager)->next != *manager)
        return;
    std::free(*manager);
    *manager = nullptr;
}
