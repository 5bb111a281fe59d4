#pragma once

#include <vector>

#include "engine/SourceItem.h"

// The ordered sources behind the list view: item i is row i.
class SourceList {
public:
    int count() const { return static_cast<int>(items_.size()); }
    // Null when the index names no item.
    SourceItem* at(int index);
    const SourceItem* at(int index) const;
    void append(const SourceItem& item) { items_.push_back(item); }
    void removeAt(int index);
    void removeAll() { items_.clear(); }
    // Exchange with the neighbour; an index without one changes nothing.
    void moveDown(int index);
    void moveUp(int index);

private:
    std::vector<SourceItem> items_;
};
