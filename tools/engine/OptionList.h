/*
 * Keeps options in the order they were first set and writes them out as command-line arguments.
 * Set is the one place that changes the list, so AddFlag and Merge keep its rule of one entry per
 * name.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

// FFmpeg output options keyed by name: a later setting replaces an earlier one in place.

class OptionList {
public:
    void Set(const std::string& name, const std::string& value) {
        for (auto& item : items_) {
            if (item.first == name) {
                item.second = value;
                return;
            }
        }
        items_.emplace_back(name, value);
    }
    // Accumulates "+a+b" for -flags style options.
    void AddFlag(const std::string& name, const std::string& flag) {
        // The pointer leads into items_ and holds only until the list next changes; the joined
        // text below is a new string, built before Set overwrites the old one.
        const std::string* current = Find(name);
        const std::string add = "+" + flag;
        if (current == nullptr) {
            Set(name, add);
        } else if (current->find(add) == std::string::npos) {
            Set(name, *current + add);
        }
    }
    const std::string* Find(const std::string& name) const {
        for (const auto& item : items_) {
            if (item.first == name) {
                return &item.second;
            }
        }
        return nullptr;
    }
    void AppendTo(std::vector<std::string>* out) const {
        for (const auto& item : items_) {
            out->push_back(item.first);
            // An empty value means a switch without an argument: only its name is written.
            if (!item.second.empty()) {
                out->push_back(item.second);
            }
        }
    }
    // On a shared name the other list's value wins but the entry keeps its place here; new names
    // follow in the other's order.
    void Merge(const OptionList& other) {
        for (const auto& item : other.items_) {
            Set(item.first, item.second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};
