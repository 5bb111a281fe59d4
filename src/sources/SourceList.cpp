/*
 * Looks up, removes and reorders source items by index; an index out of range gives null or
 * changes nothing.
 */
#include "SourceList.h"

#include <utility>

SourceItem* SourceList::at(int index) {
    // The pointer leads to the list's own element, so after a removal or a move it may name
    // another item.
    return index >= 0 && index < count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

const SourceItem* SourceList::at(int index) const {
    return index >= 0 && index < count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

void SourceList::removeAt(int index) {
    if (at(index) != nullptr) {
        items_.erase(items_.begin() + index);
    }
}

void SourceList::moveDown(int index) {
    // The last item has no neighbour below: of three items, only 0 and 1 can move down.
    if (index >= 0 && index + 1 < count()) {
        std::swap(items_[static_cast<std::size_t>(index)],
                  items_[static_cast<std::size_t>(index) + 1]);
    }
}

void SourceList::moveUp(int index) {
    if (index >= 1 && index < count()) {
        std::swap(items_[static_cast<std::size_t>(index)],
                  items_[static_cast<std::size_t>(index) - 1]);
    }
}
