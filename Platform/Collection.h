#pragma once
// The general collection: an ordered list of shared elements, 1-based positions, and
// optional unique keys compared without regard to ASCII letter case. Look-ups by key take
// constant time: an open-addressing table of positions into the list, each key hashed once
// and compared against the entry's own copy, so a key is held once and an add allocates
// nothing once room is reserved. Removal is rare and rebuilds the table.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    Append(item, key);
    return item;
  }
  // The same without handing the element back: a loader adding thousands of elements
  // spares a reference count taken and dropped for each.
  void Append(Pointer item, std::string_view key = {}) {
    if (key.empty()) {
      entries_.push_back(Entry{std::move(item), std::string()});
      return;
    }
    const std::uint32_t hash = Hash(key);
    if (Find(key, hash) != kNone)
      Raise(KeyAlreadyExists, "Collection", "This key is already associated with an element of this collection");
    if ((keyed_ + 1) * 2 > slots_.size()) Rehash(keyed_ + 1);
    // The entry first: when it cannot be stored the table is left as it was.
    entries_.push_back(Entry{std::move(item), std::string(key)});
    Place(static_cast<std::uint32_t>(entries_.size() - 1), hash);
    ++keyed_;
  }

  // Room for `count` elements (and keys) without growing again.
  void Reserve(size_t count) {
    entries_.reserve(count);
    if (count * 2 > slots_.size()) Rehash(count);
  }

  // By 1-based position: error 9 outside 1..Count.
  template <std::integral Position>
  const Pointer& Item(Position position) const { return entries_[Checked(static_cast<std::int64_t>(position))].item; }
  // By key, also when the key consists of digits: error 5 for a key nobody has.
  const Pointer& Item(std::string_view key) const {
    const std::uint32_t at = key.empty() ? kNone : Find(key, Hash(key));
    if (at == kNone) MissingKey();
    return entries_[at].item;
  }
  const Pointer& Item(const char* key) const { return Item(std::string_view(key)); }
  const Pointer& Item(const std::string& key) const { return Item(std::string_view(key)); }

  bool Contains(std::string_view key) const { return !key.empty() && Find(key, Hash(key)) != kNone; }

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  template <std::integral Position>
  void Remove(Position position) {
    RemoveAt(Checked(static_cast<std::int64_t>(position)));
  }
  void Remove(std::string_view key) {
    const std::uint32_t at = key.empty() ? kNone : Find(key, Hash(key));
    if (at == kNone) MissingKey();
    RemoveAt(at);
  }
  void Remove(const char* key) { Remove(std::string_view(key)); }
  void Remove(const std::string& key) { Remove(std::string_view(key)); }

  void Clear() {
    entries_.clear();
    slots_.clear();
    keyed_ = 0;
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
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // One place of the key table: the entry's position (kNone for an empty place) and its
  // key's hash, which settles nearly every mismatch without touching the entry.
  struct Slot {
    std::uint32_t position = kNone;
    std::uint32_t hash = 0;
  };

  size_t Checked(std::int64_t position) const {
    if (position < 1 || position > static_cast<std::int64_t>(entries_.size()))
      Raise(SubscriptOutOfRange, "Collection", "Subscript out of range");
    return static_cast<size_t>(position - 1);
  }
  [[noreturn]] static void MissingKey() {
    Raise(InvalidArgument, "Collection", "Invalid procedure call or argument");
  }

  static constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  // A polynomial over the key with ASCII letters folded to lower case. Keys that differ in
  // their last characters ("ID0", "ID1", ... as every feed numbers its records) get nearby
  // hashes, so a load fills the table front to back instead of touching it at random.
  static std::uint32_t Hash(std::string_view key) noexcept {
    std::uint32_t hash = 0;
    for (const char c : key) hash = hash * 31 + static_cast<unsigned char>(FoldAscii(c));
    return hash;
  }
  static bool FoldedEqual(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
  }

  // The position of the entry with that key, or kNone.
  std::uint32_t Find(std::string_view key, std::uint32_t hash) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position == kNone) return kNone;
      if (slot.hash == hash && FoldedEqual(entries_[slot.position].key, key)) return slot.position;
    }
  }
  // Puts a position in the first empty place of its probe sequence; the table has room.
  void Place(std::uint32_t position, std::uint32_t hash) noexcept {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].position != kNone) i = (i + 1) & mask;
    slots_[i] = Slot{position, hash};
  }
  // A table for at least `keys` keys at most half full, filled from the entries.
  void Rehash(size_t keys) {
    size_t size = 16;
    while (size < keys * 2) size *= 2;
    std::vector<Slot> table(size);
    slots_.swap(table);
    Refill();
  }
  void Refill() noexcept {
    for (Slot& slot : slots_) slot = Slot{};
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].key.empty()) Place(static_cast<std::uint32_t>(i), Hash(entries_[i].key));
  }
  void RemoveAt(size_t index) {
    const bool keyed = !entries_[index].key.empty();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    if (keyed) --keyed_;
    // The later entries moved down one place: their positions in the table are rebuilt.
    if (keyed || index < entries_.size()) Refill();
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t keyed_ = 0;
};

}  // namespace Platform
