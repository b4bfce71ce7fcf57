#pragma once

// A doubly linked list threaded through its nodes (each has `previous` and
// `next`), with head and tail sentinels, so that moving a node costs a few
// pointer writes and never allocates. A node is on at most one list; an
// unlinked node has null links. Not copyable (the sentinels are addressed).

namespace vost
{

template <typename Node>
class IntrusiveList
{
public:
    IntrusiveList() noexcept
    {
        head.next = &tail;
        tail.previous = &head;
    }

    IntrusiveList (const IntrusiveList&) = delete;
    IntrusiveList& operator= (const IntrusiveList&) = delete;

    bool isEmpty() const noexcept { return head.next == &tail; }

    // Null when empty.
    Node* front() noexcept { return isEmpty() ? nullptr : head.next; }
    Node* back() noexcept { return isEmpty() ? nullptr : tail.previous; }

    // The node before `node` on this list (toward the front), or null at
    // the front.
    Node* before (Node* node) noexcept { return node->previous == &head ? nullptr : node->previous; }

    // Takes the node from whichever list holds it.
    void moveToFront (Node& node) noexcept
    {
        unlink (node);
        linkBefore (node, *head.next);
    }

    void moveToBack (Node& node) noexcept
    {
        unlink (node);
        linkBefore (node, tail);
    }

    // Every node leaves the list, unlinked.
    void clear() noexcept
    {
        while (! isEmpty())
            unlink (*head.next);
    }

    static void unlink (Node& node) noexcept
    {
        if (node.previous == nullptr)
            return;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }

private:
    static void linkBefore (Node& node, Node& successor) noexcept
    {
        node.previous = successor.previous;
        node.next = &successor;
        successor.previous->next = &node;
        successor.previous = &node;
    }

    Node head, tail;
};

} // namespace vost
