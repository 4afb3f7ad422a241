#pragma once
// The general collection: an ordered list of shared elements, 1-based positions, and
// optional unique keys compared without regard to ASCII letter case. Look-ups by key take
// constant time; feeds hold thousands of records, so a key is hashed once per add or look-up
// and folded on the fly, never copied for the comparison.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Error.h"
#include "Text.h"

namespace Platform {

template <typename T>
class Collection {
 public:
  using Pointer = std::shared_ptr<T>;

 private:
  // Declared ahead of the iterator that walks them (clang needs the type complete there).
  struct Entry {
    Pointer item;
    std::string key;
  };

 public:

  // Appends `item`, under `key` when it is not empty. A duplicate key (any case) is error
  // 457 and adds nothing. Returns the very element it was given.
  Pointer Add(Pointer item, std::string_view key = {}) {
    if (!key.empty()) {
      if (!byKey_.try_emplace(std::string(key), item).second)
        Raise(KeyAlreadyExists, "Collection",
              "This key is already associated with an element of this collection");
    }
    entries_.push_back(Entry{item, std::string(key)});
    return item;
  }

  // Room for `count` elements (and keys) without growing again.
  void Reserve(size_t count) {
    entries_.reserve(count);
    byKey_.reserve(count);
  }

  // By 1-based position: error 9 outside 1..Count.
  template <std::integral Position>
  const Pointer& Item(Position position) const { return entries_[Checked(static_cast<std::int64_t>(position))].item; }
  // By key, also when the key consists of digits: error 5 for a key nobody has.
  const Pointer& Item(std::string_view key) const {
    auto it = byKey_.find(key);
    if (key.empty() || it == byKey_.end()) MissingKey();
    return it->second;
  }
  const Pointer& Item(const char* key) const { return Item(std::string_view(key)); }
  const Pointer& Item(const std::string& key) const { return Item(std::string_view(key)); }

  bool Contains(std::string_view key) const {
    return !key.empty() && byKey_.find(key) != byKey_.end();
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  template <std::integral Position>
  void Remove(Position position) {
    const size_t index = Checked(static_cast<std::int64_t>(position));
    if (!entries_[index].key.empty()) byKey_.erase(byKey_.find(std::string_view(entries_[index].key)));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void Remove(std::string_view key) {
    const auto found = key.empty() ? byKey_.end() : byKey_.find(key);
    if (found == byKey_.end()) MissingKey();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].key.empty() && FoldedEqual{}(entries_[i].key, key)) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    byKey_.erase(found);
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }

  void Clear() {
    entries_.clear();
    byKey_.clear();
  }

  // The key an element was added with (empty for none), by 1-based position.
  template <std::integral Position>
  const std::string& KeyAt(Position position) const { return entries_[Checked(static_cast<std::int64_t>(position))].key; }

  // Enumeration in the order of addition, yielding the shared elements.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Pointer;
    using difference_type = std::ptrdiff_t;
    using pointer = const Pointer*;
    using reference = const Pointer&;
    explicit const_iterator(typename std::vector<typename Collection::Entry>::const_iterator it) : it_(it) {}
    reference operator*() const { return it_->item; }
    pointer operator->() const { return &it_->item; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto copy = *this; ++it_; return copy; }
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }
    bool operator!=(const const_iterator& other) const { return it_ != other.it_; }
   private:
    typename std::vector<typename Collection::Entry>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }

 private:
  size_t Checked(std::int64_t position) const {
    if (position < 1 || position > static_cast<std::int64_t>(entries_.size()))
      Raise(SubscriptOutOfRange, "Collection", "Subscript out of range");
    return static_cast<size_t>(position - 1);
  }
  [[noreturn]] static void MissingKey() {
    Raise(InvalidArgument, "Collection", "Invalid procedure call or argument");
  }

  // Keys hashed and compared with ASCII letters folded to lower case, looked up by view.
  struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept {
      std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
      for (const char c : key) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
      return static_cast<size_t>(hash);
    }
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
      return true;
    }
  };
  static constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, Pointer, FoldedHash, FoldedEqual> byKey_;
};

}  // namespace Platform
